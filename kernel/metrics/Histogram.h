#pragma once

#include <deque>
#include <vector>

#include "kernel/metrics/Counter.h"
#include "kernel/metrics/Gauge.h"

namespace prometheus
{

template <class T>
class Histogram;

/// A histogram of unsigned 32-bit observations over fixed upper bounds
/// (ascending, taken as given), with one more bucket for everything above
/// the last bound. The sum and every bucket are updated atomically but
/// independently, so a collection may see one without the other.
template <>
class Histogram<unsigned int> : public Metric
{
public:
    explicit Histogram(std::vector<unsigned int> bounds);

    void Observe(unsigned int value);
    CollectedMetric Collect() const override;

private:
    std::vector<unsigned int> m_bounds;
    // Atomics cannot move, so the counters live in a container that never
    // relocates its elements.
    std::deque<Counter<unsigned int>> m_buckets;
    std::atomic<unsigned int> m_sum{0};
};

}  // namespace prometheus
