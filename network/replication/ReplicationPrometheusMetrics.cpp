/*
 * Registers the counter families once, in the constructor, and keeps raw pointers to them; the
 * event methods then only add to those counters. Without a resource or a registry the pointers
 * stay null, and both Add and the direct uses of m_count test for that before touching a family.
 */
#include "network/replication/ReplicationPrometheusMetrics.h"

#include "kernel/interfaces/PrometheusMetrics.h"

namespace Brix::Replication
{

CReplicationPrometheusMetrics::CReplicationPrometheusMetrics(
    const std::shared_ptr<Brix::Common::Kernel::IPrometheusMetricsResource>& resource)
{
    if (!resource)
        return;
    // Held as a member because the family pointers below refer to objects that belong to the
    // registry.
    m_registry = resource->GetRegistry();
    if (!m_registry)
        return;
    const auto add = [this](const char* name)
    { return &m_registry->AddCounterFamily<std::uint64_t>(name, "", {}); };
    m_duration = add("quor_replication_durration_ms");
    m_count = add("quor_replication_count");
    m_writtenLogs = add("quor_replication_written_logs_count");
    m_writtenBytes = add("quor_replication_bytes_written_count");
    m_ecsCount = add("quor_ecs_indicator_received_count");
    m_ecsBytes = add("quor_ecs_indicator_received_bytes");
    m_telemetryCount = add("quor_ecs_telemetry_received_count");
    m_telemetryBytes = add("quor_ecs_telemetry_received_bytes");
    // Every outcome is listed from the start, at zero until it happens.
    m_count->Add({{"counter_type", "SUCCESS"}});
    // The cast of -1 matches no enumerator, so ReasonLabel gives "UNKNOWN" and that series is
    // listed too.
    for (const auto reason : {ReplicationFailureReason::THROTTLED, ReplicationFailureReason::TIMEOUTED,
                              ReplicationFailureReason::CANCELED, ReplicationFailureReason::INTERNAL_ERROR,
                              static_cast<ReplicationFailureReason>(-1)})
        m_count->Add({{"counter_type", ReasonLabel(reason)}});
}

const char* CReplicationPrometheusMetrics::ReasonLabel(ReplicationFailureReason reason)
{
    switch (reason)
    {
        case ReplicationFailureReason::THROTTLED:
            return "THROTTLED";
        case ReplicationFailureReason::TIMEOUTED:
            return "TIMEOUTED";
        case ReplicationFailureReason::CANCELED:
            return "CANCELED";
        case ReplicationFailureReason::INTERNAL_ERROR:
            return "INTERNAL_ERROR";
    }
    return "UNKNOWN";
}

// An amount of 0 returns before the family is asked for its unlabelled counter, so that series
// first appears with the first nonzero amount.
void CReplicationPrometheusMetrics::Add(Family* family, std::uint64_t amount)
{
    if (family != nullptr && amount != 0)
        family->Add({}).Increment(amount);
}

// Duration is a running sum, so a mean needs the SUCCESS count: requests of 120 ms and 80 ms leave
// 200 over 2, or 100 ms each.
void CReplicationPrometheusMetrics::OnReplicationSucceeded(std::uint64_t milliseconds, std::uint64_t logs,
                                                           std::uint64_t kilobytes)
{
    Add(m_duration, milliseconds);
    if (m_count != nullptr)
        m_count->Add({{"counter_type", "SUCCESS"}}).Increment(1);
    Add(m_writtenLogs, logs);
    Add(m_writtenBytes, kilobytes);
}

void CReplicationPrometheusMetrics::OnReplicationFailed(ReplicationFailureReason reason)
{
    if (m_count != nullptr)
        m_count->Add({{"counter_type", ReasonLabel(reason)}}).Increment(1);
}

void CReplicationPrometheusMetrics::OnEcsLogsReceived(std::uint64_t count, std::uint64_t bytes)
{
    Add(m_ecsCount, count);
    Add(m_ecsBytes, bytes);
}

void CReplicationPrometheusMetrics::OnEcsTelemetryReceived(std::uint64_t count, std::uint64_t bytes)
{
    Add(m_telemetryCount, count);
    Add(m_telemetryBytes, bytes);
}

}  // namespace Brix::Replication
