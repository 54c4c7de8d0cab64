/*
 * Keeps per-message statistics of the gRPC server over a sliding time window. Record applies each
 * event to the newest snapshot and to m_totals under m_mutex, and passes it on to the Prometheus
 * counters. FlushStatistics subtracts expired snapshots from the totals, writes the totals to the
 * status log, sends the newest snapshot as a quality event and opens the next one. The totals
 * therefore equal the sum of the snapshots still held, as long as both are changed together.
 */
#include "network/agentserver/ServerMonitor.h"

#include <sstream>

#include "database/logs/LogTypeColumns.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/logging/StatusLogger.h"
#include "kernel/interfaces/PrometheusMetrics.h"
#include "kernel/metrics/Registry.h"
#include "messages/logs/EventLogReceived.h"
#include "messages/logs/LogSymbols.h"
#include "network/agentserver/ModuleProxy.h"

namespace Brix::NetworkGrpc::ServerGrpcVanilla
{

namespace
{

namespace Qos = Brix::Common::Logs::LogTypeColumns::QOS_NETWORK_EVENT;

// The text comes first and the entry's title second; both are strings, so swapped arguments would
// still compile.
void AddStatusEntry(const std::string& text, const std::string& entry)
{
    Brix::Common::TraceLog::LoggersModuleState::GetStatusLogger()->AddStatusLog(text, entry);
}

// Uses units of 1024 * 1024 bytes and keeps the fraction: 1572864 bytes give 1.5.
double Megabytes(std::uint64_t bytes)
{
    return static_cast<double>(bytes) / 1024.0 / 1024.0;
}

}  // namespace

// A new field must be added both here and in Subtract, or the window totals drift away from the
// snapshots.
void MessageStatistics::Add(const MessageStatistics& other)
{
    successTime += other.successTime;
    successCount += other.successCount;
    failureTime += other.failureTime;
    failureCount += other.failureCount;
    rejectedCount += other.rejectedCount;
    bytesSent += other.bytesSent;
    bytesReceived += other.bytesReceived;
}

// Valid only for amounts that were added before, as with an expired snapshot whose events Record
// also put into the totals.
void MessageStatistics::Subtract(const MessageStatistics& other)
{
    successTime -= other.successTime;
    successCount -= other.successCount;
    failureTime -= other.failureTime;
    failureCount -= other.failureCount;
    rejectedCount -= other.rejectedCount;
    bytesSent -= other.bytesSent;
    bytesReceived -= other.bytesReceived;
}

CServerMonitorPrometheusMetrics::CServerMonitorPrometheusMetrics(
    const std::shared_ptr<Brix::Common::Kernel::IPrometheusMetricsResource>& metrics)
{
    if (metrics)
        m_registry = metrics->GetRegistry();
    // Without a resource or a registry no family is created; Increment skips a null family, so
    // callers need no check of their own.
    if (!m_registry)
        return;
    // The families belong to the registry and only their addresses are stored, so m_registry has
    // to be held as long as they are used.
    const auto add = [this](const char* name)
    { return &m_registry->AddCounterFamily<unsigned long>(name, "", {}); };
    // These strings are the exported metric names, and whatever reads the metrics depends on their
    // exact spelling.
    m_bytesReceived = add("quor_monitor_grpc_bytes_recieved");
    m_bytesSent = add("quor_monitor_grpc_bytes_sent");
    m_succeeded = add("quor_monitor_grpc_request_succeeded_count");
    m_failed = add("quor_monitor_grpc_request_failed_count");
    m_rejected = add("quor_monitor_grpc_request_rejected_count");
    m_requests = add("quor_monitor_grpc_request_count");
    m_responses = add("quor_monitor_grpc_response_count");
}

void CServerMonitorPrometheusMetrics::Increment(CounterFamily* family, const prometheus::Labels& labels,
                                                std::uint64_t amount)
{
    if (family == nullptr)
        return;
    // The counter is fetched even for 0, so the family is exposed from its
    // first event on.
    auto& counter = family->Add(labels);
    if (amount != 0)
        counter.Increment(amount);
}

void CServerMonitorPrometheusMetrics::OnDataReceived(std::uint64_t bytes)
{
    Increment(m_bytesReceived, {}, bytes);
}

void CServerMonitorPrometheusMetrics::OnDataSent(std::uint64_t bytes)
{
    Increment(m_bytesSent, {}, bytes);
}

void CServerMonitorPrometheusMetrics::OnRequestSucceeded(const std::string& name)
{
    // Successes are split by message name through a label, whereas failures and rejections each go
    // to one counter without labels.
    Increment(m_succeeded, {{"name", name}}, 1);
}

void CServerMonitorPrometheusMetrics::OnRequestFailed()
{
    Increment(m_failed, {}, 1);
}

void CServerMonitorPrometheusMetrics::OnRequestRejected()
{
    Increment(m_rejected, {}, 1);
}

void CServerMonitorPrometheusMetrics::ReportRequestCounts(std::uint64_t requests, std::uint64_t responses)
{
    // The arguments are running totals but a counter takes increases, so the last totals are
    // remembered: 10 and then 25 requests add 10 and then 15. The totals must not go down between
    // calls, as the unsigned difference would wrap.
    const auto oldRequests = m_lastRequests;
    const auto oldResponses = m_lastResponses;
    m_lastRequests = requests;
    m_lastResponses = responses;
    Increment(m_requests, {}, requests - oldRequests);
    Increment(m_responses, {}, responses - oldResponses);
}

CServerMonitor::CServerMonitor(std::string instanceId, std::int64_t windowMinutes,
                               std::shared_ptr<Brix::Common::Kernel::IPrometheusMetricsResource> metrics,
                               Clock clock)
    : m_instanceId(std::move(instanceId)),
      m_windowMinutes(windowMinutes),
      m_clock(std::move(clock)),
      m_metrics(metrics)
{
}

// Applies the same change twice, to the newest snapshot and to the totals, so that subtracting the
// snapshot later cancels out exactly. The metric runs under the lock too and must not call back
// into a method that takes m_mutex.
template <class Change, class Metric>
void CServerMonitor::Record(const std::string& name, Change change, Metric metric)
{
    std::lock_guard lock(m_mutex);
    // Before the first flush no snapshot exists yet, so the first event opens one.
    if (m_snapshots.empty())
        m_snapshots.push_back({m_clock(), {}});
    change(m_snapshots.back().records[name]);
    change(m_totals[name]);
    metric();
}

void CServerMonitor::OnRequestSucceeded(const std::string& name, std::uint64_t milliseconds)
{
    Record(
        name,
        [milliseconds](MessageStatistics& statistics)
        {
            // Times are summed here and turned into an average only in ReportText.
            statistics.successTime += milliseconds;
            ++statistics.successCount;
        },
        [&] { m_metrics.OnRequestSucceeded(name); });
}

void CServerMonitor::OnRequestFailed(const std::string& name, std::uint64_t milliseconds)
{
    Record(
        name,
        [milliseconds](MessageStatistics& statistics)
        {
            statistics.failureTime += milliseconds;
            ++statistics.failureCount;
        },
        [&] { m_metrics.OnRequestFailed(); });
}

void CServerMonitor::OnRequestRejected(const std::string& name)
{
    Record(
        name, [](MessageStatistics& statistics) { ++statistics.rejectedCount; },
        [&] { m_metrics.OnRequestRejected(); });
}

void CServerMonitor::OnDataReceived(const std::string& name, std::uint64_t bytes)
{
    Record(
        name, [bytes](MessageStatistics& statistics) { statistics.bytesReceived += bytes; },
        [&] { m_metrics.OnDataReceived(bytes); });
}

void CServerMonitor::OnDataSent(const std::string& name, std::uint64_t bytes)
{
    Record(
        name, [bytes](MessageStatistics& statistics) { statistics.bytesSent += bytes; },
        [&] { m_metrics.OnDataSent(bytes); });
}

void CServerMonitor::ReportRequestCounts(std::uint64_t requests, std::uint64_t responses)
{
    m_metrics.ReportRequestCounts(requests, responses);
}

void CServerMonitor::LogRequestMapSize(std::uint64_t size)
{
    AddStatusEntry(std::to_string(size), "Grpc server request map size");
}

StatisticsMap CServerMonitor::GetTotals() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy made under the lock, so the caller can read it while events keep arriving.
    return m_totals;
}

