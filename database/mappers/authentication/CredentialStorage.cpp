/*
 * Sits between protobuf credentials holding plain values and a mapper that handles scrambled ones.
 * Reading goes through the mapper inside a transaction and unscrambles afterwards; writing
 * scrambles first and then runs the mapper and the commit as one repeatable unit. Generating a
 * credential touches no database, so its result lasts only if the caller stores it.
 */
#include "database/mappers/authentication/CredentialStorage.h"

#include <stdexcept>

#include "Services/Authentication/credential.pb.h"
#include "database/mappers/types/MapperType.h"
#include "database/security/CredentialMapper.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"
#include "infrastructure/utilities/RandomGenerator.h"
#include "infrastructure/utilities/crypto/XorScrambler.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

using Brix::Common::Services::Authentication::Authenticator;
using Brix::Common::Services::Authentication::Credential;
using Brix::Common::Services::Authentication::EntityIdentification;

namespace
{
// Stored values are the raw scrambled bytes, as long as the plain value.
constexpr bool kRawScramble = true;
}  // namespace

CCredentialStorage::CCredentialStorage(
    DatabaseType type, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
    std::shared_ptr<ICredentialMapper> mapper,
    std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> random)
    : m_databaseType(type), m_pool(std::move(pool)), m_mapper(std::move(mapper)), m_random(std::move(random))
{
}

std::int32_t CCredentialStorage::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::CredentialStorage);
}

void CCredentialStorage::GetAuthenticatorsByEntity(const EntityIdentification& entity,
                                                   std::map<std::int32_t, std::string>& values)
{
    // Declared outside the lambda so that the rows outlive the transaction; a repeated attempt
    // fills the same object again.
    CStoredCredential stored;
    ExecuteWithTransactionRetry(m_databaseType,
                                [&]
                                {
                                    CTransaction transaction(m_pool,
                                                             "CCredentialStorage::GetAuthenticatorsByEntity");
                                    // Nothing is written: the transaction ends without a commit.
                                    m_mapper->GetCredential(entity, stored, transaction.GetConnection());
                                });
    // Unscrambling waits until the connection is no longer needed. The map is not cleared: entries
    // of other types stay, and for two stored authenticators of one type, say 2, the later one
    // replaces the earlier under key 2.
    for (const CStoredAuthenticator& authenticator : stored.authenticators)
        values[authenticator.type] =
            Brix::Common::Library::XorScrambleBytes(authenticator.value, kRawScramble);
}

CStoredCredential CCredentialStorage::GenerateCredentials(const EntityIdentification& entity,
                                                          Credential& credential)
{
    // The same password leaves in two forms: plain in the message for the recipient, and scrambled
    // in the returned value for storage.
    const std::string password = m_random->GeneratePassword();
    *credential.mutable_entity_id() = entity;
    // This appends, so an authenticator already in the message stays ahead of the new one, and
    // UpsertCredentials would pick that earlier one.
    Authenticator* authenticator = credential.add_authenticators();
    authenticator->set_type(Authenticator::SHARED_PASSWORD);
    authenticator->set_value(password);
    CStoredCredential stored;
    stored.entity = entity;
    stored.authenticators.push_back({Authenticator::SHARED_PASSWORD,
                                     Brix::Common::Library::XorScrambleString(password, kRawScramble),
                                     false});
    return stored;
}

void CCredentialStorage::UpsertCredentials(const Credential& credential)
{
    // Checked before a transaction is opened, and needed because authenticators(0) requires at
    // least one element.
    if (credential.authenticators_size() == 0)
        throw std::runtime_error("CCredentialStorage::UpsertCredentials: credential has no authenticator");
    // Just the first authenticator is stored; with three in the message, the second and third are
    // ignored.
    const Authenticator& first = credential.authenticators(0);
    CStoredCredential stored;
    stored.entity = credential.entity_id();
    stored.authenticators.push_back(
        {first.type(), Brix::Common::Library::XorScrambleString(first.value(), kRawScramble), true});
    // The scrambled value is prepared outside the lambda, so a repeated attempt writes the same
    // bytes.
    ExecuteWithTransactionRetry(m_databaseType,
                                [&]
                                {
                                    CTransaction transaction(m_pool, "CCredentialStorage::UpsertCredentials");
                                    m_mapper->StoreCredential(stored, transaction.GetConnection());
                                    // The commit belongs inside the repeated block: a deadlock
                                    // reported here must redo the store as well, in a new
                                    // transaction.
                                    transaction.Commit();
                                });
}

void CCredentialStorage::DeleteCredentials(const EntityIdentification& entity)
{
    ExecuteWithTransactionRetry(m_databaseType,
                                [&]
                                {
                                    // The mapper may delete several rows for one entity; sharing a
                                    // transaction makes them disappear together, and an exception
                                    // before the commit leaves them uncommitted.
                                    CTransaction transaction(m_pool, "CCredentialStorage::DeleteCredentials");
                                    m_mapper->RemoveCredential(entity, transaction.GetConnection());
                                    transaction.Commit();
                                });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
