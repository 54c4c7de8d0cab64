#pragma once
// The stored switch of device enrolment, read from the key-value table at
// most once in the life of the process.

#include <atomic>
#include <memory>
#include <mutex>

#include "security/authentication/interfaces/ISettingsLoader.h"

namespace Brix::Common::Database
{
class IKeyValueAccessMapper;
}

namespace Brix::Authentication::Server
{

class CSettingsLoader : public ISettingsLoader
{
public:
    /// The key of the switch, and the one value that turns enrolment off.
    static constexpr const char* kEnrollmentKey = "GBMUHOJMNVDTNF-e89gyp13-0lzz-64z5-33wm-9z7np73z72fg";
    static constexpr const char* kEnrollmentDisabled = "5f1b9e0a-73c2-4d8e-9a61-0b2f7c4e83d5";

    explicit CSettingsLoader(std::shared_ptr<Brix::Common::Database::IKeyValueAccessMapper> keyValues);

    bool IsDeviceEnrollmentEnabled() override;

private:
    std::shared_ptr<Brix::Common::Database::IKeyValueAccessMapper> m_keyValues;
    std::atomic<bool> m_answer{false};
    // Published after the answer, so that a reader that sees it without the
    // lock also sees the answer.
    std::atomic<bool> m_loaded{false};
    std::mutex m_mutex;
};

}  // namespace Brix::Authentication::Server
