#pragma once

#include "database/security/Storage.h"

namespace Brix::Authentication::Server
{

/// The stored switch of device enrolment, read once in the life of the
/// process. Any thread.
class ISettingsLoader : public Brix::Common::Database::IStorage
{
public:
    ~ISettingsLoader() override = default;

    /// Whether devices may enrol. A read error passes to the caller and the
    /// next call reads again.
    virtual bool IsDeviceEnrollmentEnabled() = 0;
};

}  // namespace Brix::Authentication::Server
