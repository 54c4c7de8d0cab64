/*
 * Lends database connections to callers and takes them back when the handle they were lent through
 * is destroyed. An acquisition takes an idle connection and checks it, or else opens new ones as
 * the strategy allows, or else waits until one is returned or a slot becomes free. The idle heap,
 * the connection count and the waiting counters are shared under one mutex. A maintenance thread,
 * started only when a periodic job needs it, checks idle connections, closes those idle for too
 * long and reports QoS figures.
 */
#include "database/pool/ConnectionPool.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/system_error.hpp>
#include <stdexcept>
#include <thread>

#include "database/connection/ConnectionCreator.h"
#include "database/connection/ConnectionResource.h"
#include "database/connection/OtlConnectionResource.h"
#include "database/pool/AcquisitionStrategy.h"
#include "database/pool/ConnectionPoolMapper.h"
#include "database/pool/DatabaseModuleBridge.h"
#include "database/pool/QosConnectionPoolInterceptor.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Database::Database
{

using Common::CConnectionResource;
using Common::ConnectionState;
using ConnectionPtr = std::shared_ptr<CConnectionResource>;

namespace
{

/// Heap order: the most recently handed out connection on top (on equal
/// times, the one handed out more often).
bool OlderThan(const ConnectionPtr& a, const ConnectionPtr& b)
{
    // Of two connections last used at 10:00 and 10:05, the second is taken first. Busy connections
    // thus stay busy while the others age until eviction can close them. These values must not
    // change while a connection is in the heap, or the heap order breaks; AcquireInternal updates
    // them only after the connection has been taken out.
    const auto& left = *a->GetEvictionInfo();
    const auto& right = *b->GetEvictionInfo();
    const auto leftTime = static_cast<std::uint64_t>(left.lastUsed.time_since_epoch().count());
    const auto rightTime = static_cast<std::uint64_t>(right.lastUsed.time_since_epoch().count());
    if (leftTime != rightTime)
        return leftTime < rightTime;
    return left.useCount < right.useCount;
}

const char* Word(bool value)
{
    return value ? "true" : "false";
}

}  // namespace

// What the maintenance thread works with. The io_context is declared first and so destroyed last,
// after the work guard and the timers that refer to it.
struct CConnectionPool::Timers
{
    boost::asio::io_context ioContext;
    // Keeps run() from returning while no timer is pending, for instance between starting the
    // thread and arming the first job.
    std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    std::thread thread;
    // The current timer of each job. Assigning a new one destroys the old one, which cancels its
    // pending wait, so arming a job again replaces its schedule.
    std::shared_ptr<boost::asio::steady_timer> connectionCheckTimer;
    std::shared_ptr<boost::asio::steady_timer> evictionTimer;
    std::shared_ptr<boost::asio::steady_timer> qosTimer;
};

// --- handle ---------------------------------------------------------------

CConnectionSmartPtr::CConnectionSmartPtr(std::shared_ptr<Brix::Common::Database::IConnection> connection,
                                         std::shared_ptr<CConnectionPool> pool)
    : m_connection(std::move(connection)), m_pool(std::move(pool))
{
    // Throwing here means that no handle exists and its destructor will not run, so the caller
    // still has to give back whatever it holds.
    if (!m_connection)
        throw std::runtime_error("Connection is null.");
}

CConnectionSmartPtr::~CConnectionSmartPtr()
{
    if (m_connection && m_pool)
    {
        // Release works on the pool's own connection type. A connection of another type, or one
        // without a pool, is merely let go.
        if (auto resource = std::dynamic_pointer_cast<CConnectionResource>(m_connection))
            m_pool->Release(resource);
    }
    m_connection.reset();
    m_pool.reset();
}

// --- construction -----------------------------------------------------------

CConnectionPool::CConnectionPool(std::shared_ptr<CConnectionPoolConfiguration> configuration,
                                 std::shared_ptr<IDatabaseModuleBridge> databaseModuleBridge)
    : m_configuration(std::move(configuration)),
      m_databaseModuleBridge(std::move(databaseModuleBridge)),
      m_logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Database)),
      m_clock([] { return std::chrono::system_clock::now(); })
{
    // The destructor does not run when a constructor throws, so the cleanup happens here. Without
    // it, a maintenance thread already started would be destroyed while joinable, which ends the
    // process.
    try
    {
        Initialize();
    }
    catch (...)
    {
        {
            std::lock_guard lock(m_mutex);
            DisconnectIdleLocked();
        }
        StopTimerThread();
        throw;
    }
}

