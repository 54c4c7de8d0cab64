/*
 * Declares the mapper that stores, finds and removes fingerprint salts by salt or by hardware
 * uuid. Every operation runs on a connection handed in by the caller, so several calls can share
 * one transaction.
 */
#pragma once

#include <memory>
#include <string>

#include "database/dialect/DatabaseType.h"
#include "database/security/DeviceFingerprintSaltMapper.h"

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// The fingerprint salts of tbl_authentication_device_fingerprint_salt, one
/// per hardware.
class CDeviceFingerprintSaltMapper : public IDeviceFingerprintSaltMapper
{
public:
    CDeviceFingerprintSaltMapper(DatabaseType type,
                                 std::shared_ptr<Brix::Database::Common::IConnectionPool> pool);

    // A hardware that already has a salt gets it replaced, so storing twice leaves one row.
    void StoreSalt(const Brix::Common::Services::Authentication::DeviceFingerprintSalt& salt,
                   otl_connect& connection) override;
    void RemoveSaltBySalt(const std::string& salt, otl_connect& connection) override;
    void RemoveSaltByHardware(const std::string& hardwareUuid, otl_connect& connection) override;
    // Returns false when no row has this salt; `found` is overwritten in either case.
    bool GetSaltBySalt(const std::string& salt,
                       Brix::Common::Services::Authentication::DeviceFingerprintSalt& found,
                       otl_connect& connection) override;
    // Follows the same rule on a miss as the lookup by salt.
    bool GetSaltByHardware(const std::string& hardwareUuid,
                           Brix::Common::Services::Authentication::DeviceFingerprintSalt& found,
                           otl_connect& connection) override;

private:
    // Passed to the record with each call, to go with the connection in use.
    DatabaseType m_databaseType;
    /// Kept for the mapper's lifetime; the operations use the caller's connection.
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
