#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "kernel/metrics/Counter.h"
#include "kernel/metrics/Family.h"

namespace Brix::Common::Kernel
{
class IPrometheusMetricsResource;
}
namespace prometheus
{
class Registry;
}

namespace Brix::NetworkGrpc::ServerGrpcVanilla
{

class IModuleProxy;

/// The counts of one message name; additions wrap modulo 2^64.
struct MessageStatistics
{
    std::uint64_t successTime = 0;
    std::uint64_t successCount = 0;
    std::uint64_t failureTime = 0;
    std::uint64_t failureCount = 0;
    std::uint64_t rejectedCount = 0;
    std::uint64_t bytesSent = 0;
    std::uint64_t bytesReceived = 0;

    void Add(const MessageStatistics& other);
    void Subtract(const MessageStatistics& other);
};

using StatisticsMap = std::unordered_map<std::string, MessageStatistics>;

/// The metric counters that mirror the monitor's events, in the shared
/// registry of the metrics resource; without a registry nothing is counted.
class CServerMonitorPrometheusMetrics
{
public:
    explicit CServerMonitorPrometheusMetrics(
        const std::shared_ptr<Brix::Common::Kernel::IPrometheusMetricsResource>& metrics);

    void OnDataReceived(std::uint64_t bytes);
    void OnDataSent(std::uint64_t bytes);
    void OnRequestSucceeded(const std::string& name);
    void OnRequestFailed();
    void OnRequestRejected();
    /// Adds the growth of the two totals since the last report. Only from
    /// one thread (the module's tick).
    void ReportRequestCounts(std::uint64_t requests, std::uint64_t responses);

private:
    using CounterFamily = prometheus::CustomFamily<prometheus::Counter<unsigned long>>;
    static void Increment(CounterFamily* family, const prometheus::Labels& labels, std::uint64_t amount);

    std::shared_ptr<prometheus::Registry> m_registry;
    CounterFamily* m_bytesReceived = nullptr;
    CounterFamily* m_bytesSent = nullptr;
    CounterFamily* m_succeeded = nullptr;
    CounterFamily* m_failed = nullptr;
    CounterFamily* m_rejected = nullptr;
    CounterFamily* m_requests = nullptr;
    CounterFamily* m_responses = nullptr;
    std::uint64_t m_lastRequests = 0;
    std::uint64_t m_lastResponses = 0;
};

/// The agent endpoint's call statistics per message name over a sliding
/// window of one snapshot per tick. Each tick writes the window to the
/// status log ("Grpc server statistics") and sends one network quality
/// event for the period that ended. Record operations may come from any
/// thread; the tick's operations from one.
class CServerMonitor
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    CServerMonitor(std::string instanceId, std::int64_t windowMinutes,
                   std::shared_ptr<Brix::Common::Kernel::IPrometheusMetricsResource> metrics,
                   Clock clock = &std::chrono::steady_clock::now);

    void OnRequestSucceeded(const std::string& name, std::uint64_t milliseconds);
    void OnRequestFailed(const std::string& name, std::uint64_t milliseconds);
    void OnRequestRejected(const std::string& name);
    void OnDataReceived(const std::string& name, std::uint64_t bytes);
    void OnDataSent(const std::string& name, std::uint64_t bytes);
    /// The lister's running totals of registered requests and delivered
    /// responses.
    void ReportRequestCounts(std::uint64_t requests, std::uint64_t responses);
    /// Stores the number of pending bus requests ("Grpc server request map
    /// size").
    void LogRequestMapSize(std::uint64_t size);
    /// The tick: expires old snapshots, starts a new one, writes the report
    /// and posts the quality event of the period through the proxy. The
    /// status logger's errors and a posting failure are thrown.
    void FlushStatistics(IModuleProxy& proxy, std::uint64_t requestMapSize);

    /// The report text of the given window totals.
    std::string ReportText(const StatisticsMap& totals) const;
    /// A copy of the window totals.
    StatisticsMap GetTotals() const;

private:
    struct Snapshot
    {
        std::chrono::steady_clock::time_point created;
        StatisticsMap records;
    };

    /// Under the lock: applies `change` to the newest snapshot's record and
    /// to the window total of `name`, then updates the metric.
    template <class Change, class Metric>
    void Record(const std::string& name, Change change, Metric metric);
    void SendQosEvent(IModuleProxy& proxy, const StatisticsMap& period, std::uint64_t requestMapSize);

    const std::string m_instanceId;
    const std::int64_t m_windowMinutes;
    Clock m_clock;
    mutable std::mutex m_mutex;
    std::list<Snapshot> m_snapshots;
    StatisticsMap m_totals;
    CServerMonitorPrometheusMetrics m_metrics;
};

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla
