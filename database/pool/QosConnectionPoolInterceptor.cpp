/*
 * Keeps the books on pooled connections as one link in a chain of interceptors. Each event changes
 * the sets, maps and counters under m_mutex, copies m_next, and calls the next link only after the
 * lock is dropped. An acquisition is known by its id from OnBeforeAcquire until it succeeds or
 * fails, and from OnAcquired until OnRelease by the address of its connection. TakeStatistics
 * reads the figures and zeroes the counters, while acquisitions still waiting and connections
 * still held carry over into the next period.
 */
#include "database/pool/QosConnectionPoolInterceptor.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Database::Database
{

namespace
{

using Brix::Common::TraceLog::LoggerScope;
using Brix::Common::TraceLog::LoggersModuleState;

/// No line up to 10 s, debug to 20 s, info to 60 s, warning above.
void LogByDuration(std::uint32_t seconds, const std::string& text)
{
    // Callers pass whole seconds, so a hold of 10.9 s arrives as 10 and stays silent.
    if (seconds <= 10)
        return;
    auto logger = LoggersModuleState::GetLoggerForScope(LoggerScope::Database);
    if (seconds <= 20)
        logger->debug("{}", text);
    else if (seconds <= 60)
        logger->info("{}", text);
    else
        logger->warn("{}", text);
}

}  // namespace

CQosConnectionPoolInterceptor::CQosConnectionPoolInterceptor(CDatabaseModule* module)
    : m_module(module), m_clock([] { return std::chrono::system_clock::now(); })
{
}

CQosConnectionPoolInterceptor::Key CQosConnectionPoolInterceptor::Identity(
    const std::shared_ptr<Brix::Common::Database::IConnection>& connection)
{
    // The address names the connection without sharing its ownership, so no entry here keeps one
    // alive. A later object may get the same address, which is why OnRelease removes every entry
    // for the key.
    return static_cast<Key>(reinterpret_cast<std::uintptr_t>(connection.get()));
}

// Both callers hold m_mutex, so the clock function runs under that lock and must not call a method
// here that takes it.
std::int64_t CQosConnectionPoolInterceptor::ElapsedMicroseconds(
    std::chrono::system_clock::time_point start) const
{
    // A wall clock that stepped back counts as no time held.
    return std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::microseconds>(m_clock() - start).count());
}

void CQosConnectionPoolInterceptor::SetNextInterceptor(
    const std::shared_ptr<Brix::Database::Common::IQosInterceptor>& next)
{
    // A link of another kind casts to null, which ends the chain here just as passing null does.
    auto typed = std::dynamic_pointer_cast<Brix::Database::Common::IQosConnectionPoolInterceptor>(next);
    std::lock_guard lock(m_mutex);
    m_next = std::move(typed);
}

void CQosConnectionPoolInterceptor::OnBeforeAcquire(std::uint64_t acquisitionId, const std::string& name)
{
    std::shared_ptr<Brix::Database::Common::IQosConnectionPoolInterceptor> next;
    {
        std::lock_guard lock(m_mutex);
        m_waitingAcquisitions.insert(acquisitionId);
        // The copy keeps the next link alive if SetNextInterceptor replaces it meanwhile, and lets
        // the call below run without the lock.
        next = m_next;
    }
    if (next)
        next->OnBeforeAcquire(acquisitionId, name);
}

void CQosConnectionPoolInterceptor::OnAcquired(
    std::uint64_t acquisitionId, const std::shared_ptr<Brix::Common::Database::IConnection>& connection,
    const std::string& name)
{
    std::shared_ptr<Brix::Database::Common::IQosConnectionPoolInterceptor> next;
    {
        // The id leaves the waiting set and the connection enters the active set under one lock,
        // so TakeStatistics can't see the acquisition in both or in neither.
        std::lock_guard lock(m_mutex);
        const Key key = Identity(connection);
        m_waitingAcquisitions.erase(acquisitionId);
        m_activeConnections.insert(key);
        // Assignment replaces a name or start time still stored for this address, so the figures
        // follow the latest holder.
        m_connectionNames[key] = name;
        m_acquisitionStart[key] = m_clock();
        next = m_next;
    }
    if (next)
        next->OnAcquired(acquisitionId, connection, name);
}

