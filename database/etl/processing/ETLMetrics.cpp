/*
 * Records per log type how many rows the ETL handled and how long it took, as Prometheus metrics.
 * The constructor takes the registry from the resource and keeps pointers to its two families;
 * Record works through these pointers and does nothing while they are null.
 */
#include "database/etl/processing/ETLMetrics.h"

#include "database/logs/LogTypeRegistry.h"
#include "kernel/interfaces/PrometheusMetrics.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CETLMetrics::CETLMetrics(std::shared_ptr<Brix::Common::Kernel::IPrometheusMetricsResource> resource)
{
    if (resource)
        m_registry = resource->GetRegistry();
    if (!m_registry)
        return;
    m_countFamily = &m_registry->AddCounterFamily<unsigned int>(kCountName, "", {});
    m_durationFamily = &m_registry->AddHistogramFamily(kDurationName, "", {});
}

const std::vector<unsigned int>& CETLMetrics::DurationBuckets()
{
    static const std::vector<unsigned int> bounds{250, 500, 1000, 2000, 5000, 10000};
    return bounds;
}

void CETLMetrics::Record(std::int32_t logType, std::uint64_t milliseconds, std::uint64_t rows)
{
    if (m_countFamily == nullptr || m_durationFamily == nullptr)
        return;
    const prometheus::Labels labels{{"log_type", Brix::Common::Logs::GetLogTypeName(logType)}};
    // Add runs before the zero check, so a log type without rows still shows a counter at 0.
    auto& counter = m_countFamily->Add(labels);
    if (rows != 0)
        counter.Increment(static_cast<unsigned int>(rows));
    m_durationFamily->Add(labels, DurationBuckets()).Observe(static_cast<unsigned int>(milliseconds));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
