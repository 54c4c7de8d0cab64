#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class otl_connect;

namespace Brix::Common::Database
{
class IConnectionSmartPtr;
}

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl
{

class COtlConnectionResource;

/// One database transaction on one pooled connection: rolled back when
/// destroyed without a commit. Belongs to one thread.
class CTransaction
{
public:
    /// Acquires a connection (120 s time-out) under `name`, "DEFAULT_NAME"
    /// when it is empty.
    CTransaction(const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                 const std::string& name);
    ~CTransaction();
    CTransaction(const CTransaction&) = delete;
    CTransaction& operator=(const CTransaction&) = delete;

    /// Raises "GetConnection: Transaction is already commited." after the commit.
    otl_connect& GetConnection();
    /// Commits, then runs the commit handlers in the order they were added.
    void Commit();
    bool IsCommitted() const { return m_committed; }
    /// Work that counts as done only once this transaction has committed:
    /// the handler runs right after a successful commit, and is dropped when
    /// the transaction ends without one (a failed commit, a roll-back).
    void AddCommitHandler(std::function<void()> handler);
    /// The pooled resource, for code that needs more than the statements.
    const std::shared_ptr<COtlConnectionResource>& GetConnectionResource() const { return m_connection; }

    static constexpr int kAcquireTimeoutSeconds = 120;

private:
    std::shared_ptr<Brix::Common::Database::IConnectionSmartPtr> m_handle;
    std::shared_ptr<COtlConnectionResource> m_connection;
    bool m_committed = false;
    std::vector<std::function<void()>> m_commitHandlers;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
