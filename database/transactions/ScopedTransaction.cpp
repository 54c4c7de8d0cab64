/*
 * Runs a transaction body on one connection and carries it through commit, retry or roll back,
 * calling the registered callbacks around each phase. Run repeats the body while it asks for a
 * retry or hits a deadlock, and any other failure goes through Fail, which rolls back, runs the
 * finish callbacks and lets the exception out. The flags for committed, rolled back, aborted and
 * running decide what the destructor still has to do and where a new callback is stored. Nested
 * transactions have no commit or retry of their own and lean on the outer one for both.
 */
#include "database/transactions/ScopedTransaction.h"

#include <spdlog/spdlog.h>

#include <functional>
#include <iostream>
#include <stdexcept>

#include "database/connection/Connection.h"
#include "database/dialect/SqlHelpers.h"
#include "database/odbc/OtlTypes.h"
#include "database/transactions/DatabaseRetryException.h"
#include "database/transactions/TransactionManagerOtl.h"
#include "database/transactions/TransactionRetry.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

namespace
{

// Takes the message as plain text so it can be called from a catch block, and falls back to
// standard error when the logger cannot be used.
void LogSwallowed(const char* what)
{
    try
    {
        Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
            Brix::Common::TraceLog::LoggerScope::Database)
            ->error("CScopedTransaction: a transaction callback failed: {}", what);
    }
    catch (const std::exception&)
    {
        std::cerr << "CScopedTransaction: a transaction callback failed: " << what << std::endl;
    }
}

/// A callback cannot stop a commit or a roll back: its failure is logged
/// and the next one runs. An empty callback is a programming error.
template <class Callback, class... Args>
void Invoke(const Callback& callback, Args&&... args)
{
    // Thrown outside the try block, so an empty callback reaches the caller instead of being
    // logged.
    if (!callback)
        throw std::bad_function_call();
    try
    {
        callback(std::forward<Args>(args)...);
    }
    catch (const std::exception& e)
    {
        LogSwallowed(e.what());
    }
    catch (...)
    {
        LogSwallowed("unknown exception");
    }
}

/// Calls and removes the queued callbacks in the order queued.
template <class Queue, class... Args>
void DrainForward(Queue& queue, Args&... args)
{
    while (!queue.empty())
    {
        // Moved out and popped before the call, so a callback that queues another one cannot
        // disturb the one running; the new one is called in this same loop.
        auto callback = std::move(queue.front());
        queue.pop_front();
        Invoke(callback, args...);
    }
}

/// Calls and removes the queued callbacks from the last queued to the first.
template <class Queue, class... Args>
void DrainBackward(Queue& queue, Args&... args)
{
    while (!queue.empty())
    {
        auto callback = std::move(queue.back());
        queue.pop_back();
        Invoke(callback, args...);
    }
}

}  // namespace

CScopedTransaction::CScopedTransaction(std::shared_ptr<Brix::Common::Database::IConnection> connection,
                                       DatabaseType type, std::shared_ptr<CTransactionManagerOtl> manager)
    : m_connection(std::move(connection)),
      m_databaseType(type),
      m_manager(std::move(manager)),
      m_thread(std::this_thread::get_id())
{
}

// Covers a transaction that was never run, or was aborted before Run: neither flag is set, so the
// roll back and finish callbacks run here.
CScopedTransaction::~CScopedTransaction()
{
    if (!m_committed && !m_rolledBack)
    {
        try
        {
            RollbackPhase();
            FinishPhase(true);
        }
        catch (const std::exception& e)
        {
            LogSwallowed(e.what());
        }
    }
    // The weak pointer has already expired here, but it still identifies this object's ownership,
    // which is all the manager compares. It keeps a newer transaction of the same thread from
    // being released by mistake.
    if (m_manager)
        m_manager->ReleaseThreadTransaction(m_thread, weak_from_this());
}

void CScopedTransaction::Run()
{
    if (m_executed)
        throw std::runtime_error("Unable to repeat scope transaction execution");
    if (!m_onRunCallback)
        throw std::runtime_error("m_onRunCallback not specified - use RunWith method instead!");
    // Set before the abort check, so a transaction skipped because it was aborted cannot be run
    // later either.
    m_executed = true;
    if (IsAborted())
        return;
    // From here on the Register methods add to the per-attempt queues instead of the lasting
    // slots.
    m_running = true;
    // Counts down to -1, which allows kTransactionRetries retries after the first attempt. With a
    // value of 3 the budget goes 2, 1, 0, -1, so the fourth failed attempt is the last.
    int budget = kTransactionRetries - 1;
    const int deadlockCode =
        GetDeadlockedTransactionCode(TranslateDatabaseType(static_cast<int>(m_databaseType)));
    for (;;)
    {
        try
        {
            // Callbacks queued by a failed attempt must go, or they would run again beside those
            // the repeated body queues.
            ClearQueues();
            (*m_onRunCallback)(*this);
            // Inside the try block, so a deadlock or retry request raised by the commit is handled
            // like one raised by the body.
            CommitPhase();
            FinishPhase(false);
            m_running = false;
            return;
        }
        catch (const CDatabaseRetryException&)
        {
            if (budget == -1)
            {
                Fail();
                throw;
            }
            RetryLater("Retrying transaction on request ...");
            --budget;
        }
        catch (const otl_exception& e)
        {
            if (e.code != deadlockCode)
            {
                // The roll back comes first because TranslateOtlException always throws; the
                // budget check below is reached only for deadlocks.
                Fail();
                TranslateOtlException(e);
            }
            if (budget == -1)
            {
                Fail();
                throw std::runtime_error(kDeadlockRetriesExceeded);
            }
            RetryLater("Retrying deadlocked transaction ...");
            --budget;
        }
        catch (...)
        {
            Fail();
            throw;
        }
    }
}

// Rolls back on the connection directly, not through RollbackPhase, so the transaction is not
// marked aborted and no roll back or finish callbacks run between attempts. Rolling back before
// the wait also avoids holding the attempt's locks while sleeping.
void CScopedTransaction::RetryLater(const char* message)
{
    // What the failed attempt wrote must not be committed by the next one.
    try
    {
        m_connection->Rollback();
    }
    catch (const std::exception& e)
    {
        LogSwallowed(e.what());
    }
    WaitBeforeTransactionRetry();
    std::cout << message << std::endl;
}

void CScopedTransaction::RunWith(const RunCallback& callback)
{
    if (!callback)
        throw std::runtime_error("Empty execution callback");
    if (m_onRunCallback)
        throw std::runtime_error("m_onRunCallback already specified - use Run method instead!");
    // Stored only for this one run and cleared on success and failure alike. A second RunWith
    // therefore passes the check above but is refused by Run.
    m_onRunCallback = callback;
    try
    {
        Run();
    }
    catch (...)
    {
        m_onRunCallback.reset();
        throw;
    }
    m_onRunCallback.reset();
}

void CScopedTransaction::RegisterOnRunCallback(RunCallback callback)
{
    if (IsAborted())
        return;
    if (m_onRunCallback)
        throw std::runtime_error("RegisterOnRunCallback can be called only once per transaction");
    m_onRunCallback = std::move(callback);
}

// As in the other phase registrations below, a callback given before the run replaces the earlier
// one in its single slot, while those given during the run add up in a queue. After an abort the
// callback is silently dropped.
void CScopedTransaction::RegisterOnBeforeCommitCallback(PhaseCallback callback)
{
    if (IsAborted())
        return;
    if (m_running)
        m_beforeCommitQueue.push_back(std::move(callback));
    else
        m_onBeforeCommit = std::move(callback);
}

void CScopedTransaction::RegisterOnAfterCommitCallback(OutcomeCallback callback)
{
    if (IsAborted())
        return;
    if (m_running)
        m_afterCommitQueue.push_back(std::move(callback));
    else
        m_onAfterCommit = std::move(callback);
}

void CScopedTransaction::RegisterOnBeforeRollbackCallback(PhaseCallback callback)
{
    if (IsAborted())
        return;
    if (m_running)
        m_beforeRollbackQueue.push_back(std::move(callback));
    else
        m_onBeforeRollback = std::move(callback);
}

