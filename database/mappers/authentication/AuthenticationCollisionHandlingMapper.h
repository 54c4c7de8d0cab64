#pragma once

#include <memory>

#include "database/dialect/DatabaseType.h"
#include "database/security/AuthenticationCollisionHandlingMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{
class ITransactionManagerOtl;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// The devices' collision tokens through CCollisionTokenRecord, on the
/// connection of the calling thread's transaction (or the one given). Not a
/// registry mapper: the mapper registry makes it for the session token
/// register. No state: any thread.
class CAuthenticationCollisionHandlingMapper : public IAuthenticationCollisionHandlingMapper
{
public:
    explicit CAuthenticationCollisionHandlingMapper(
        std::shared_ptr<ITransactionManagerOtl> transactionManager);

    bool GetCollisionToken(std::string& token, const std::string& deviceUuid) override;
    void StoreCollisionToken(const std::string& deviceUuid, const std::string& token) override;
    void DeleteCollisionToken(const std::string& deviceUuid) override;
    void DeleteCollisionTokenOnConnection(const std::string& deviceUuid, otl_connect& connection) override;

private:
    /// The manager's database type, refused unless it is 0 or 1.
    DatabaseType Type();
    otl_connect& CurrentConnection();

    std::shared_ptr<ITransactionManagerOtl> m_transactionManager;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