CConnectionPool::~CConnectionPool()
{
    Shutdown();
}

// Opens the first connection alone, because the server's own connection limit has to be read
// through it before the rest of the pool is sized. A failure to open any of the initial
// connections leaves through the constructor.
void CConnectionPool::Initialize()
{
    ConnectionPtr first = m_configuration->m_connectionCreator->CreateConnection();
    {
        std::lock_guard lock(m_mutex);
        PushFree(first);
        m_connectionCount = 1;
    }
    auto& strategy = *m_configuration->m_acquisitionStrategy;
    const std::int32_t serverLimit = m_configuration->m_poolMapper->GetMaxConnections(first);
    // The limit is only ever lowered here: with a configured maximum of 100 and a server limit of
    // 60 the pool stops at 60, while a server limit of 200 leaves 100 in place.
    if (serverLimit < strategy.GetMaximumPoolSize())
        strategy.SetMaximumPoolSize(serverLimit);
    {
        std::lock_guard lock(m_mutex);
        // Asks for the fill of an empty pool and starts counting at 1, since the first connection
        // is part of it. With a minimum of 5, four more are opened; with a minimum of 1, none.
        // Asking with the real count of 1 would add a growth step in the second case.
        const std::int32_t toCreate = strategy.GetNumberOfConnectionsToCreate(0);
        for (std::int32_t i = 1; i < toCreate; ++i)
        {
            PushFree(m_configuration->m_connectionCreator->CreateConnection());
            ++m_connectionCount;
        }
    }
    if (m_configuration->m_connectionCheckEnabled)
    {
        EnsureTimerThread();
        ArmJob(Job::ConnectionCheck, m_configuration->m_connectionCheckPeriod);
    }
    if (strategy.IsFloating())
    {
        EnsureTimerThread();
        ArmJob(Job::Eviction, m_configuration->m_evictionPeriod);
    }
}

// Can run more than once, and the destructor runs it again: an empty heap and a missing timer
// thread leave nothing to do. Connections still lent out are not touched. Each handle from Acquire
// shares ownership of the pool, so the destructor comes only after the last of them is gone.
void CConnectionPool::Shutdown()
{
    {
        std::lock_guard lock(m_mutex);
        DisconnectIdleLocked();
    }
    StopTimerThread();
}

// The caller holds the mutex. Only idle connections are closed and counted off, and one that fails
// to disconnect does not stop the others.
void CConnectionPool::DisconnectIdleLocked()
{
    while (!m_freeConnections.empty())
    {
        ConnectionPtr connection = PopFree();
        --m_connectionCount;
        try
        {
            connection->Disconnect();
        }
        catch (...)
        {
            // The session is dropped with the object either way.
        }
    }
    m_stateCondition.notify_all();
}

// --- QoS wiring ------------------------------------------------------------

std::shared_ptr<Common::IQosConnectionPoolInterceptor> CConnectionPool::GetQosInterceptor()
{
    return m_qosInterceptor;
}

void CConnectionPool::SetQosInterceptor(const std::shared_ptr<Common::IQosInterceptor>& interceptor)
{
    // An interceptor that is not a connection pool interceptor casts to null, which turns
    // interception off.
    m_qosInterceptor = std::dynamic_pointer_cast<Common::IQosConnectionPoolInterceptor>(interceptor);
}

void CConnectionPool::SetQosAdviceMethodIdentifier(
    const std::shared_ptr<Common::IQosAdviceMethodIdentifier>& identifier)
{
    m_qosAdviceMethodIdentifier = identifier;
}

std::shared_ptr<Common::IQosAdviceMethodIdentifier> CConnectionPool::GetQosAdviceMethodIdentifier()
{
    return m_qosAdviceMethodIdentifier;
}

