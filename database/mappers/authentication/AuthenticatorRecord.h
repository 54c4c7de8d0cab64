#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/mappers/ProcedureCall.h"
#include "database/mappers/authentication/AuthenticationRecord.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// A row of tbl_authentication_credential: one authenticator of an entity.
/// The table holds at most one row per authenticator type, entity uuid and
/// entity type; storing another one replaces that row's value and keeps its
/// uuid.
class CAuthenticatorRecord : public CAuthenticationRecord
{
public:
    void Store(otl_connect& connection, DatabaseType type) override;
    /// Replaces the value of the row with the record's type and entity.
    void Update(otl_connect& connection, DatabaseType type) override;
    /// Reads without lock whatever the load type.
    bool Load(otl_connect& connection, DatabaseType type, const std::string& uuid,
              RecordLoadType loadType) override;
    void Remove(otl_connect& connection, DatabaseType type, const std::string& uuid) override;

    /// The authenticator uuids of an entity uuid, of any entity type, appended.
    static void GetUuidsByEntity(otl_connect& connection, DatabaseType type, const std::string& entityUuid,
                                 std::vector<std::string>& uuids);
    /// The authenticators of an entity uuid, of any entity type, appended
    /// with their uuid, type and value; the entity fields stay empty.
    static void GetByEntity(otl_connect& connection, DatabaseType type, const std::string& entityUuid,
                            std::vector<CAuthenticatorRecord>& authenticators);

    /// The routines that the record calls.
    static std::vector<ProcedureCall> Routines();

    /// Authenticator.AuthenticatorType.
    std::int32_t authenticatorType = 0;
    std::string entityUuid;
    /// EntityType.
    std::int32_t entityType = 0;
    std::string value;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
