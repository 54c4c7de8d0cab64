#pragma once

#include <atomic>
#include <type_traits>

#include "kernel/metrics/Metric.h"

namespace prometheus
{

/// A counter over an unsigned integer; additions wrap modulo its range.
/// Updates and reads are atomic and take no lock.
template <class T>
class Counter : public Metric
{
    static_assert(std::is_unsigned_v<T>, "counters hold unsigned integers");

public:
    Counter() : Metric(MetricKind::Counter) {}

    void Increment(T amount = 1) { m_value.fetch_add(amount); }
    T Value() const { return m_value.load(); }

    CollectedMetric Collect() const override
    {
        CollectedMetric metric;
        metric.counterValue = static_cast<double>(Value());
        return metric;
    }

private:
    std::atomic<T> m_value{0};
};

}  // namespace prometheus