// Set the interceptor first: without one the interval is only stored and no report job is armed.
// Calling this again arms the job with the new interval in place of the earlier timer.
void CConnectionPool::SetQosReportInterval(int seconds)
{
    m_qosReportInterval = seconds;
    if (!m_qosInterceptor)
        return;
    EnsureTimerThread();
    ArmJob(Job::Qos, seconds);
}

// --- acquisition -------------------------------------------------------------

std::shared_ptr<Brix::Common::Database::IConnectionSmartPtr> CConnectionPool::Acquire(
    int timeoutSeconds, const std::string& transactionName)
{
    // A copy, so that the same interceptor is told of the start and the outcome of this
    // acquisition even if another one is set meanwhile. The identifier, 0 when no source is set,
    // ties these calls together.
    const auto interceptor = m_qosInterceptor;
    std::uint64_t identifier = 0;
    if (interceptor)
    {
        if (m_qosAdviceMethodIdentifier)
            identifier = m_qosAdviceMethodIdentifier->GetNextIdentifier();
        interceptor->OnBeforeAcquire(identifier, transactionName);
    }
    ConnectionPtr connection;
    try
    {
        connection = AcquireInternal(timeoutSeconds);
        if (interceptor)
            interceptor->OnAcquired(identifier, connection, transactionName);
        LogTransactionId(transactionName, connection);
    }
    catch (const std::exception&)
    {
        if (interceptor)
            interceptor->OnAcquireFailed(identifier, transactionName);
        // A connection taken already goes back rather than being lost.
        if (connection)
            Release(connection);
        throw;
    }
    // Until the handle exists nobody would return the connection, so a failure to build it has to
    // do so here. shared_from_this also requires the pool itself to be owned by a shared pointer.
    try
    {
        return std::make_shared<CConnectionSmartPtr>(connection, shared_from_this());
    }
    catch (...)
    {
        Release(connection);
        throw;
    }
}

ConnectionPtr CConnectionPool::AcquireInternal(int timeoutSeconds)
{
    m_logger->debug("CConnectionPool::AcquireInternal: Looking for connection.");
    ConnectionPtr connection;
    // Waking up promises nothing: another thread may have taken the returned connection first, or
    // a slot may have become free instead of a connection. Each round therefore tries the idle
    // heap and then creation again before waiting.
    for (;;)
    {
        if (ConnectionPtr idle = TryGetFreeConnection())
        {
            // The connection is off the heap but still counted, so a failed replacement has to
            // count it off; the second argument asks for that.
            connection = RecycleConnection(idle, true);
            m_logger->debug("CConnectionPool::AcquireInternal: Retrieved connection from pool.");
            break;
        }
        if (ConnectionPtr created = TryCreateNewConnections())
        {
            connection = std::move(created);
            m_logger->debug("CConnectionPool::AcquireInternal: Created new connection.");
            break;
        }
        m_logger->debug("CConnectionPool::AcquireInternal: Waiting for free connection.");
        WaitForFreeConnection(timeoutSeconds);
    }
    connection->UpdateEvictionInfo();
    return connection;
}

ConnectionPtr CConnectionPool::TryGetFreeConnection()
{
    std::lock_guard lock(m_mutex);
    if (m_freeConnections.empty())
        return nullptr;
    return PopFree();
}

// Opens a batch and hands its first connection straight to the caller; only the others go into the
// heap. For a batch of 3, one is returned and two become idle.
ConnectionPtr CConnectionPool::TryCreateNewConnections()
{
    // Held while connecting, so that two threads cannot both see room for the same slot and push
    // the pool past its maximum. Other users of the pool's lock wait meanwhile.
    std::lock_guard lock(m_mutex);
    const std::int32_t count =
        m_configuration->m_acquisitionStrategy->GetNumberOfConnectionsToCreate(m_connectionCount);
    if (count <= 0)
        return nullptr;
    m_logger->debug("CConnectionPool::TryCreateNewConnections: Creating {} new connections", count);
    // A failure here goes to the caller with the count unchanged. A failure in the loop below is
    // only logged, because the caller's connection is already open.
    ConnectionPtr result = m_configuration->m_connectionCreator->CreateConnection();
    ++m_connectionCount;
    for (std::int32_t i = 1; i < count; ++i)
    {
        try
        {
            PushFree(m_configuration->m_connectionCreator->CreateConnection());
            ++m_connectionCount;
        }
        catch (const std::exception& e)
        {
            m_logger->error(
                "CConnectionPool::TryCreateNewConnections: Failed to create new connections. Exception: {}",
                e.what());
            break;
        }
    }
    m_stateCondition.notify_all();
    return result;
}

// Returns without a connection; the caller has to look again. Throws when the time runs out first.
void CConnectionPool::WaitForFreeConnection(int timeoutSeconds)
{
    std::unique_lock lock(m_mutex);
    // Looks again under the lock, since a connection may have come back after the caller found the
    // heap empty.
    if (!m_freeConnections.empty())
        return;
    const auto now = std::chrono::steady_clock::now();
    // A timeout of 0 or less gives a deadline that has already passed, so the call fails at once
    // instead of waiting forever. The steady clock keeps changes of the system time out of the
    // wait.
    const auto deadline = timeoutSeconds <= 0 ? now : now + std::chrono::seconds(timeoutSeconds);
    // Remembers the counter as it stands now. RecycleConnection raises it when a connection is
    // lost, which lets a waiter leave although the heap is still empty and open a connection in
    // the freed slot.
    const std::uint64_t wakeups = m_wakeups;
    ++m_waiting;
    m_stateCondition.notify_all();
    const bool woken = m_freeConnectionCondition.wait_until(
        lock, deadline, [&] { return !m_freeConnections.empty() || m_wakeups != wakeups; });
    --m_waiting;
    if (!woken)
        throw std::runtime_error("WaitForFreeConnection timeout!");
}

// Blocks until the counts satisfy the given condition, and returns false if the timeout passes
// first. The condition is evaluated with the mutex held, so it must not wait for a thread that
// needs the pool.
bool CConnectionPool::WaitForState(const std::function<bool(int connections, int waiting)>& reached,
                                   std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_stateCondition.wait_for(lock, timeout, [&] { return reached(m_connectionCount, m_waiting); });
}

// Returns the connection itself when it is healthy and not marked for replacement, otherwise a new
// one in its place. Pass true for `counted` when the connection is lost to the pool on failure,
// and false when the caller keeps the old one and puts it back.
ConnectionPtr CConnectionPool::RecycleConnection(const ConnectionPtr& connection, bool counted)
{
    const ConnectionState state = m_configuration->m_poolMapper->CheckConnection(connection);
    auto eviction = connection->GetEvictionInfo();
    if (state == ConnectionState::Ok && !eviction->recycleMandatory)
    {
        SetDatabaseRunning(true);
        return connection;
    }
    try
    {
        m_logger->debug(
            "CConnectionPool::RecycleConnection: recycling connection with OK state = {} with recycle "
            "mandatory = {}",
            Word(state == ConnectionState::Ok), Word(eviction->recycleMandatory));
        if (state == ConnectionState::ReadOnly)
            m_logger->error("Database connection is READ_ONLY -> opening new connection");
        if (eviction->recycleMandatory)
        {
            // Only a session that still answers is closed properly. A failure to close it does not
            // prevent the replacement.
            if (state == ConnectionState::Ok)
            {
                try
                {
                    connection->Disconnect();
                }
                catch (const std::exception& e)
                {
                    m_logger->debug("CConnectionPool::RecycleConnection: disconnect failed: {}", e.what());
                }
            }
            eviction->recycleMandatory = false;
        }
        ConnectionPtr replacement = m_configuration->m_connectionCreator->CreateConnection();
        auto replaced = replacement->GetEvictionInfo();
        // The replacement takes over the usage history, so replacing a connection during an idle
        // check does not alter its place in the heap or restart its idle time. The mark for
        // replacement has been cleared by now and is copied as false.
        replaced->lastUsed = eviction->lastUsed;
        replaced->useCount = eviction->useCount;
        replaced->recycleMandatory = eviction->recycleMandatory;
        SetDatabaseRunning(true);
        return replacement;
    }
    catch (const std::exception& e)
    {
        m_logger->error("Database connection down. Exception:{}", e.what());
        SetDatabaseRunning(false);
        // The slot becomes free, so one waiter is woken to try opening a connection. Raising the
        // counter is what lets it pass its wait condition, as no idle connection has been added.
        if (counted)
        {
            std::lock_guard lock(m_mutex);
            --m_connectionCount;
            ++m_wakeups;
            m_freeConnectionCondition.notify_one();
            m_stateCondition.notify_all();
        }
        throw;
    }
}

