/*
 * Counts observations per range and adds the ranges up into cumulative buckets at collection time.
 */
#include "kernel/metrics/Histogram.h"

#include <limits>

namespace prometheus
{

Histogram<unsigned int>::Histogram(std::vector<unsigned int> bounds)
    : Metric(MetricKind::Histogram), m_bounds(std::move(bounds)), m_buckets(m_bounds.size() + 1)
{
}

void Histogram<unsigned int>::Observe(unsigned int value)
{
    // A bound belongs to its own bucket: with bounds 10 and 20, the value 10 goes to index 0, 11
    // to index 1 and 21 to index 2, the extra one.
    std::size_t index = 0;
    while (index < m_bounds.size() && m_bounds[index] < value)
        ++index;
    m_sum.fetch_add(value);
    m_buckets[index].Increment(1);
}

CollectedMetric Histogram<unsigned int>::Collect() const
{
    CollectedMetric metric;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < m_buckets.size(); ++i)
    {
        total += m_buckets[i].Value();
        metric.buckets.push_back({total, i < m_bounds.size() ? static_cast<double>(m_bounds[i])
                                                             : std::numeric_limits<double>::infinity()});
    }
    // Taken from the buckets, so it equals the last cumulative count even while other threads
    // observe.
    metric.histogramSampleCount = total;
    metric.histogramSampleSum = static_cast<double>(m_sum.load());
    return metric;
}

}  // namespace prometheus