std::string CServerMonitor::ReportText(const StatisticsMap& totals) const
{
    std::ostringstream text;
    text << "Grpc server statistics per " << m_windowMinutes << " minute(s): ";
    for (const auto& [name, statistics] : totals)
    {
        text << "\nMessage " << name << ": Success count: " << statistics.successCount;
        // The checks keep the averages from dividing by zero: 300 ms over 4 successes print 75ms,
        // while with none the average is left out. Names whose events have all expired stay in the
        // totals and are still listed, with a success count of 0.
        if (statistics.successCount != 0)
            text << " | Success average time: "
                 << static_cast<double>(statistics.successTime) / static_cast<double>(statistics.successCount)
                 << "ms";
        if (statistics.failureCount != 0)
            text << " | Failed count: " << statistics.failureCount << " | Failed average time: "
                 << static_cast<double>(statistics.failureTime) / static_cast<double>(statistics.failureCount)
                 << "ms";
        if (statistics.rejectedCount != 0)
            text << " | Rejected count: " << statistics.rejectedCount;
        text << " | Data sent (MB): " << Megabytes(statistics.bytesSent)
             << " | Data received (MB): " << Megabytes(statistics.bytesReceived);
    }
    return text.str();
}

void CServerMonitor::FlushStatistics(IModuleProxy& proxy, std::uint64_t requestMapSize)
{
    // Both maps are copied under the lock and used after it, so formatting and sending do not hold
    // up the recording of events.
    StatisticsMap report;
    StatisticsMap period;
    {
        std::lock_guard lock(m_mutex);
        const auto window = std::chrono::minutes(m_windowMinutes);
        // Snapshots are in order of creation, so checking the front is enough. With a window of
        // 120 minutes, one that is 121 minutes old is subtracted and dropped, while one of exactly
        // 120 stays.
        while (!m_snapshots.empty() && m_clock() - m_snapshots.front().created > window)
        {
            for (const auto& [name, statistics] : m_snapshots.front().records)
                m_totals[name].Subtract(statistics);
            m_snapshots.pop_front();
        }
        report = m_totals;
        // The newest snapshot holds what was recorded since the last flush, so it must be read
        // before the empty one is added. With no snapshot the period stays empty and the event
        // carries zeros.
        if (!m_snapshots.empty())
            period = m_snapshots.back().records;
        m_snapshots.push_back({m_clock(), {}});
    }
    // The status entry is written before the event, so it survives a failed send. The period is
    // already closed by then: its counts remain in the window totals but go into no later event.
    AddStatusEntry(ReportText(report), "Grpc server statistics");
    SendQosEvent(proxy, period, requestMapSize);
}

