#pragma once

#include <string>

#include "database/security/AuthenticationEntities.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// The 16-byte fingerprint salt of a hardware, one per hardware. Every
/// operation runs on the connection of the caller's transaction.
class IDeviceFingerprintSaltMapper
{
public:
    virtual ~IDeviceFingerprintSaltMapper() = default;

    /// Stores the salt of the entity's hardware, replacing an older one.
    virtual void StoreSalt(const Brix::Common::Services::Authentication::DeviceFingerprintSalt& salt,
                           otl_connect& connection) = 0;
    virtual void RemoveSaltBySalt(const std::string& salt, otl_connect& connection) = 0;
    virtual void RemoveSaltByHardware(const std::string& hardwareUuid, otl_connect& connection) = 0;
    /// Whether the salt is stored. `found` is overwritten either way: a miss
    /// leaves an empty salt and hardware and the time 1900-01-01 00:00:00.
    virtual bool GetSaltBySalt(const std::string& salt,
                               Brix::Common::Services::Authentication::DeviceFingerprintSalt& found,
                               otl_connect& connection) = 0;
    virtual bool GetSaltByHardware(const std::string& hardwareUuid,
                                   Brix::Common::Services::Authentication::DeviceFingerprintSalt& found,
                                   otl_connect& connection) = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