void CConnectionPool::SetDatabaseRunning(bool running)
{
    std::lock_guard lock(m_mutex);
    SetDatabaseRunningLocked(running);
}

// The caller holds the mutex. Only a change is reported: after a first failure has been reported,
// further failures stay silent until a success flips the state.
void CConnectionPool::SetDatabaseRunningLocked(bool running)
{
    if (running == m_databaseRunning)
        return;
    m_databaseRunning = running;
    if (!m_databaseModuleBridge)
        return;
    try
    {
        // Called with the mutex held, so the bridge must not wait here for another thread that
        // needs the pool.
        m_databaseModuleBridge->ReportDatabaseStatus(running);
    }
    catch (const std::exception& e)
    {
        // The pool's own work goes on; the module's report failed on its side.
        m_logger->error("CConnectionPool::SetDatabaseRunning: reporting the database status failed: {}",
                        e.what());
    }
}

void CConnectionPool::LogTransactionId(const std::string& transactionName, const ConnectionPtr& connection)
{
    // Spares the lookup of the transaction id when the line would not be written. An id of -1 is
    // not logged.
    if (!m_logger->should_log(spdlog::level::debug))
        return;
    const std::int64_t id = connection->GetTransactionId();
    if (id != -1)
        m_logger->debug(
            "CConnectionPool::LogTransactionId: Connection acquired with [transactionName={}], "
            "[transactionId={}].",
            transactionName, id);
}

// --- release -----------------------------------------------------------------

void CConnectionPool::Release(const ConnectionPtr& connection)
{
    // A failing interceptor must not keep the connection from returning to the pool, so its error
    // is only logged.
    try
    {
        m_logger->debug("CConnectionPool::Release");
        if (m_qosInterceptor)
            m_qosInterceptor->OnRelease(connection);
    }
    catch (const std::exception& e)
    {
        m_logger->error("CConnectionPool::Release: {}", e.what());
    }
    // The next holder gets the connection as a new one would be: nothing
    // open, auto-commit off, read committed, session settings at their
    // defaults.
    try
    {
        // Done before the connection enters the heap, while no other thread can get at it, and
        // without holding up the pool's lock.
        m_configuration->m_poolMapper->ResetSession(connection);
    }
    catch (const std::exception& e)
    {
        ReportFailedReset(connection, e.what());
    }
    {
        // Reached after a failed reset as well. The count stays as it is, because it includes lent
        // connections as well as idle ones.
        std::lock_guard lock(m_mutex);
        PushFree(connection);
    }
    m_freeConnectionCondition.notify_one();
}

void CConnectionPool::ReportFailedReset(const ConnectionPtr& connection, const char* error)
{
    // A failed roll-back marked the connection: it is replaced on its next use.
    if (connection->GetEvictionInfo()->recycleMandatory)
    {
        m_logger->debug("CConnectionPool::Release: rolling back failed, the connection will be replaced: {}",
                        error);
        return;
    }
    // The settings stay marked as changed, so the next return tries again;
    // replacing the connection would only repeat the failure on a new one.
    // The acquisition check still decides whether the connection is usable.
    auto* resource = dynamic_cast<Common::DAL::OdbcOtl::COtlConnectionResource*>(connection.get());
    // The first failure is a warning and sets the flag; while it is set, further failures are
    // logged at debug level only, so that a connection in constant use does not flood the log.
    // Connections of another type go straight to the debug line.
    if (resource != nullptr && !resource->GetSessionResetState().failureReported)
    {
        resource->GetSessionResetState().failureReported = true;
        m_logger->warn(
            "CConnectionPool::Release: resetting the session settings failed; the connection stays in the "
            "pool and the reset is tried again at its next return: {}",
            error);
        return;
    }
    m_logger->debug("CConnectionPool::Release: resetting the session settings failed again: {}", error);
}

// The caller holds the mutex. push_heap expects the new element at the end of an otherwise valid
// heap, hence the order of the two steps.
void CConnectionPool::PushFree(const ConnectionPtr& connection)
{
    m_freeConnections.push_back(connection);
    std::push_heap(m_freeConnections.begin(), m_freeConnections.end(), OlderThan);
}

