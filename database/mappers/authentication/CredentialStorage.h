#pragma once

#include <memory>

#include "database/dialect/DatabaseType.h"
#include "database/security/CredentialStorage.h"

namespace Brix::Common::Library::Random
{
class IRandomGenerator;
}

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

class ICredentialMapper;

/// The credential storage over the credential mapper: each operation that
/// touches the database runs in its own transaction on the pool, named after
/// the operation and repeated after a deadlock (at most eleven attempts).
/// Values are scrambled with the installation's scramble key table before
/// they are stored and unscrambled after they are read; no value is logged.
class CCredentialStorage : public Brix::Common::Database::ICredentialStorage
{
public:
    CCredentialStorage(DatabaseType type, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                       std::shared_ptr<ICredentialMapper> mapper,
                       std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> random);

    std::int32_t GetMapperType() override;
    void GetAuthenticatorsByEntity(const Brix::Common::Services::Authentication::EntityIdentification& entity,
                                   std::map<std::int32_t, std::string>& values) override;
    CStoredCredential GenerateCredentials(
        const Brix::Common::Services::Authentication::EntityIdentification& entity,
        Brix::Common::Services::Authentication::Credential& credential) override;
    void UpsertCredentials(const Brix::Common::Services::Authentication::Credential& credential) override;
    void DeleteCredentials(
        const Brix::Common::Services::Authentication::EntityIdentification& entity) override;

private:
    DatabaseType m_databaseType;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    std::shared_ptr<ICredentialMapper> m_mapper;
    std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> m_random;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
