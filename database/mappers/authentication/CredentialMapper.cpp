/*
 * Translates between a stored credential, which is one entity with a list of authenticators, and
 * the table's rows, which hold one authenticator each. It opens no transaction and commits
 * nothing: the statements run on the caller's connection, and the caller decides whether they
 * last.
 */
#include "database/mappers/authentication/CredentialMapper.h"

#include "database/mappers/authentication/AuthenticatorRecord.h"
#include "database/mappers/types/MapperType.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

CCredentialMapper::CCredentialMapper(DatabaseType type,
                                     std::shared_ptr<Brix::Database::Common::IConnectionPool> pool)
    : m_databaseType(type), m_pool(std::move(pool))
{
}

std::int32_t CCredentialMapper::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::CredentialMapper);
}

void CCredentialMapper::StoreCredential(const CStoredCredential& credential, otl_connect& connection)
{
    // Each authenticator is offered a uuid of its own; the store keeps the
    // uuid of a row that the entity already has for the type.
    for (const CStoredAuthenticator& authenticator : credential.authenticators)
    {
        CAuthenticatorRecord record;
        record.entityType = credential.entity.type();
        record.entityUuid = credential.entity.uuid().uuid();
        record.authenticatorType = authenticator.type;
        record.value = authenticator.value;
        // Receives the row's uuid from Insert; it is not used afterwards.
        std::string uuid;
        record.Insert(connection, m_databaseType, uuid);
    }
}

void CCredentialMapper::RemoveCredential(
    const Brix::Common::Services::Authentication::EntityIdentification& entity, otl_connect& connection)
{
    // Removal works by row uuid, so the entity's row uuids are collected first and then removed
    // one at a time. An entity without rows makes this a no-op.
    std::vector<std::string> uuids;
    CAuthenticatorRecord::GetUuidsByEntity(connection, m_databaseType, entity.uuid().uuid(), uuids);
    for (const std::string& uuid : uuids)
        CAuthenticatorRecord().Remove(connection, m_databaseType, uuid);
}

bool CCredentialMapper::GetCredential(
    const Brix::Common::Services::Authentication::EntityIdentification& entity, CStoredCredential& credential,
    otl_connect& connection)
{
    // Clearing first lets a caller pass the same object again, as a repeated transaction does,
    // without doubling the list.
    credential.authenticators.clear();
    credential.entity = entity;
    std::vector<CAuthenticatorRecord> records;
    CAuthenticatorRecord::GetByEntity(connection, m_databaseType, entity.uuid().uuid(), records);
    for (CAuthenticatorRecord& record : records)
        credential.authenticators.push_back({record.authenticatorType, std::move(record.value), false});
    // The result tells whether the entity has an authenticator; credential.entity is set in either
    // case.
    return !credential.authenticators.empty();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
