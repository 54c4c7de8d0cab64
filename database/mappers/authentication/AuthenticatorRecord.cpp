/*
 * Reads and writes authenticator rows by calling stored routines, each described by a constant
 * that pairs the routine's name with its typed placeholders. The database methods open a
 * CRoutineCall, directly or through CallWithUuid, send the parameters in placeholder order and
 * then either close the call or read the result columns. Values are matched by position alone, so
 * the order of the stream operators must agree with the routines.
 */
#include "database/mappers/authentication/AuthenticatorRecord.h"

#include "database/mappers/authentication/RecordStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

namespace
{
// Store binds these in the order own uuid, authenticator type, entity uuid, entity type, value.
constexpr ProcedureCall kStore{"usp_authentication_credential_store",
                               ":p1<raw[16]>, :p2<int>, :p3<raw[16]>, :p4<int>, :p5<raw>"};
// There is no placeholder for the record's own uuid: authenticator type, entity uuid and entity
// type pick the row, and only the value is new.
constexpr ProcedureCall kUpdate{"usp_authentication_credential_update",
                                ":p1<int>, :p2<raw[16]>, :p3<int>, :p4<raw>"};
constexpr ProcedureCall kLoad{"usp_authentication_credential_get_by_uuid", ":p1<raw[16]>"};
constexpr ProcedureCall kRemove{"usp_authentication_credential_remove_by_uuid", ":p1<raw[16]>"};
constexpr ProcedureCall kUuidsByEntity{"usp_authentication_credential_get_uuids_by_entity", ":p1<raw[16]>"};
constexpr ProcedureCall kByEntity{"usp_authentication_credential_get_authenticators_by_entity",
                                  ":p1<raw[16]>"};
}  // namespace

// A routine constant added above has to be listed here as well.
std::vector<ProcedureCall> CAuthenticatorRecord::Routines()
{
    return {kStore, kUpdate, kLoad, kRemove, kUuidsByEntity, kByEntity};
}

void CAuthenticatorRecord::Store(otl_connect& connection, DatabaseType type)
{
    CRoutineCall call(connection, type, kStore, false);
    WriteUuid(call, uuid);
    call << authenticatorType;
    WriteUuid(call, entityUuid);
    call << entityType << value;
    call.close();
}

void CAuthenticatorRecord::Update(otl_connect& connection, DatabaseType type)
{
    CRoutineCall call(connection, type, kUpdate, false);
    call << authenticatorType;
    WriteUuid(call, entityUuid);
    call << entityType << value;
    call.close();
}

bool CAuthenticatorRecord::Load(otl_connect& connection, DatabaseType type, const std::string& key,
                                RecordLoadType)
{
    CRoutineCall call(connection, type, kLoad, true);
    // The key goes in before the eof check, because OTL runs the statement once its input
    // variables are filled.
    WriteUuid(call, key);
    // Leaves before any field is assigned, so the record keeps its former contents when there is
    // no row.
    if (call.eof())
        return false;
    call >> id;
    uuid = ReadUuidColumn(call);
    call >> authenticatorType;
    entityUuid = ReadUuidColumn(call);
    call >> entityType >> value;
    return true;
}

void CAuthenticatorRecord::Remove(otl_connect& connection, DatabaseType type, const std::string& key)
{
    CallWithUuid(connection, type, kRemove, key);
}

void CAuthenticatorRecord::GetUuidsByEntity(otl_connect& connection, DatabaseType type,
                                            const std::string& entityUuid, std::vector<std::string>& uuids)
{
    CRoutineCall call(connection, type, kUuidsByEntity, true);
    WriteUuid(call, entityUuid);
    // The list is not cleared first, unlike in ReadAllUuids, so a caller can gather several
    // entities.
    while (!call.eof())
        uuids.push_back(ReadUuidColumn(call));
}

void CAuthenticatorRecord::GetByEntity(otl_connect& connection, DatabaseType type,
                                       const std::string& entityUuid,
                                       std::vector<CAuthenticatorRecord>& authenticators)
{
    CRoutineCall call(connection, type, kByEntity, true);
    WriteUuid(call, entityUuid);
    while (!call.eof())
    {
        // A fresh object for each row; its id, entity uuid and entity type keep their defaults, as
        // the routine's rows are read for three columns only.
        CAuthenticatorRecord authenticator;
        authenticator.uuid = ReadUuidColumn(call);
        call >> authenticator.authenticatorType >> authenticator.value;
        authenticators.push_back(std::move(authenticator));
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