void CScopedTransaction::RegisterOnAfterRollbackCallback(PhaseCallback callback)
{
    if (IsAborted())
        return;
    if (m_running)
        m_afterRollbackQueue.push_back(std::move(callback));
    else
        m_onAfterRollback = std::move(callback);
}

void CScopedTransaction::RegisterOnFinishCallback(OutcomeCallback callback)
{
    if (IsAborted())
        return;
    if (m_running)
        m_finishQueue.push_back(std::move(callback));
    else
        m_onFinish = std::move(callback);
}

void CScopedTransaction::ClearQueues()
{
    m_beforeCommitQueue.clear();
    m_afterCommitQueue.clear();
    m_beforeRollbackQueue.clear();
    m_afterRollbackQueue.clear();
    m_finishQueue.clear();
}

// Before the commit the lasting callback goes first and the queue follows in order; afterwards the
// order is mirrored. With A and B queued, the calls are lasting, A, B, then B, A, lasting.
void CScopedTransaction::CommitPhase()
{
    Brix::Common::Database::ITransaction& self = *this;
    if (m_onBeforeCommit)
        Invoke(*m_onBeforeCommit, self);
    DrainForward(m_beforeCommitQueue, self);
    try
    {
        m_connection->Commit();
    }
    catch (...)
    {
        // A named variable is needed because the drain functions take their arguments by non-const
        // reference, to which a literal cannot bind.
        bool failed = false;
        DrainBackward(m_afterCommitQueue, self, failed);
        if (m_onAfterCommit)
            Invoke(*m_onAfterCommit, self, false);
        throw;
    }
    // Set before the callbacks, so that they see IsCommitted as true and the destructor does not
    // roll back.
    m_committed = true;
    bool succeeded = true;
    DrainBackward(m_afterCommitQueue, self, succeeded);
    if (m_onAfterCommit)
        Invoke(*m_onAfterCommit, self, true);
}

void CScopedTransaction::FinishPhase(bool rolledBack)
{
    Brix::Common::Database::ITransaction& self = *this;
    DrainBackward(m_finishQueue, self, rolledBack);
    if (m_onFinish)
        Invoke(*m_onFinish, self, rolledBack);
}

void CScopedTransaction::RollbackPhase()
{
    if (m_rolledBack)
        return;
    // Both marks are set before any callback runs: a repeated call returns at once, and callbacks
    // registered from now on are ignored, so the queues cannot grow while they drain.
    m_rolledBack = true;
    MarkAborted();
    Brix::Common::Database::ITransaction& self = *this;
    if (m_onBeforeRollback)
        Invoke(*m_onBeforeRollback, self);
    DrainForward(m_beforeRollbackQueue, self);
    try
    {
        m_connection->Rollback();
    }
    catch (const std::exception& e)
    {
        // The resource has marked itself for replacement.
        LogSwallowed(e.what());
    }
    DrainBackward(m_afterRollbackQueue, self);
    if (m_onAfterRollback)
        Invoke(*m_onAfterRollback, self);
}

void CScopedTransaction::Fail()
{
    RollbackPhase();
    FinishPhase(true);
    m_running = false;
}

// An exception from the body passes through to the outer body and so to the outer Run, which
// decides on retry or roll back.
void CNestedTransaction::Run()
{
    if (!m_onRunCallback)
        throw std::runtime_error("m_onRunCallback not specified - use RunWith method instead!");
    if (m_outer->IsAborted())
        return;
    (*m_onRunCallback)(*this);
}

void CNestedTransaction::RunWith(const Brix::Common::Database::TransactionRunCallback& callback)
{
    if (m_onRunCallback)
        throw std::runtime_error("m_onRunCallback already specified - use Run method instead!");
    if (m_outer->IsAborted())
        return;
    // Called at once and not stored, so RunWith can be used several times on one nested
    // transaction.
    callback(*this);
}

void CNestedTransaction::RegisterOnRunCallback(Brix::Common::Database::TransactionRunCallback callback)
{
    if (m_outer->IsAborted())
        return;
    if (m_onRunCallback)
        throw std::runtime_error("RegisterOnRunCallback can be called only once per transaction");
    m_onRunCallback = std::move(callback);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl
