#include "database/mappers/authentication/AuthenticatorRecord.h"

#include "database/mappers/authentication/RecordStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void CAuthenticatorRecord::Store(otl_connect& connection, DatabaseType type)
{
    CRoutineCall call(connection, type, "usp_authentication_credential_store",
                      ":p1<raw[16]>, :p2<int>, :p3<raw[16]>, :p4<int>, :p5<raw>", false);
    WriteUuid(call, uuid);
    call << authenticatorType;
    WriteUuid(call, entityUuid);
    call << entityType << value;
    call.close();
}

void CAuthenticatorRecord::Update(otl_connect& connection, DatabaseType type)
{
    CRoutineCall call(connection, type, "usp_authentication_credential_update",
                      ":p1<int>, :p2<raw[16]>, :p3<int>, :p4<raw>", false);
    call << authenticatorType;
    WriteUuid(call, entityUuid);
    call << entityType << value;
    call.close();
}

bool CAuthenticatorRecord::Load(otl_connect& connection, DatabaseType type, const std::string& key,
                                RecordLoadType)
{
    CRoutineCall call(connection, type, "usp_authentication_credential_get_by_uuid", ":p1<raw[16]>", true);
    WriteUuid(call, key);
    if (call.eof())
        return false;
    call >> id;
    uuid = ReadUuid(call);
    call >> authenticatorType;
    entityUuid = ReadUuid(call);
    call >> entityType >> value;
    return true;
}

void CAuthenticatorRecord::Remove(otl_connect& connection, DatabaseType type, const std::string& key)
{
    CRoutineCall call(connection, type, "usp_authentication_credential_remove_by_uuid", ":p1<raw[16]>",
                      false);
    WriteUuid(call, key);
    call.close();
}

void CAuthenticatorRecord::GetUuidsByEntity(otl_connect& connection, DatabaseType type,
                                            const std::string& entityUuid, std::vector<std::string>& uuids)
{
    CRoutineCall call(connection, type, "usp_authentication_credential_get_uuids_by_entity", ":p1<raw[16]>",
                      true);
    WriteUuid(call, entityUuid);
    while (!call.eof())
        uuids.push_back(ReadUuid(call));
}

void CAuthenticatorRecord::GetByEntity(otl_connect& connection, DatabaseType type,
                                       const std::string& entityUuid,
                                       std::vector<CAuthenticatorRecord>& authenticators)
{
    CRoutineCall call(connection, type, "usp_authentication_credential_get_authenticators_by_entity",
                      ":p1<raw[16]>", true);
    WriteUuid(call, entityUuid);
    while (!call.eof())
    {
        CAuthenticatorRecord authenticator;
        authenticator.uuid = ReadUuid(call);
        call >> authenticator.authenticatorType >> authenticator.value;
        authenticators.push_back(std::move(authenticator));
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
