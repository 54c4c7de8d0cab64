#pragma once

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

/// A row of tbl_authentication_device_fingerprint_salt: the one 16-byte salt
/// of a hardware (the row's key), bound unchanged.
class CDeviceFingerprintSaltRecord
{
public:
    /// Inserts the hardware's row or replaces its salt.
    void Store(otl_connect& connection, DatabaseType type);
    /// Read the first row of the hardware, or of the salt; false when none.
    bool LoadByHardware(otl_connect& connection, DatabaseType type, const std::string& hardwareUuid);
    bool LoadBySalt(otl_connect& connection, DatabaseType type, const std::string& salt,
                    RecordLoadType loadType);
    void RemoveByHardware(otl_connect& connection, DatabaseType type, const std::string& hardwareUuid);
    void RemoveBySalt(otl_connect& connection, DatabaseType type, const std::string& salt);

    /// The routines that the record calls.
    static std::vector<ProcedureCall> Routines();

    std::string hardwareUuid;
    std::string salt;
    otl_datetime lastSeen;

private:
    bool ReadFirstRow(COtlNocommitLobStream& stream);
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
