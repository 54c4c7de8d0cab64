#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace prometheus
{

/// The kind of a metric, its family and its collected record.
enum class MetricKind : std::int32_t
{
    Counter = 0,
    Gauge = 1,
    Summary = 2,
    Histogram = 3,
    Untyped = 4,
};

/// A label set: label name to value, iterated in byte order of the names.
using Labels = std::map<std::string, std::string>;

struct CollectedLabel
{
    std::string name;
    std::string value;
};

struct CollectedBucket
{
    std::uint64_t cumulativeCount = 0;
    double upperBound = 0.0;
};

/// One collected sample set; only the fields of the metric's kind are filled.
struct CollectedMetric
{
    std::vector<CollectedLabel> labels;
    double counterValue = 0.0;
    double gaugeValue = 0.0;
    std::uint64_t summarySampleCount = 0;
    double summarySampleSum = 0.0;
    std::vector<std::pair<double, double>> quantiles;
    std::uint64_t histogramSampleCount = 0;
    double histogramSampleSum = 0.0;
    std::vector<CollectedBucket> buckets;
    double untypedValue = 0.0;
    /// Milliseconds; 0 means none.
    std::int64_t timestampMs = 0;
};

struct CollectedFamily
{
    MetricKind kind = MetricKind::Untyped;
    std::string name;
    std::string help;
    std::vector<CollectedMetric> metrics;
};

/// Something whose current state can be collected into family records.
class Collectable
{
public:
    virtual ~Collectable() = default;
    virtual std::vector<CollectedFamily> Collect() const = 0;
};

/// Base of the metric objects (the children of a family).
class Metric
{
public:
    explicit Metric(MetricKind kind) : m_kind(kind) {}
    virtual ~Metric() = default;
    Metric(const Metric&) = delete;
    Metric& operator=(const Metric&) = delete;

    MetricKind GetKind() const { return m_kind; }
    /// The value fields of the metric's kind; no labels.
    virtual CollectedMetric Collect() const = 0;

private:
    MetricKind m_kind;
};

}  // namespace prometheus
