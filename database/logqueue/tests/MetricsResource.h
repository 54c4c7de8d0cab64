/*
 * Gives tests a metrics resource backed by its own registry, and a way to read the collected
 * numbers back as a plain map. The registry that GetRegistry hands out is the one to pass to
 * CollectedValues afterwards.
 */
#pragma once

#include <map>
#include <memory>
#include <string>

#include "kernel/interfaces/PrometheusMetrics.h"
#include "kernel/metrics/Registry.h"

namespace Brix::Testing
{

/// A metrics resource over a registry of its own.
class CTestMetricsResource : public Brix::Common::Kernel::IPrometheusMetricsResource
{
public:
    Brix::Common::Kernel::ResourceType GetResourceType() const override
    {
        return Brix::Common::Kernel::ResourceType::Metrics;
    }
    std::shared_ptr<prometheus::Registry> GetRegistry() const override { return registry; }

    std::shared_ptr<prometheus::Registry> registry = std::make_shared<prometheus::Registry>();
};

/// The value of every unlabelled member by family name.
inline std::map<std::string, double> CollectedValues(const prometheus::Registry& registry)
{
    std::map<std::string, double> values;
    for (const auto& family : registry.Collect())
    {
        // Members are filed under the family name alone, so the last member collected for a family
        // sets its value. A family without members gets no entry.
        for (const auto& metric : family.metrics)
            values[family.name] =
                family.kind == prometheus::MetricKind::Counter ? metric.counterValue : metric.gaugeValue;
    }
    return values;
}

}  // namespace Brix::Testing
