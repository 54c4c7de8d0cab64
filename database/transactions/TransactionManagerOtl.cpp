/*
 * Keeps track of which transaction, pool handle and connection belong to which thread, in three
 * maps guarded by one mutex. CreateTransaction fills a thread's entries, or nests in the
 * transaction already there, and the scoped transaction's destructor clears them through
 * ReleaseThreadTransaction. Transactions are held weakly, so the caller's pointer decides how long
 * one lives, while each transaction holds the manager strongly.
 */
#include "database/transactions/TransactionManagerOtl.h"

#include <stdexcept>

#include "database/connection/OtlConnection.h"
#include "database/interfaces/ConnectionPool.h"
#include "database/odbc/TransactionBuilder.h"
#include "database/transactions/ScopedTransaction.h"
#include "database/transactions/Transaction.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

namespace
{
constexpr const char* kNoTransaction = "There is no running transaction in current thread";
}

// Only MSSQLOdbc selects SQL Server and turns the option on; every other value is treated as
// MySQL.
CTransactionManagerOtl::CTransactionManagerOtl(std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                                               Brix::Common::Kernel::DatabaseType engine)
    : m_pool(std::move(pool)),
      m_databaseType(engine == Brix::Common::Kernel::DatabaseType::MSSQLOdbc ? DatabaseType::MSSQL
                                                                             : DatabaseType::MySQL),
      m_option(engine == Brix::Common::Kernel::DatabaseType::MSSQLOdbc)
{
}

CTransactionManagerOtl::~CTransactionManagerOtl() = default;

std::shared_ptr<Brix::Common::Database::ITransaction> CTransactionManagerOtl::CreateTransaction(
    const std::string&)
{
    const auto thread = std::this_thread::get_id();
    {
        std::lock_guard lock(m_mutex);
        if (auto found = m_transactions.find(thread); found != m_transactions.end())
        {
            // The nested transaction shares ownership of the outer one and so keeps it alive. If
            // the recorded one has already expired, a new scoped transaction is made instead.
            if (auto outer = found->second.lock())
                return std::make_shared<CNestedTransaction>(outer);
        }
    }
    // Not under the mutex: the wait for a connection may be long, and other
    // threads return their connections under it.
    auto handle = m_pool->Acquire(CTransaction::kAcquireTimeoutSeconds, "DEFAULT_NAME");
    auto connection = handle->GetConnection();
    auto otl = std::dynamic_pointer_cast<IOtlConnection>(connection);
    // Nothing has been recorded for the thread yet, so only the handle has to be given up before
    // the throw.
    if (!otl)
    {
        handle.reset();
        throw std::runtime_error("Creating connection for otl scoped transaction failed");
    }
    auto transaction = CreateScopedTransaction(connection);
    std::lock_guard lock(m_mutex);
    // emplace does not replace an existing entry, so this counts on the thread's previous entries
    // having been removed.
    m_transactions.emplace(thread, transaction);
    m_handles.emplace(thread, std::move(handle));
    m_connections.emplace(thread, otl->GetOtlConnect());
    return transaction;
}

std::shared_ptr<Brix::Common::Database::ITransaction> CTransactionManagerOtl::GetCurrentTransaction()
{
    std::lock_guard lock(m_mutex);
    auto found = m_transactions.find(std::this_thread::get_id());
    if (found != m_transactions.end())
    {
        // The lock fails once the transaction's destructor has begun, so a callback run from that
        // destructor gets the error below.
        if (auto transaction = found->second.lock())
            return transaction;
    }
    throw std::runtime_error(kNoTransaction);
}

std::shared_ptr<Brix::Common::Database::ITransactionBuilder> CTransactionManagerOtl::CreateTransactionBuilder(
    const std::string& name)
{
    return std::make_shared<CTransactionBuilder>(CreateTransaction(name));
}

void CTransactionManagerOtl::ReleaseThreadTransaction()
{
    // The empty weak pointer means no particular transaction: whatever the thread has recorded is
    // released, even if the object still exists.
    ReleaseThreadTransaction(std::this_thread::get_id(), {});
}

void CTransactionManagerOtl::ReleaseThreadTransaction(std::thread::id thread,
                                                      const std::weak_ptr<CScopedTransaction>& transaction)
{
    // Declared outside the locked block so that it outlives the lock.
    std::shared_ptr<Brix::Common::Database::IConnectionSmartPtr> handle;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_transactions.find(thread);
        if (found == m_transactions.end())
            return;
        // A scoped transaction that was never the thread's recorded one
        // leaves the thread's entries alone.
        const std::weak_ptr<CScopedTransaction> none;
        // owner_before compares ownership and works on expired pointers, where lock() would give
        // only null. A pointer equivalent to an empty one names no transaction. If a thread
        // releases T1, begins T2 and then destroys T1, the entries belong to T2 and stay.
        const bool named = transaction.owner_before(none) || none.owner_before(transaction);
        if (named && (found->second.owner_before(transaction) || transaction.owner_before(found->second)))
            return;
        m_transactions.erase(found);
        if (auto held = m_handles.find(thread); held != m_handles.end())
        {
            handle = std::move(held->second);
            m_handles.erase(held);
        }
        m_connections.erase(thread);
    }
    // The connection goes back to the pool outside the manager's lock, so
    // that ending one thread's transaction does not hold up the others.
    handle.reset();
}

std::shared_ptr<otl_connect> CTransactionManagerOtl::GetCurrentConnection(const std::string&)
{
    std::lock_guard lock(m_mutex);
    const auto thread = std::this_thread::get_id();
    auto transaction = m_transactions.find(thread);
    auto connection = m_connections.find(thread);
    // An expired transaction counts as none, even while its connection is still in the map.
    if (transaction == m_transactions.end() || transaction->second.expired() ||
        connection == m_connections.end())
        throw std::runtime_error(kNoTransaction);
    return connection->second;
}

std::shared_ptr<CScopedTransaction> CTransactionManagerOtl::CreateScopedTransaction(
    const std::shared_ptr<Brix::Common::Database::IConnection>& connection)
{
    // shared_from_this needs a manager already owned by a shared pointer. The transaction keeps
    // that pointer, so the manager is still there when the destructor releases the entries.
    return std::make_shared<CScopedTransaction>(connection, m_databaseType, shared_from_this());
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl
