#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace Products::Common::Brix::TraceLog
{
class IStatusLogger;
}

namespace Brix::Replication
{

/// Counts answered, throttled and failed publish requests between two
/// writes of the "Replication Statistics" status section. Safe on any thread.
class CReplicationMonitor
{
public:
    explicit CReplicationMonitor(std::shared_ptr<Products::Common::Brix::TraceLog::IStatusLogger> status);

    void OnReplicationSucceeded(std::uint64_t milliseconds, std::uint64_t logs, std::uint64_t kilobytes);
    void OnReplicationThrottled();
    void OnReplicationFailed();
    /// Writes the section and sets every counter back to zero.
    void WriteStatistics();

private:
    std::shared_ptr<Products::Common::Brix::TraceLog::IStatusLogger> m_status;
    std::mutex m_mutex;
    std::uint64_t m_successful = 0;
    std::uint64_t m_throttled = 0;
    std::uint64_t m_failed = 0;
    std::uint64_t m_logs = 0;
    std::uint64_t m_kilobytes = 0;
    std::uint64_t m_totalTime = 0;
};

}  // namespace Brix::Replication
