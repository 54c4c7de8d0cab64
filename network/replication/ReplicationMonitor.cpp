/*
 * Counts the outcomes of log replications and writes them as one text to the status log. The three
 * event methods add to shared counters under m_mutex, and WriteStatistics reports and clears them,
 * so each text covers the time since the previous one.
 */
#include "network/replication/ReplicationMonitor.h"

#include <string>

#include "infrastructure/logging/StatusLogger.h"

namespace Brix::Replication
{

CReplicationMonitor::CReplicationMonitor(
    std::shared_ptr<Products::Common::Brix::TraceLog::IStatusLogger> status)
    : m_status(std::move(status))
{
}

void CReplicationMonitor::OnReplicationSucceeded(std::uint64_t milliseconds, std::uint64_t logs,
                                                 std::uint64_t kilobytes)
{
    std::lock_guard lock(m_mutex);
    ++m_successful;
    m_totalTime += milliseconds;
    m_logs += logs;
    m_kilobytes += kilobytes;
}

void CReplicationMonitor::OnReplicationThrottled()
{
    std::lock_guard lock(m_mutex);
    ++m_throttled;
}

void CReplicationMonitor::OnReplicationFailed()
{
    std::lock_guard lock(m_mutex);
    ++m_failed;
}

void CReplicationMonitor::WriteStatistics()
{
    std::lock_guard lock(m_mutex);
    std::string text = "Logs Replication statistics per minute \nNumber of throttled logs replications: " +
                       std::to_string(m_throttled) +
                       "\nNumber of succesful logs replications: " + std::to_string(m_successful) +
                       "\nNumber of failed log replications: " + std::to_string(m_failed);
    // Log count, size and time grow only with successful replications, so without one there is
    // nothing to show, and the average would divide by zero.
    if (m_successful != 0)
        text += "\nLogs count written in last minute: " + std::to_string(m_logs) +
                "\nLogs size written in last minute: " + std::to_string(m_kilobytes) +
                " KB \nAverage logs replication time: " + std::to_string(m_totalTime / m_successful) + " ms ";
    if (m_status)
        m_status->AddStatusLog(text, "Replication Statistics");
    // Still under the lock, so no event falls between report and reset. The counters are cleared
    // even without a status logger.
    m_successful = m_throttled = m_failed = m_logs = m_kilobytes = m_totalTime = 0;
}

}  // namespace Brix::Replication
