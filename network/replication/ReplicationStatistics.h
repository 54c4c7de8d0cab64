#pragma once

#include <boost/date_time/posix_time/ptime.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace spdlog
{
class logger;
}

namespace Products::Common::Brix::TraceLog
{
class IStatusLogger;
}

namespace Brix::Replication
{

/// The per-second history of the last hour behind the "Received logs" and
/// "Connections" status sections; each section is rewritten at most once per
/// 61 seconds, when something is counted. Safe on any thread.
class CReplicationStatistics
{
public:
    using Clock = std::function<boost::posix_time::ptime()>;
    using LogTypeCounts = std::map<std::int32_t, std::int32_t>;

    CReplicationStatistics(std::shared_ptr<Products::Common::Brix::TraceLog::IStatusLogger> status,
                           std::shared_ptr<spdlog::logger> logger, Clock clock = {});

    /// Adds the counts (none when empty) and refreshes "Received logs".
    void ProcessLogReceivedLogsStatistics(const LogTypeCounts* counts);
    /// Counts one connection and refreshes "Connections".
    void ProcessConnectionStatistics();

    /// The histogram of 360 ten-second groups, oldest first.
    static std::string Histogram(const std::map<std::int64_t, std::uint64_t>& groups, std::uint64_t max,
                                 const boost::posix_time::ptime& now);

private:
    boost::posix_time::ptime Now() const;

    std::shared_ptr<Products::Common::Brix::TraceLog::IStatusLogger> m_status;
    std::shared_ptr<spdlog::logger> m_logger;
    Clock m_clock;
    std::mutex m_logsMutex;
    std::map<boost::posix_time::ptime, std::map<std::int32_t, std::uint32_t>> m_logBuckets;
    boost::posix_time::ptime m_logsRefresh;
    std::mutex m_connectionsMutex;
    std::map<boost::posix_time::ptime, std::int64_t> m_connectionBuckets;
    boost::posix_time::ptime m_connectionsRefresh;
};

}  // namespace Brix::Replication
