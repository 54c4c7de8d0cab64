#pragma once

#include <functional>
#include <memory>
#include <string>

#include "database/dialect/DatabaseType.h"

namespace Brix::Common::Database
{

class ITransaction;

/// The body of a transaction, and a callback of one of its phases.
using TransactionRunCallback = std::function<void(ITransaction&)>;
using TransactionPhaseCallback = std::function<void(ITransaction&)>;
/// After commit: true when the commit succeeded. Finish: true when the
/// transaction was rolled back.
using TransactionOutcomeCallback = std::function<void(ITransaction&, bool)>;

/// A transaction that runs a body and commits, with callbacks around the
/// commit and the roll back. Belongs to the thread that began it.
class ITransaction
{
public:
    virtual ~ITransaction() = default;

    virtual void Run() = 0;
    virtual void RunWith(const TransactionRunCallback& callback) = 0;
    virtual void MarkAborted() = 0;
    virtual bool IsAborted() = 0;
    virtual void RegisterOnRunCallback(TransactionRunCallback callback) = 0;
    virtual void RegisterOnBeforeCommitCallback(TransactionPhaseCallback callback) = 0;
    virtual void RegisterOnAfterCommitCallback(TransactionOutcomeCallback callback) = 0;
    virtual void RegisterOnBeforeRollbackCallback(TransactionPhaseCallback callback) = 0;
    virtual void RegisterOnAfterRollbackCallback(TransactionPhaseCallback callback) = 0;
    virtual void RegisterOnFinishCallback(TransactionOutcomeCallback callback) = 0;
};

/// Collects one callback of each kind and registers them on its transaction.
class ITransactionBuilder
{
public:
    virtual ~ITransactionBuilder() = default;

    virtual ITransactionBuilder& OnRun(TransactionRunCallback callback) = 0;
    virtual ITransactionBuilder& OnBeforeCommit(TransactionPhaseCallback callback) = 0;
    virtual ITransactionBuilder& OnAfterCommit(TransactionOutcomeCallback callback) = 0;
    virtual ITransactionBuilder& OnBeforeRollback(TransactionPhaseCallback callback) = 0;
    virtual ITransactionBuilder& OnAfterRollback(TransactionPhaseCallback callback) = 0;
    virtual ITransactionBuilder& OnFinish(TransactionOutcomeCallback callback) = 0;
    /// Registers what was given and returns the transaction.
    virtual std::shared_ptr<ITransaction> Build() = 0;
};

/// Hands out a thread's transactions: the first is a scoped transaction on
/// a connection of its own, later ones while it exists run nested inside it.
class ITransactionManager
{
public:
    virtual ~ITransactionManager() = default;

    virtual std::shared_ptr<ITransaction> CreateTransaction(const std::string& name) = 0;
    /// Raises "There is no running transaction in current thread".
    virtual std::shared_ptr<ITransaction> GetCurrentTransaction() = 0;
    virtual std::shared_ptr<ITransactionBuilder> CreateTransactionBuilder(const std::string& name) = 0;
    virtual Brix::Database::Common::DAL::OdbcOtl::DatabaseType GetDatabaseType() = 0;
    /// True for Microsoft SQL Server, false for MySQL.
    virtual bool GetOption() = 0;
};

}  // namespace Brix::Common::Database
