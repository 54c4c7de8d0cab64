#pragma once

#include <string>
#include <vector>

#include "database/mappers/ProcedureCall.h"
#include "database/mappers/authentication/AuthenticationRecord.h"
#include "database/odbc/OtlTypes.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{
class COtlNocommitLobStream;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// A row of tbl_authentication_device: an authenticated computer and the
/// hardware it runs on.
class CDeviceRecord : public CAuthenticationRecord
{
public:
    void Store(otl_connect& connection, DatabaseType type) override;
    void Update(otl_connect& connection, DatabaseType type) override;
    bool Load(otl_connect& connection, DatabaseType type, const std::string& uuid,
              RecordLoadType loadType) override;
    void Remove(otl_connect& connection, DatabaseType type, const std::string& uuid) override;

    /// The devices of a hardware, latest login first, never logged in last;
    /// `devices` is emptied first.
    static void GetByHardware(otl_connect& connection, DatabaseType type, const std::string& hardwareUuid,
                              std::vector<CDeviceRecord>& devices);
    /// Every device uuid; `uuids` is emptied first.
    static void LoadAllUuids(otl_connect& connection, DatabaseType type, std::vector<std::string>& uuids);

    /// The routines that the record calls.
    static std::vector<ProcedureCall> Routines();

    std::string hardwareUuid;
    otl_datetime createdAt;
    bool isMaster = false;
    /// A serialised ComputerMasterSettings; empty for none.
    std::string masterSettings;
    /// Written as NULL when `lastLoginIsNull`; it then holds the default time.
    otl_datetime lastLogin;
    bool lastLoginIsNull = false;
    bool isHardwareMalformed = false;
    /// Empty for NULL.
    std::string masterDeviceUuid;

private:
    void Write(otl_connect& connection, DatabaseType type, const ProcedureCall& routine);
    void ReadRow(COtlNocommitLobStream& stream);
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
