#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/metrics/Registry.h"

namespace Brix::Common::Kernel
{
class IPrometheusMetricsResource;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The logs ETL's metrics in the server's registry: rows processed and the
/// processing time, per log type (label "log_type", the log type's name).
/// Without a registry nothing is recorded. Recording is lock-free apart from
/// the families' child lookup, so the endpoint can read meanwhile.
class CETLMetrics
{
public:
    /// Adds (or takes) the two families; throws the registry's error when a
    /// family of another kind or other labels holds one of the names.
    explicit CETLMetrics(std::shared_ptr<Brix::Common::Kernel::IPrometheusMetricsResource> resource);

    /// One processed log type: adds `rows` to its counter and observes
    /// `milliseconds`, both taken as unsigned 32-bit values.
    void Record(std::int32_t logType, std::uint64_t milliseconds, std::uint64_t rows);

    static constexpr const char* kCountName = "quor_etl_log_count";
    static constexpr const char* kDurationName = "quor_etl_log_duration_ms";
    /// The server's common duration bounds, in milliseconds; a last bucket
    /// takes everything above.
    static const std::vector<unsigned int>& DurationBuckets();

private:
    std::shared_ptr<prometheus::Registry> m_registry;
    prometheus::CustomFamily<prometheus::Counter<unsigned int>>* m_countFamily = nullptr;
    prometheus::CustomFamily<prometheus::Histogram<unsigned int>>* m_durationFamily = nullptr;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
