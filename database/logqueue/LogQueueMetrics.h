#pragma once

#include <cstdint>
#include <memory>

#include "kernel/metrics/Registry.h"

namespace Brix::Common::Kernel
{
class IPrometheusMetricsResource;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// The log queue's metrics: records received, records persisted and the
/// pending count (lag). Empty, and every update a no-op, when the server
/// keeps no metrics. Updates run under the log mapper's lock.
class CLogQueueMetrics
{
public:
    /// Registers the three families in the resource's registry; throws the
    /// registry's error when a family of another kind or other labels holds
    /// one of the names.
    explicit CLogQueueMetrics(
        const std::shared_ptr<Brix::Common::Kernel::IPrometheusMetricsResource>& resource);

    void RecordReceived(std::int32_t records, std::int64_t pending);
    void RecordPersisted(std::int32_t persisted, std::int64_t pending);

    static constexpr const char* kReceivedName = "quor_log_queue_received_count";
    static constexpr const char* kPersistedName = "quor_log_queue_persisted_count";
    static constexpr const char* kLagName = "quor_log_queue_lag";

private:
    void Record(prometheus::CustomFamily<prometheus::Counter<unsigned int>>* counter, std::int32_t amount,
                std::int64_t pending);

    std::shared_ptr<prometheus::Registry> m_registry;
    prometheus::CustomFamily<prometheus::Counter<unsigned int>>* m_received = nullptr;
    prometheus::CustomFamily<prometheus::Counter<unsigned int>>* m_persisted = nullptr;
    prometheus::CustomFamily<prometheus::Gauge<unsigned int>>* m_lag = nullptr;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
