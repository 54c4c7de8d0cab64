/*
 * Loads, stores and removes the collision token of a device by handing the work to
 * CCollisionTokenRecord. The transaction manager supplies the engine type for every operation, and
 * the connection too except where the caller passes one. The methods call no commit themselves.
 */
#include "database/mappers/authentication/AuthenticationCollisionHandlingMapper.h"

#include "database/dialect/SqlHelpers.h"
#include "database/mappers/authentication/CollisionTokenRecord.h"
#include "database/transactions/TransactionManagerOtl.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

CAuthenticationCollisionHandlingMapper::CAuthenticationCollisionHandlingMapper(
    std::shared_ptr<ITransactionManagerOtl> transactionManager)
    : m_transactionManager(std::move(transactionManager))
{
}

DatabaseType CAuthenticationCollisionHandlingMapper::Type()
{
    return TranslateDatabaseType(static_cast<int>(m_transactionManager->GetDatabaseType()));
}

// Fetched anew for each operation and not kept, so each call follows whatever connection the
// manager holds as current. The result is dereferenced at once, so there must be one.
otl_connect& CAuthenticationCollisionHandlingMapper::CurrentConnection()
{
    return *m_transactionManager->GetCurrentConnection("");
}

bool CAuthenticationCollisionHandlingMapper::GetCollisionToken(std::string& token,
                                                               const std::string& deviceUuid)
{
    const auto type = Type();
    CCollisionTokenRecord record;
    // When no record loads, the method returns before touching the token, so the caller's string
    // keeps its earlier value.
    if (!record.Load(CurrentConnection(), type, deviceUuid))
        return false;
    token = record.collisionToken;
    return true;
}

void CAuthenticationCollisionHandlingMapper::StoreCollisionToken(const std::string& deviceUuid,
                                                                 const std::string& token)
{
    const auto type = Type();
    CCollisionTokenRecord record;
    record.deviceUuid = deviceUuid;
    record.collisionToken = token;
    record.Store(CurrentConnection(), type);
}

void CAuthenticationCollisionHandlingMapper::DeleteCollisionToken(const std::string& deviceUuid)
{
    const auto type = Type();
    CCollisionTokenRecord::Remove(CurrentConnection(), type, deviceUuid);
}

// Lets the removal run on a connection the caller already holds. The engine type still comes from
// the transaction manager, so the connection must belong to the same kind of database.
void CAuthenticationCollisionHandlingMapper::DeleteCollisionTokenOnConnection(const std::string& deviceUuid,
                                                                              otl_connect& connection)
{
    CCollisionTokenRecord::Remove(connection, Type(), deviceUuid);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
