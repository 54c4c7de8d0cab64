/*
 * Ties callbacks and shared helpers to one database transaction. Callbacks are collected first,
 * Commit then leads them through the database commit, and the destructor releases them. The
 * m_committed flag links the two ends: Commit sets it once the database has accepted the work, and
 * the destructor reports a rollback when it is still unset.
 */
#include "database/transactions/TransactionWork.h"

#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl
{

CTransactionWork::CTransactionWork(DatabaseType type,
                                   const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                                   const std::string& name,
                                   Server::CStaticObjectChangesMapper* staticObjectChangesMapper,
                                   Brix::Common::Module::IAuditLog* auditLog)
    : m_databaseType(type),
      m_transaction(pool, name),
      m_staticObjectChangesMapper(staticObjectChangesMapper),
      m_auditLog(auditLog)
{
}

CTransactionWork::~CTransactionWork()
{
    // This also holds when a BeforeCommit or the database commit raised. m_transaction is a
    // member, so it is still alive here and ends after this body.
    if (!m_committed)
    {
        ForEachCallback(
            [](ITransactionCallback& callback)
            {
                try
                {
                    callback.AfterRollback();
                }
                catch (...)
                {
                    // AfterRollback must not raise; a destructor cannot pass it on.
                }
            });
    }
    m_callbacks.clear();
    m_namedCallbacks.clear();
}

template <class Call>
void CTransactionWork::ForEachCallback(Call call)
{
    for (const auto& callback : m_callbacks)
        call(*callback);
    for (const auto& [name, callback] : m_namedCallbacks)
        call(*callback);
}

void CTransactionWork::Commit()
{
    if (m_committed)
        throw std::runtime_error("Commit: Transaction work is already commited");
    // An error here skips the database commit and leaves m_committed false, so the destructor
    // calls AfterRollback even on callbacks whose BeforeCommit was not reached.
    ForEachCallback([this](ITransactionCallback& callback) { callback.BeforeCommit(*this); });
    m_transaction.Commit();
    // Set before AfterCommit runs: if one of those raises, the committed work must not be reported
    // as rolled back.
    m_committed = true;
    ForEachCallback([](ITransactionCallback& callback) { callback.AfterCommit(); });
}

Brix::Common::Module::IAuditLog& CTransactionWork::GetAuditLog()
{
    if (m_auditLog == nullptr)
        throw std::runtime_error("GetAuditLog: Audit log was not set");
    return *m_auditLog;
}

void CTransactionWork::AddTransactionCallback(const std::shared_ptr<ITransactionCallback>& callback,
                                              const std::string& name)
{
    if (name.empty())
    {
        m_callbacks.push_back(callback);
        return;
    }
    // emplace keeps the existing entry when the name is taken, so the first callback stays
    // registered after the error.
    if (!m_namedCallbacks.emplace(name, callback).second)
        throw std::runtime_error("AddTransactionCallback: Callback with such name already exist");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl
