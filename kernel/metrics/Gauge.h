#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

#include "kernel/metrics/Metric.h"

namespace prometheus
{

/// A gauge over an unsigned 32-bit integer or a double. A double is kept as
/// the bit pattern of one 64-bit word, so that it is set by one atomic
/// exchange. Updates and reads take no lock.
template <class T>
class Gauge;

template <>
class Gauge<unsigned int> : public Metric
{
public:
    Gauge() : Metric(MetricKind::Gauge) {}

    void Set(unsigned int value) { m_value.exchange(value); }
    unsigned int Value() const { return m_value.load(); }

    CollectedMetric Collect() const override
    {
        CollectedMetric metric;
        metric.gaugeValue = static_cast<double>(Value());
        return metric;
    }

private:
    std::atomic<unsigned int> m_value{0};
};

template <>
class Gauge<double> : public Metric
{
public:
    Gauge() : Metric(MetricKind::Gauge) {}

    void Set(double value) { m_bits.exchange(std::bit_cast<std::uint64_t>(value)); }
    double Value() const { return std::bit_cast<double>(m_bits.load()); }

    CollectedMetric Collect() const override
    {
        CollectedMetric metric;
        metric.gaugeValue = Value();
        return metric;
    }

private:
    std::atomic<std::uint64_t> m_bits{std::bit_cast<std::uint64_t>(0.0)};
};

}  // namespace prometheus
