#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/metrics/Metric.h"

namespace prometheus
{

/// The family base: a named set of metrics of one kind, one child per label
/// set. A child is identified by the hash of its label set alone. Children
/// are never removed, so a reference to one stays valid as long as the
/// family lives.
class Family : public Collectable
{
public:
    /// Throws std::invalid_argument "Invalid metric name" or "Invalid label
    /// name" for a name that the text form cannot carry.
    Family(MetricKind kind, std::string name, std::string help, Labels constantLabels);

    MetricKind GetKind() const { return m_kind; }
    const std::string& GetName() const { return m_name; }
    const Labels& GetConstantLabels() const { return m_constantLabels; }

    /// Nothing for a family without children; otherwise one record whose
    /// metrics carry the constant labels followed by their own.
    std::vector<CollectedFamily> Collect() const override;

    static bool IsValidMetricName(const std::string& name);
    static bool IsValidLabelName(const std::string& name);
    static std::uint64_t HashLabels(const Labels& labels);

protected:
    /// The child for `labels`, made by `make` when the family has none with
    /// that hash. Throws "Invalid label name" or "Label name already present
    /// in constant labels" only when a child is made.
    template <class T, class Make>
    T& FindOrAdd(const Labels& labels, Make make)
    {
        const std::uint64_t hash = HashLabels(labels);
        std::lock_guard lock(m_mutex);
        if (const auto found = m_children.find(hash); found != m_children.end())
            return static_cast<T&>(*found->second);
        CheckChildLabels(labels);
        std::unique_ptr<Metric> child = make();
        T& result = static_cast<T&>(*child);
        m_children.emplace(hash, std::move(child));
        m_labels.emplace(hash, labels);
        return result;
    }

private:
    void CheckChildLabels(const Labels& labels) const;

    MetricKind m_kind;
    std::string m_name;
    std::string m_help;
    Labels m_constantLabels;
    mutable std::mutex m_mutex;
    std::unordered_map<std::uint64_t, std::unique_ptr<Metric>> m_children;
    std::unordered_map<std::uint64_t, Labels> m_labels;
};

/// A family whose children are of class T.
template <class T>
class CustomFamily : public Family
{
public:
    using Family::Family;

    /// The child of that label set, made with value 0 on first use.
    T& Add(const Labels& labels)
    {
        return FindOrAdd<T>(labels, [] { return std::make_unique<T>(); });
    }

    /// For histograms: `bounds` are used only when the child is made.
    T& Add(const Labels& labels, const std::vector<unsigned int>& bounds)
    {
        return FindOrAdd<T>(labels, [&] { return std::make_unique<T>(bounds); });
    }
};

}  // namespace prometheus
