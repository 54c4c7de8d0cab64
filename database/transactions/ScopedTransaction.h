#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <thread>

#include "database/dialect/DatabaseType.h"
#include "database/interfaces/Transaction.h"

namespace Brix::Common::Database
{
class IConnection;
}

namespace Brix::Database::Common::DAL::OdbcOtl
{

class CTransactionManagerOtl;

/// What the transaction manager's transactions implement.
class ITransactionExtended : public Brix::Common::Database::ITransaction
{
};

/// A thread's top-level transaction: owns one connection for its whole
/// life, runs its body, commits, and repeats the body after a deadlock or a
/// request to retry (rolled back first), by the transaction retry rule.
/// Callbacks registered while the body runs are queued for this attempt
/// only; those registered before stay for every attempt.
class CScopedTransaction : public ITransactionExtended,
                           public std::enable_shared_from_this<CScopedTransaction>
{
public:
    using RunCallback = Brix::Common::Database::TransactionRunCallback;
    using PhaseCallback = Brix::Common::Database::TransactionPhaseCallback;
    using OutcomeCallback = Brix::Common::Database::TransactionOutcomeCallback;

    CScopedTransaction(std::shared_ptr<Brix::Common::Database::IConnection> connection, DatabaseType type,
                       std::shared_ptr<CTransactionManagerOtl> manager);
    /// Rolls back what was neither committed nor rolled back, then gives
    /// the connection back through the manager. Runs on the thread that
    /// began the transaction.
    ~CScopedTransaction() override;
    CScopedTransaction(const CScopedTransaction&) = delete;
    CScopedTransaction& operator=(const CScopedTransaction&) = delete;

    void Run() override;
    void RunWith(const RunCallback& callback) override;
    void MarkAborted() override { m_aborted = true; }
    bool IsAborted() override { return m_aborted; }
    void RegisterOnRunCallback(RunCallback callback) override;
    void RegisterOnBeforeCommitCallback(PhaseCallback callback) override;
    void RegisterOnAfterCommitCallback(OutcomeCallback callback) override;
    void RegisterOnBeforeRollbackCallback(PhaseCallback callback) override;
    void RegisterOnAfterRollbackCallback(PhaseCallback callback) override;
    void RegisterOnFinishCallback(OutcomeCallback callback) override;

    bool IsCommitted() const { return m_committed; }
    const std::shared_ptr<Brix::Common::Database::IConnection>& GetConnection() const { return m_connection; }

private:
    void ClearQueues();
    void CommitPhase();
    void RollbackPhase();
    void FinishPhase(bool rolledBack);
    void Fail();
    void RetryLater(const char* message);

    bool m_committed = false;
    bool m_executed = false;
    bool m_aborted = false;
    bool m_rolledBack = false;
    bool m_running = false;
    std::shared_ptr<Brix::Common::Database::IConnection> m_connection;
    DatabaseType m_databaseType;
    std::shared_ptr<CTransactionManagerOtl> m_manager;
    std::thread::id m_thread;
    std::optional<RunCallback> m_onRunCallback;
    std::optional<PhaseCallback> m_onBeforeCommit;
    std::optional<OutcomeCallback> m_onAfterCommit;
    std::optional<PhaseCallback> m_onBeforeRollback;
    std::optional<PhaseCallback> m_onAfterRollback;
    std::optional<OutcomeCallback> m_onFinish;
    std::deque<PhaseCallback> m_beforeCommitQueue;
    std::deque<OutcomeCallback> m_afterCommitQueue;
    std::deque<PhaseCallback> m_beforeRollbackQueue;
    std::deque<PhaseCallback> m_afterRollbackQueue;
    std::deque<OutcomeCallback> m_finishQueue;
};

/// A transaction begun by a thread while its scoped transaction exists: its
/// body runs inside the outer one, without a commit of its own, and its
/// callbacks are attached to the outer one.
class CNestedTransaction : public ITransactionExtended
{
public:
    explicit CNestedTransaction(std::shared_ptr<ITransactionExtended> outer) : m_outer(std::move(outer)) {}
    CNestedTransaction(const CNestedTransaction&) = delete;
    CNestedTransaction& operator=(const CNestedTransaction&) = delete;

    void Run() override;
    void RunWith(const Brix::Common::Database::TransactionRunCallback& callback) override;
    void MarkAborted() override { m_outer->MarkAborted(); }
    bool IsAborted() override { return m_outer->IsAborted(); }
    void RegisterOnRunCallback(Brix::Common::Database::TransactionRunCallback callback) override;
    void RegisterOnBeforeCommitCallback(Brix::Common::Database::TransactionPhaseCallback callback) override
    {
        m_outer->RegisterOnBeforeCommitCallback(std::move(callback));
    }
    void RegisterOnAfterCommitCallback(Brix::Common::Database::TransactionOutcomeCallback callback) override
    {
        m_outer->RegisterOnAfterCommitCallback(std::move(callback));
    }
    void RegisterOnBeforeRollbackCallback(Brix::Common::Database::TransactionPhaseCallback callback) override
    {
        m_outer->RegisterOnBeforeRollbackCallback(std::move(callback));
    }
    void RegisterOnAfterRollbackCallback(Brix::Common::Database::TransactionPhaseCallback callback) override
    {
        m_outer->RegisterOnAfterRollbackCallback(std::move(callback));
    }
    void RegisterOnFinishCallback(Brix::Common::Database::TransactionOutcomeCallback callback) override
    {
        m_outer->RegisterOnFinishCallback(std::move(callback));
    }

private:
    std::shared_ptr<ITransactionExtended> m_outer;
    std::optional<Brix::Common::Database::TransactionRunCallback> m_onRunCallback;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
