#pragma once

#include <cstdint>
#include <memory>

#include "kernel/metrics/Registry.h"

namespace Brix::Common::Kernel
{
class IPrometheusMetricsResource;
}

namespace Brix::Replication
{

/// Why a publish request was not answered OK, as its counter label.
enum class ReplicationFailureReason : std::int32_t
{
    THROTTLED = 0,
    TIMEOUTED = 1,
    CANCELED = 2,
    INTERNAL_ERROR = 3,
};

/// The replication and ECS counters of the metrics endpoint. Without a
/// metrics resource every operation does nothing. Safe on any thread.
class CReplicationPrometheusMetrics
{
public:
    /// Throws the registry's error when a family of another kind holds a name.
    explicit CReplicationPrometheusMetrics(
        const std::shared_ptr<Brix::Common::Kernel::IPrometheusMetricsResource>& resource);

    void OnReplicationSucceeded(std::uint64_t milliseconds, std::uint64_t logs, std::uint64_t kilobytes);
    void OnReplicationFailed(ReplicationFailureReason reason);
    void OnEcsLogsReceived(std::uint64_t count, std::uint64_t bytes);
    void OnEcsTelemetryReceived(std::uint64_t count, std::uint64_t bytes);

    /// The counter_type label of a reason ("UNKNOWN" for other values).
    static const char* ReasonLabel(ReplicationFailureReason reason);

private:
    using Family = prometheus::CustomFamily<prometheus::Counter<std::uint64_t>>;
    static void Add(Family* family, std::uint64_t amount);

    std::shared_ptr<prometheus::Registry> m_registry;
    Family* m_duration = nullptr;
    Family* m_count = nullptr;
    Family* m_writtenLogs = nullptr;
    Family* m_writtenBytes = nullptr;
    Family* m_ecsCount = nullptr;
    Family* m_ecsBytes = nullptr;
    Family* m_telemetryCount = nullptr;
    Family* m_telemetryBytes = nullptr;
};

}  // namespace Brix::Replication
