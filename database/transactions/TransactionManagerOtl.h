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

}  // namespace Brix::Database::Common::DAL::OdbcOtl
