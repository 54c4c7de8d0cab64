#pragma once

#include <memory>

#include "database/dialect/DatabaseType.h"
#include "database/security/CredentialMapper.h"

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// The authenticators of tbl_authentication_credential, values stored as
/// they are given (the credential storage scrambles them).
class CCredentialMapper : public ICredentialMapper
{
public:
    CCredentialMapper(DatabaseType type, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool);

    std::int32_t GetMapperType() override;
    void StoreCredential(const CStoredCredential& credential, otl_connect& connection) override;
    void RemoveCredential(const Brix::Common::Services::Authentication::EntityIdentification& entity,
                          otl_connect& connection) override;
    bool GetCredential(const Brix::Common::Services::Authentication::EntityIdentification& entity,
                       CStoredCredential& credential, otl_connect& connection) override;

private:
    DatabaseType m_databaseType;
    /// Kept for the mapper's lifetime; the operations use the caller's connection.
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
