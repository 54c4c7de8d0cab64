#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/mappers/ProcedureCall.h"
#include "database/odbc/OtlTypes.h"
#include "database/security/RecordLoadType.h"

class otl_connect;

namespace Brix::Database::Common::DAL::OdbcOtl
{
class COtlNocommitLobStream;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// A row of tbl_authentication_device_fingerprint_hash: a 32-byte fingerprint
/// hash (the row's key) and the hardware it belongs to. Storing a stored hash
/// replaces its values; there is no update.
class CDeviceFingerprintHashRecord
{
public:
    void Store(otl_connect& connection, DatabaseType type);
    /// Reads the row of `hash` under the lock of `loadType`; false when none.
    bool Load(otl_connect& connection, DatabaseType type, const std::string& hash, RecordLoadType loadType);
    void Remove(otl_connect& connection, DatabaseType type, const std::string& hash);

    /// The hashes of a hardware, appended.
    static void GetByHardware(otl_connect& connection, DatabaseType type, const std::string& hardwareUuid,
                              std::vector<CDeviceFingerprintHashRecord>& hashes);

    /// The routines that the record calls.
    static std::vector<ProcedureCall> Routines();

    /// Read, never written.
    std::int32_t hashId = 0;
    std::string hash;
    std::int32_t hardwareId = 0;
    std::string hardwareUuid;
    otl_datetime lastSeen;

private:
    void ReadRow(COtlNocommitLobStream& stream);
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
