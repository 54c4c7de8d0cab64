#pragma once
// The cloned-device fingerprint cache: per enrolment identifier, the first
// fingerprint a clone enrolled with and when, kept until the identifier has
// not been used for the record lifetime.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Services/Authentication/fingerprint.pb.h"
#include "security/authentication/interfaces/ICloneDeviceHwfCache.h"

namespace Brix::Common::Database
{
class IDeviceStorage;
}

namespace Brix::Authentication::Common
{
class IFingerprintComparer;
}

namespace Brix::Authentication::Server
{

class CCloneDeviceHwfCache : public ICloneDeviceHwfCache
{
public:
    /// The monotonic clock that ages the records (not the `now` the callers
    /// pass, which only measures the wait for a change).
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    /// What the cache knows of one enrolment identifier.
    struct EnrollmentInfo
    {
        DeviceFingerprint fingerprint;
        /// Steady clock in nanoseconds, as the first caller passed it.
        std::int64_t firstOccurrence = 0;
        bool changed = false;
    };

    /// `maxWaitMinutes` is the longest wait for a change of fingerprint; a
    /// record expires when it has not been read or stored for `lifetime`.
    /// The device storage serves only its malformed-fingerprint test.
    CCloneDeviceHwfCache(std::int64_t maxWaitMinutes, std::chrono::steady_clock::duration lifetime,
                         std::shared_ptr<Brix::Common::Database::IDeviceStorage> devices,
                         std::shared_ptr<Brix::Authentication::Common::IFingerprintComparer> comparer,
                         Clock clock = &std::chrono::steady_clock::now);
    ~CCloneDeviceHwfCache() override;

    bool HasFingerprintChanged(const std::string& key, const DeviceFingerprint& fingerprint,
                               std::int64_t now) override;
    void Remove(const std::string& key) override;
    bool FindMatchingPattern(std::string hostName, const NamingPatterns& patterns,
                             NamingPattern& matched) override;

private:
    struct Entry
    {
        std::shared_ptr<EnrollmentInfo> info;
        std::chrono::steady_clock::time_point lastUse;
    };

    // The living record of the key, its expiry renewed; an expired one is
    // dropped and counts as none.
    std::shared_ptr<EnrollmentInfo> Find(const std::string& key);
    // Stores the record (its expiry renewed) and drops every expired one.
    void Store(const std::string& key, std::shared_ptr<EnrollmentInfo> info);
    // Whether a record last used then has expired by `now`.
    bool Expired(std::chrono::steady_clock::time_point lastUse,
                 std::chrono::steady_clock::time_point now) const;
    bool Decide(EnrollmentInfo& record, const DeviceFingerprint& fingerprint, std::int64_t now);

    std::int64_t m_maxWaitMinutes;
    std::chrono::steady_clock::duration m_lifetime;
    std::shared_ptr<Brix::Common::Database::IDeviceStorage> m_devices;
    std::shared_ptr<Brix::Authentication::Common::IFingerprintComparer> m_comparer;
    Clock m_clock;
    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_records;
};

}  // namespace Brix::Authentication::Server
