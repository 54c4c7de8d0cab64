#pragma once

#include <string>
#include <vector>

#include "database/security/AuthenticationEntities.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// The 32-byte hashes of device fingerprints, each naming its hardware. Every
/// operation runs on the connection of the caller's transaction.
class IDeviceFingerprintHashMapper
{
public:
    virtual ~IDeviceFingerprintHashMapper() = default;

    /// Stores the hash, replacing the values of a stored one.
    virtual void InsertHash(const Brix::Common::Services::Authentication::DeviceFingerprintHash& hash,
                            otl_connect& connection) = 0;
    /// True and `found` filled when the hash is stored.
    virtual bool GetHash(const std::string& hash,
                         Brix::Common::Services::Authentication::DeviceFingerprintHash& found,
                         otl_connect& connection) = 0;
    virtual void RemoveHash(const std::string& hash, otl_connect& connection) = 0;
    /// Hashes have no update: throws CRecordNotFoundException for a hash that
    /// is not stored and "Method not implemented." for one that is.
    virtual void UpdateHash(const Brix::Common::Services::Authentication::DeviceFingerprintHash& hash,
                            otl_connect& connection) = 0;
    virtual void GetHashesByHardware(
        const std::string& hardwareUuid,
        std::vector<Brix::Common::Services::Authentication::DeviceFingerprintHash>& hashes,
        otl_connect& connection) = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
