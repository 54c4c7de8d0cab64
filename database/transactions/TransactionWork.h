#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/transactions/Transaction.h"

namespace Brix::Common::Module
{
class IAuditLog;
}

namespace Brix::Database::Common::DAL::OdbcOtl
{

namespace Server
{
class CStaticObjectChangesMapper;
}
class CTransactionWork;

/// Told around the commit of a transaction work, and when it ends without one.
class ITransactionCallback
{
public:
    virtual ~ITransactionCallback() = default;

    /// Inside the transaction, just before the database commit.
    virtual void BeforeCommit(CTransactionWork& work) = 0;
    virtual void AfterCommit() = 0;
    /// The work ends without a commit; called before the roll back. Must not raise.
    virtual void AfterRollback() = 0;
};

/// The unit of work of one store operation: a transaction plus the database
/// type, the static-object change register, an optional audit log and the
/// callbacks around its commit. Belongs to one thread.
class CTransactionWork
{
public:
    CTransactionWork(DatabaseType type, const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                     const std::string& name, Server::CStaticObjectChangesMapper* staticObjectChangesMapper,
                     Brix::Common::Module::IAuditLog* auditLog);
    ~CTransactionWork();
    CTransactionWork(const CTransactionWork&) = delete;
    CTransactionWork& operator=(const CTransactionWork&) = delete;

    /// BeforeCommit on every callback, the commit, AfterCommit on every
    /// callback; raises "Commit: Transaction work is already commited" the
    /// second time.
    void Commit();
    DatabaseType GetDatabaseType() const { return m_databaseType; }
    otl_connect& GetConnection() { return m_transaction.GetConnection(); }
    CTransaction& GetTransaction() { return m_transaction; }
    Server::CStaticObjectChangesMapper* GetStaticObjectChangesMapper() const
    {
        return m_staticObjectChangesMapper;
    }
    bool HasAuditLog() const { return m_auditLog != nullptr; }
    /// Raises "GetAuditLog: Audit log was not set" without one.
    Brix::Common::Module::IAuditLog& GetAuditLog();
    /// Unnamed callbacks run in the order added, then named ones in name
    /// order; a second callback under a used name raises
    /// "AddTransactionCallback: Callback with such name already exist".
    void AddTransactionCallback(const std::shared_ptr<ITransactionCallback>& callback,
                                const std::string& name = {});
    /// The callback added under the name, or empty; one of another class
    /// raises "GetTransactionCallback: Callback with such type can not be
    /// casted".
    template <class T>
    std::shared_ptr<T> GetTransactionCallback(const std::string& name) const
    {
        const auto found = m_namedCallbacks.find(name);
        if (found == m_namedCallbacks.end())
            return nullptr;
        auto callback = std::dynamic_pointer_cast<T>(found->second);
        if (!callback)
            throw std::runtime_error("GetTransactionCallback: Callback with such type can not be casted");
        return callback;
    }

private:
    template <class Call>
    void ForEachCallback(Call call);

    DatabaseType m_databaseType;
    CTransaction m_transaction;
    Server::CStaticObjectChangesMapper* m_staticObjectChangesMapper;
    Brix::Common::Module::IAuditLog* m_auditLog;
    bool m_committed = false;
    std::vector<std::shared_ptr<ITransactionCallback>> m_callbacks;
    std::map<std::string, std::shared_ptr<ITransactionCallback>> m_namedCallbacks;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
