#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "database/interfaces/Transaction.h"
#include "kernel/interfaces/StartupConfiguration.h"

class otl_connect;

namespace Brix::Common::Database
{
class IConnection;
class IConnectionSmartPtr;
}  // namespace Brix::Common::Database

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl
{

class CScopedTransaction;

class ITransactionManagerExtended : public Brix::Common::Database::ITransactionManager
{
public:
    /// Forgets the calling thread's transaction and returns its connection.
    virtual void ReleaseThreadTransaction() = 0;
};

class ITransactionManagerOtl : public ITransactionManagerExtended
{
public:
    /// The calling thread's connection; raises "There is no running
    /// transaction in current thread".
    virtual std::shared_ptr<otl_connect> GetCurrentConnection(const std::string& name) = 0;
    virtual std::shared_ptr<CScopedTransaction> CreateScopedTransaction(
        const std::shared_ptr<Brix::Common::Database::IConnection>& connection) = 0;
};

/// Hands out transactions per thread: a thread's first is a scoped
/// transaction on a newly acquired connection, later ones while it exists
/// are nested inside it. Always owned by a shared pointer.
class CTransactionManagerOtl : public ITransactionManagerOtl,
                               public std::enable_shared_from_this<CTransactionManagerOtl>
{
public:
    /// `engine` is the start-up configuration's value: 1 MySQL, 3 SQL Server.
    CTransactionManagerOtl(std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                           Brix::Common::Kernel::DatabaseType engine);
    ~CTransactionManagerOtl() override;

    std::shared_ptr<Brix::Common::Database::ITransaction> CreateTransaction(const std::string& name) override;
    std::shared_ptr<Brix::Common::Database::ITransaction> GetCurrentTransaction() override;
    std::shared_ptr<Brix::Common::Database::ITransactionBuilder> CreateTransactionBuilder(
        const std::string& name) override;
    DatabaseType GetDatabaseType() override { return m_databaseType; }
    bool GetOption() override { return m_option; }
    void ReleaseThreadTransaction() override;
    std::shared_ptr<otl_connect> GetCurrentConnection(const std::string& name) override;
    std::shared_ptr<CScopedTransaction> CreateScopedTransaction(
        const std::shared_ptr<Brix::Common::Database::IConnection>& connection) override;

    /// Forgets the entries of `thread`: what a scoped transaction calls
    /// when it ends, naming the thread that began it.
    void ReleaseThreadTransaction(std::thread::id thread,
                                  const std::weak_ptr<CScopedTransaction>& transaction);

private:
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    DatabaseType m_databaseType;
    bool m_option;
    std::mutex m_mutex;
    std::map<std::thread::id, std::weak_ptr<CScopedTransaction>> m_transactions;
    std::map<std::thread::id, std::shared_ptr<Brix::Common::Database::IConnectionSmartPtr>> m_handles;
    std::map<std::thread::id, std::shared_ptr<otl_connect>> m_connections;
};

/// Collects one callback of each kind and registers them on its transaction.
class CTransactionBuilder : public Brix::Common::Database::ITransactionBuilder
{
public:
    explicit CTransactionBuilder(std::shared_ptr<Brix::Common::Database::ITransaction> transaction)
        : m_transaction(std::move(transaction))
    {
    }

    ITransactionBuilder& OnRun(Brix::Common::Database::TransactionRunCallback callback) override;
    ITransactionBuilder& OnBeforeCommit(Brix::Common::Database::TransactionPhaseCallback callback) override;
    ITransactionBuilder& OnAfterCommit(Brix::Common::Database::TransactionOutcomeCallback callback) override;
    ITransactionBuilder& OnBeforeRollback(Brix::Common::Database::TransactionPhaseCallback callback) override;
    ITransactionBuilder& OnAfterRollback(Brix::Common::Database::TransactionPhaseCallback callback) override;
    ITransactionBuilder& OnFinish(Brix::Common::Database::TransactionOutcomeCallback callback) override;
    std::shared_ptr<Brix::Common::Database::ITransaction> Build() override;

private:
    std::shared_ptr<Brix::Common::Database::ITransaction> m_transaction;
    Brix::Common::Database::TransactionRunCallback m_run;
    Brix::Common::Database::TransactionPhaseCallback m_beforeCommit;
    Brix::Common::Database::TransactionOutcomeCallback m_afterCommit;
    Brix::Common::Database::TransactionPhaseCallback m_beforeRollback;
    Brix::Common::Database::TransactionPhaseCallback m_afterRollback;
    Brix::Common::Database::TransactionOutcomeCallback m_finish;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