void CServerMonitor::SendQosEvent(IModuleProxy& proxy, const StatisticsMap& period,
                                  std::uint64_t requestMapSize)
{
    // The event has no split by message name, so the period's records are added up into one.
    MessageStatistics sum;
    for (const auto& [name, statistics] : period)
        sum.Add(statistics);
    auto event = std::make_shared<Brix::Common::Message::Logs::CEventLogReceived>(Qos::MessageType);
    auto symbols = event->GetSymbolContainer();
    symbols->SetInt64(Qos::Severity, 1);
    symbols->SetUuid(Qos::SourceUuid, m_instanceId);
    symbols->AddCurrentTime(Qos::Occurred);
    // The number given here is that of requests still waiting for a response, as passed in by the
    // caller.
    symbols->SetInt64(Qos::SimultaneousConnectionsCount, static_cast<std::int64_t>(requestMapSize));
    // The cast cuts off the fraction: 1.9 MB are sent as 1, and a period below 1 MB as 0.
    symbols->SetInt64(Qos::MegaBytesSent, static_cast<std::int64_t>(Megabytes(sum.bytesSent)));
    symbols->SetInt64(Qos::MegaBytesReceived, static_cast<std::int64_t>(Megabytes(sum.bytesReceived)));
    symbols->SetInt64(Qos::OSLevelRejectedConnectionsCount, static_cast<std::int64_t>(sum.rejectedCount));
    symbols->SetResourceId(Qos::Product,
                           static_cast<std::int64_t>(Brix::Common::Logs::Symbols::ProductCode::Server));
    // Set once all symbols are filled in and before the event is handed over.
    event->SetReadOnly();
    proxy.SendMessage(event);
}

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla
