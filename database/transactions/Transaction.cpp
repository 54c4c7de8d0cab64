/*
 * Holds one pooled connection for a single transaction, which ends in Commit or in a roll back by
 * the destructor. The committed flag links the two and also closes access to the connection.
 */
#include "database/transactions/Transaction.h"

#include <stdexcept>

#include "database/connection/OtlConnectionResource.h"
#include "database/interfaces/ConnectionPool.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

CTransaction::CTransaction(const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                           const std::string& name)
    : m_handle(pool->Acquire(kAcquireTimeoutSeconds, name.empty() ? "DEFAULT_NAME" : name)),
      m_connection(std::dynamic_pointer_cast<COtlConnectionResource>(m_handle->GetConnection()))
{
    // The cast gives null when the pool hands out another kind of connection.
    if (!m_connection)
        throw std::runtime_error("CTransaction: the pooled connection is not an ODBC connection resource");
}

CTransaction::~CTransaction()
{
    if (!m_committed && m_connection)
    {
        try
        {
            m_connection->Rollback();
        }
        catch (const std::exception&)
        {
            // The resource marked itself for replacement; the pool renews it.
        }
    }
    // The connection is let go before the handle it was taken from.
    m_connection.reset();
    m_handle.reset();
}

otl_connect& CTransaction::GetConnection()
{
    if (m_committed)
        throw std::runtime_error("GetConnection: Transaction is already commited.");
    return *m_connection->GetOtlConnect();
}

void CTransaction::Commit()
{
    // If this throws, the flag stays false, so no handler runs and the destructor rolls back.
    m_connection->Commit();
    m_committed = true;
    std::vector<std::function<void()>> handlers;
    // Swapped out so that a handler adding another cannot invalidate the loop's iterators.
    handlers.swap(m_commitHandlers);
    for (const auto& handler : handlers)
        handler();
}

void CTransaction::AddCommitHandler(std::function<void()> handler)
{
    m_commitHandlers.push_back(std::move(handler));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl
