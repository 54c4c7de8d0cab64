/*
 * Declares the mapper that joins two bases: an interface that callers use with protobuf messages,
 * and a generic mapper that works on records. The interface methods forward to the generic ones,
 * and the unique key policy names the hash as the key. Operations take the caller's connection, so
 * several of them can share one transaction.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Services/Authentication/fingerprint.pb.h"
#include "database/mappers/authentication/DeviceFingerprintHashRecord.h"
#include "database/mappers/authentication/GenericMapper.h"
#include "database/mappers/authentication/UniqueKeyPolicy.h"
#include "database/security/DeviceFingerprintHashMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// The fingerprint hashes of tbl_authentication_device_fingerprint_hash,
/// keyed by the hash bytes that the caller computed.
class CDeviceFingerprintHashMapper
    : public IDeviceFingerprintHashMapper,
      public CGenericMapper<Brix::Common::Services::Authentication::DeviceFingerprintHash,
                            CDeviceFingerprintHashRecord,
                            CDeviceFingerprintHashUniqueKeyPolicy<
                                Brix::Common::Services::Authentication::DeviceFingerprintHash>>
{
public:
    // Both arguments go straight to the generic base, which holds the database type used by the
    // hardware listing.
    CDeviceFingerprintHashMapper(DatabaseType type,
                                 std::shared_ptr<Brix::Database::Common::IConnectionPool> pool);

    void InsertHash(const Brix::Common::Services::Authentication::DeviceFingerprintHash& hash,
                    otl_connect& connection) override;
    // The key is the raw hash, not a hexadecimal text of it; the row is requested with the plain
    // load type.
    bool GetHash(const std::string& hash,
                 Brix::Common::Services::Authentication::DeviceFingerprintHash& found,
                 otl_connect& connection) override;
    void RemoveHash(const std::string& hash, otl_connect& connection) override;
    void UpdateHash(const Brix::Common::Services::Authentication::DeviceFingerprintHash& hash,
                    otl_connect& connection) override;
    // Replaces the contents of `hashes` and keeps the order in which the rows arrive.
    void GetHashesByHardware(
        const std::string& hardwareUuid,
        std::vector<Brix::Common::Services::Authentication::DeviceFingerprintHash>& hashes,
        otl_connect& connection) override;

    // Leaves the record's hashId alone, as the message side supplies no value for it.
    void FillRecord(const Brix::Common::Services::Authentication::DeviceFingerprintHash& hash,
                    CDeviceFingerprintHashRecord& record) override;
    // Sets the hash, hardware id, hardware uuid and last-seen time; hashId is not passed on to the
    // message.
    void FillEntity(const CDeviceFingerprintHashRecord& record,
                    Brix::Common::Services::Authentication::DeviceFingerprintHash& hash) override;

private:
    using Generic = CGenericMapper<
        Brix::Common::Services::Authentication::DeviceFingerprintHash, CDeviceFingerprintHashRecord,
        CDeviceFingerprintHashUniqueKeyPolicy<Brix::Common::Services::Authentication::DeviceFingerprintHash>>;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
