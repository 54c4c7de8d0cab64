#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/metrics/Counter.h"
#include "kernel/metrics/Family.h"
#include "kernel/metrics/Gauge.h"
#include "kernel/metrics/Histogram.h"

namespace prometheus
{

/// The server's metrics registry: metric families of every kind in the order
/// in which they were added, owned by the registry for its whole life.
/// Shared by every module that publishes metrics and by the metrics
/// endpoint; any thread may add families and collect.
class Registry : public Collectable
{
public:
    /// What adding a family under a name that is taken does: merge returns
    /// the existing family when kind and constant labels agree, throw always
    /// fails.
    enum class InsertBehavior : std::int32_t
    {
        Merge = 0,
        Throw = 1,
    };

    explicit Registry(InsertBehavior behavior = InsertBehavior::Merge) : m_behavior(behavior) {}
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    /// Each returns the family of that name, new or existing. Throws
    /// std::invalid_argument "Family name already exists with different
    /// type", "Family name already exists" (throw mode), "Family name already
    /// exists with different labels", "Invalid metric name" or "Invalid label
    /// name", and std::bad_cast for an existing family of the same kind over
    /// another value type.
    template <class T = unsigned int>
    CustomFamily<Counter<T>>& AddCounterFamily(const std::string& name, const std::string& help,
                                               const Labels& constantLabels)
    {
        return Add<Counter<T>>(MetricKind::Counter, name, help, constantLabels);
    }
    template <class T = unsigned int>
    CustomFamily<Gauge<T>>& AddGaugeFamily(const std::string& name, const std::string& help,
                                           const Labels& constantLabels)
    {
        return Add<Gauge<T>>(MetricKind::Gauge, name, help, constantLabels);
    }
    CustomFamily<Histogram<unsigned int>>& AddHistogramFamily(const std::string& name,
                                                              const std::string& help,
                                                              const Labels& constantLabels)
    {
        return Add<Histogram<unsigned int>>(MetricKind::Histogram, name, help, constantLabels);
    }

    /// Every family's records, in the order of addition; families without
    /// children give none.
    std::vector<CollectedFamily> Collect() const override;

private:
    template <class T>
    CustomFamily<T>& Add(MetricKind kind, const std::string& name, const std::string& help,
                         const Labels& constantLabels)
    {
        std::lock_guard lock(m_mutex);
        if (Family* existing = FindExisting(kind, name, constantLabels))
            return dynamic_cast<CustomFamily<T>&>(*existing);
        auto family = std::make_unique<CustomFamily<T>>(kind, name, help, constantLabels);
        auto& result = *family;
        m_families.push_back(std::move(family));
        return result;
    }

    /// Under the lock: the family to merge with, or null when a new one may
    /// be made; throws for the conflicts.
    Family* FindExisting(MetricKind kind, const std::string& name, const Labels& constantLabels) const;

    InsertBehavior m_behavior;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Family>> m_families;
};

}  // namespace prometheus