// The caller holds the mutex and has made sure that the heap is not empty. pop_heap moves the top
// to the end, from where it is taken. The connection count is left to the caller.
ConnectionPtr CConnectionPool::PopFree()
{
    std::pop_heap(m_freeConnections.begin(), m_freeConnections.end(), OlderThan);
    ConnectionPtr top = std::move(m_freeConnections.back());
    m_freeConnections.pop_back();
    return top;
}

// Counts idle connections together with those lent out or being checked: 5 here with 2 idle means
// that 3 are in use or under check.
int CConnectionPool::GetConnectionCount() const
{
    std::lock_guard lock(m_mutex);
    return m_connectionCount;
}

int CConnectionPool::GetIdleConnectionCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_freeConnections.size());
}

// Replaces the time source that eviction measures idle time with. The timeouts of waiting callers
// and the job timers run on steady clocks and do not follow it.
void CConnectionPool::SetClock(Clock clock)
{
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
}

std::chrono::system_clock::time_point CConnectionPool::Now() const
{
    return m_clock();
}

// --- maintenance ---------------------------------------------------------------

void CConnectionPool::CheckIdleConnections()
{
    // All idle connections are taken out at once and checked without the lock, as a check may have
    // to reconnect. Acquisitions meanwhile find only what has already been put back, and open a
    // connection or wait.
    std::vector<ConnectionPtr> idle;
    {
        std::lock_guard lock(m_mutex);
        while (!m_freeConnections.empty())
            idle.push_back(PopFree());
    }
    for (ConnectionPtr& connection : idle)
    {
        // Stays the old connection if recycling throws. It then goes back into the heap and
        // remains counted, which is why RecycleConnection is called with false, and a later check
        // or acquisition tries again.
        ConnectionPtr kept = connection;
        try
        {
            kept = RecycleConnection(connection, false);
            SetDatabaseRunning(true);
        }
        catch (const std::exception&)
        {
            SetDatabaseRunning(false);
            if (m_qosInterceptor)
                m_qosInterceptor->OnRecycleFailure();
        }
        {
            std::lock_guard lock(m_mutex);
            PushFree(kept);
        }
        // Wakes one waiter per connection put back, without waiting for the rest of the round.
        m_freeConnectionCondition.notify_one();
    }
}

void CConnectionPool::EvictIdleConnections()
{
    const std::int32_t minimum = m_configuration->m_acquisitionStrategy->GetMinimumPoolSize();
    // Held for the whole pass, so no acquisition sees the heap while it is emptied and rebuilt.
    std::lock_guard lock(m_mutex);
    if (m_connectionCount <= minimum)
        return;
    std::vector<ConnectionPtr> idle;
    while (!m_freeConnections.empty())
        idle.push_back(PopFree());
    const auto now = std::chrono::time_point_cast<std::chrono::seconds>(m_clock());
    for (ConnectionPtr& connection : idle)
    {
        const auto lastUsed = connection->GetEvictionInfo()->lastUsed;
        const auto idleSeconds = std::chrono::duration_cast<std::chrono::seconds>(now - lastUsed).count();
        // The minimum is checked anew for each connection. With 6 connections, a minimum of 4 and
        // three idle beyond the limit, two are closed and the third goes back. With a limit of 300
        // seconds, 299 keeps a connection and 300 closes it.
        if (m_connectionCount > minimum && idleSeconds >= m_configuration->m_maxIdleTime)
        {
            --m_connectionCount;
            m_stateCondition.notify_all();
            try
            {
                connection->OnEvict();
                connection->Disconnect();
            }
            catch (const std::exception& e)
            {
                // Closed in any case: the session goes with the object.
                m_logger->error(
                    "CConnectionPool::EvictIdleConnections: closing an idle connection failed: {}", e.what());
            }
            continue;
        }
        PushFree(connection);
    }
}

