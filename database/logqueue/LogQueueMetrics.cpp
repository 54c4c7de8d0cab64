/*
 * Publishes the queue's counters and its lag gauge to a Prometheus registry. The constructor looks
 * up the families once, and both public methods pass their counter to Record, which updates it
 * together with the lag. Without a resource or registry the family pointers stay null and Record
 * does nothing.
 */
#include "database/logqueue/LogQueueMetrics.h"

#include "kernel/interfaces/PrometheusMetrics.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

CLogQueueMetrics::CLogQueueMetrics(
    const std::shared_ptr<Brix::Common::Kernel::IPrometheusMetricsResource>& resource)
{
    if (!resource)
        return;
    auto registry = resource->GetRegistry();
    if (!registry)
        return;
    // Shared ownership is kept because the family pointers below point into the registry.
    m_registry = std::move(registry);
    m_received = &m_registry->AddCounterFamily<unsigned int>(kReceivedName, "", {});
    m_persisted = &m_registry->AddCounterFamily<unsigned int>(kPersistedName, "", {});
    m_lag = &m_registry->AddGaugeFamily<unsigned int>(kLagName, "", {});
}

void CLogQueueMetrics::RecordReceived(std::int32_t records, std::int64_t pending)
{
    Record(m_received, records, pending);
}

void CLogQueueMetrics::RecordPersisted(std::int32_t persisted, std::int64_t pending)
{
    Record(m_persisted, persisted, pending);
}

void CLogQueueMetrics::Record(prometheus::CustomFamily<prometheus::Counter<unsigned int>>* counter,
                              std::int32_t amount, std::int64_t pending)
{
    if (counter != nullptr)
    {
        // The child without labels is requested even for an amount of 0, so the counter exists
        // before it first moves.
        auto& child = counter->Add({});
        // A negative amount lowers the counter modulo 2^32.
        if (amount != 0)
            child.Increment(static_cast<unsigned int>(amount));
    }
    if (m_lag != nullptr)
        m_lag->Add({}).Set(static_cast<unsigned int>(static_cast<std::uint64_t>(pending)));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