void CQosConnectionPoolInterceptor::OnAcquireFailed(std::uint64_t acquisitionId, const std::string& name)
{
    std::shared_ptr<Brix::Database::Common::IQosConnectionPoolInterceptor> next;
    {
        std::lock_guard lock(m_mutex);
        // No reason is passed in, so each failed acquisition counts here, whatever made it fail.
        ++m_timeoutConnections;
        // A failed acquisition waits no longer: counting it as waiting would
        // grow the figure for ever.
        m_waitingAcquisitions.erase(acquisitionId);
        next = m_next;
    }
    if (next)
        next->OnAcquireFailed(acquisitionId, name);
}

void CQosConnectionPoolInterceptor::OnRelease(
    const std::shared_ptr<Brix::Common::Database::IConnection>& connection)
{
    std::shared_ptr<Brix::Database::Common::IQosConnectionPoolInterceptor> next;
    {
        std::lock_guard lock(m_mutex);
        const Key key = Identity(connection);
        m_activeConnections.erase(key);
        std::string name = "UNKNOWN_CONNECTION";
        if (auto found = m_connectionNames.find(key); found != m_connectionNames.end())
        {
            name = found->second;
            m_connectionNames.erase(found);
        }
        // A connection without a recorded start adds neither to the sum nor to the count, so it
        // can't pull the mean down.
        if (auto start = m_acquisitionStart.find(key); start != m_acquisitionStart.end())
        {
            const std::int64_t elapsed = ElapsedMicroseconds(start->second);
            ++m_durationCount;
            // The whole hold goes to the period in which it ends. One of 12,345,678 microseconds
            // adds 12345 ms here and gives 12 seconds below, which is logged at debug level.
            m_durationSumMs += static_cast<std::uint32_t>(elapsed / 1000);
            m_acquisitionStart.erase(start);
            const auto seconds = static_cast<std::uint32_t>(elapsed / 1000000);
            LogByDuration(seconds, "Connection " + name + " took more than expected. Duration: " +
                                       std::to_string(seconds) + " seconds.");
        }
        next = m_next;
    }
    if (next)
        next->OnRelease(connection);
}

void CQosConnectionPoolInterceptor::OnRecycleFailure()
{
    std::shared_ptr<Brix::Database::Common::IQosConnectionPoolInterceptor> next;
    {
        std::lock_guard lock(m_mutex);
        ++m_recycleFailure;
        next = m_next;
    }
    if (next)
        next->OnRecycleFailure();
}

Brix::Database::Common::QosStatistics CQosConnectionPoolInterceptor::TakeStatistics()
{
    std::lock_guard lock(m_mutex);
    Brix::Database::Common::QosStatistics statistics;
    statistics.ActiveConnections = static_cast<std::uint32_t>(m_activeConnections.size());
    statistics.TimeoutConnections = m_timeoutConnections;
    statistics.WaitingForAcquire = static_cast<std::uint32_t>(m_waitingAcquisitions.size());
    statistics.RecycleFailure = m_recycleFailure;
    // Whole milliseconds, rounded down: three holds of 1000 ms in total give 333. A period without
    // a release gives 0 instead of a division by zero.
    statistics.AverageConnectionDuration = m_durationCount != 0 ? m_durationSumMs / m_durationCount : 0;
    // Cleared under the same lock as the reads above, so no event is lost or counted twice between
    // two periods.
    m_timeoutConnections = 0;
    m_recycleFailure = 0;
    m_durationCount = 0;
    m_durationSumMs = 0;
    // Connections still out are logged again at each call, at a level that rises with their age:
    // 15 s is debug, 45 s info, 90 s a warning. They enter the mean only once released.
    for (const auto& [key, start] : m_acquisitionStart)
    {
        const auto seconds = static_cast<std::uint32_t>(ElapsedMicroseconds(start) / 1000000);
        if (seconds <= 10)
            continue;
        auto found = m_connectionNames.find(key);
        const std::string name = found != m_connectionNames.end() ? found->second : "UNKNOWN_CONNECTION";
        LogByDuration(seconds, "Connection is taking long time. Name: " + name +
                                   ". So far elapsed time in seconds is: " + std::to_string(seconds) +
                                   " seconds.");
    }
    return statistics;
}

std::uint64_t CQosAdviceMethodIdentifier::GetNextIdentifier()
{
    std::lock_guard lock(m_mutex);
    return ++m_counter;
}

}  // namespace Brix::Database::Database