void CConnectionPool::ReportQos()
{
    // Only this class offers the statistics; with another interceptor there is nothing to report.
    // The bridge is checked before the figures are taken, so none are taken without a receiver.
    auto interceptor = std::dynamic_pointer_cast<CQosConnectionPoolInterceptor>(m_qosInterceptor);
    if (!interceptor || !m_databaseModuleBridge)
        return;
    // A report that cannot be delivered loses this period's figures only:
    // the job stays armed and the next period is reported as usual.
    try
    {
        m_databaseModuleBridge->ReportQos(interceptor->TakeStatistics());
    }
    catch (const std::exception& e)
    {
        m_logger->error("ConnectionPool exception: {}", e.what());
    }
}

// Starts the thread on first need; later jobs share it. All jobs therefore run one after another
// and never at the same time.
void CConnectionPool::EnsureTimerThread()
{
    if (m_timers)
        return;
    auto timers = std::make_unique<Timers>();
    timers->work = std::make_unique<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(
        timers->ioContext.get_executor());
    Timers* raw = timers.get();
    // The thread works through the raw pointer because m_timers is set only afterwards. No job can
    // be queued before that, since ArmJob returns while m_timers is empty.
    timers->thread = std::thread(
        [this, raw]
        {
            for (;;)
            {
                try
                {
                    // An exception from a handler leaves run(), which may simply be called again;
                    // the loop keeps the thread alive for the other jobs. A normal return means
                    // that the context was stopped.
                    raw->ioContext.run();
                    return;
                }
                catch (const std::exception& e)
                {
                    m_logger->error("ConnectionPool exception: {}", e.what());
                }
            }
        });
    m_timers = std::move(timers);
}

void CConnectionPool::StopTimerThread()
{
    if (!m_timers)
        return;
    // The thread is joined before anything is released, because a job that is just finishing still
    // uses m_timers to arm itself again. The timers go before the context they belong to.
    m_timers->work.reset();
    m_timers->ioContext.stop();
    if (m_timers->thread.joinable())
        m_timers->thread.join();
    m_timers->connectionCheckTimer.reset();
    m_timers->evictionTimer.reset();
    m_timers->qosTimer.reset();
    m_timers.reset();
}

// Schedules one run of a job. The job arms itself again when it has finished, so the period counts
// from the end of one run to the start of the next, and a slow run never overlaps itself.
void CConnectionPool::ArmJob(Job job, int periodSeconds)
{
    if (!m_timers)
        return;
    Timers* timers = m_timers.get();
    // Timers are touched on the maintenance thread only.
    boost::asio::post(timers->ioContext,
                      [this, timers, job, periodSeconds]
                      {
                          auto timer = std::make_shared<boost::asio::steady_timer>(timers->ioContext);
                          const auto now = boost::asio::steady_timer::clock_type::now();
                          const auto limit = boost::asio::steady_timer::clock_type::time_point::max();
                          // A negative period counts as 0, and one that would run past the clock's
                          // last time point is cut to it, so the addition cannot overflow.
                          const auto period = std::chrono::seconds(std::max(periodSeconds, 0));
                          timer->expires_at(period >= limit - now ? limit : now + period);
                          switch (job)
                          {
                              case Job::ConnectionCheck:
                                  timers->connectionCheckTimer = timer;
                                  break;
                              case Job::Eviction:
                                  timers->evictionTimer = timer;
                                  break;
                              case Job::Qos:
                                  timers->qosTimer = timer;
                                  break;
                          }
                          // The handler must not keep its own timer alive, otherwise replacing the
                          // timer would not destroy it.
                          std::weak_ptr<boost::asio::steady_timer> weak = timer;
                          timer->async_wait(
                              [this, job, periodSeconds, weak](const boost::system::error_code& error)
                              {
                                  // An error means that the wait was cancelled. An expired pointer
                                  // means that the timer was replaced after its wait had ended but
                                  // before this handler ran; both end the old chain, leaving the
                                  // newer one to continue.
                                  if (error || weak.expired())
                                      return;
                                  switch (job)
                                  {
                                      case Job::ConnectionCheck:
                                          CheckIdleConnections();
                                          break;
                                      case Job::Eviction:
                                          EvictIdleConnections();
                                          break;
                                      case Job::Qos:
                                          ReportQos();
                                          break;
                                  }
                                  ArmJob(job, periodSeconds);
                              });
                      });
}

}  // namespace Brix::Database::Database
