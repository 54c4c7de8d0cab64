/*
 * Keeps a family's children under the hash of their label set and turns them into collected
 * records. The constructor checks the family's own names; FindOrAdd hashes a child's labels, looks
 * the child up under m_mutex and calls CheckChildLabels just for a new one. Collect takes the same
 * mutex and joins the two maps, children and labels, through the shared hash.
 */
#include "kernel/metrics/Family.h"

#include <functional>
#include <stdexcept>

namespace prometheus
{

namespace
{

// Compares plain ASCII ranges, so the locale has no say and the bytes of non-ASCII UTF-8 text are
// refused. A lone "_" passes, while "__x" does not.
bool IsValidName(const std::string& name, bool allowColon)
{
    if (name.empty() || (name[0] >= '0' && name[0] <= '9') || name.compare(0, 2, "__") == 0)
        return false;
    for (const char c : name)
    {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '_' && !(allowColon && c == ':'))
            return false;
    }
    return true;
}

std::uint64_t Combine(std::uint64_t seed, const std::string& text)
{
    return seed ^ (static_cast<std::uint64_t>(std::hash<std::string>{}(text)) + 0x9e3779b9ULL + (seed << 6) +
                   (seed >> 2));
}

}  // namespace

Family::Family(MetricKind kind, std::string name, std::string help, Labels constantLabels)
    : m_kind(kind),
      m_name(std::move(name)),
      m_help(std::move(help)),
      m_constantLabels(std::move(constantLabels))
{
    // Tests the member, since the parameter has been moved from by now.
    if (!IsValidMetricName(m_name))
        throw std::invalid_argument("Invalid metric name");
    for (const auto& [labelName, value] : m_constantLabels)
    {
        if (!IsValidLabelName(labelName))
            throw std::invalid_argument("Invalid label name");
    }
}

bool Family::IsValidMetricName(const std::string& name)
{
    return IsValidName(name, true);
}

bool Family::IsValidLabelName(const std::string& name)
{
    return IsValidName(name, false);
}

std::uint64_t Family::HashLabels(const Labels& labels)
{
    // The map iterates in name order, so equal sets give equal hashes whatever order they were
    // filled in; the empty set gives 0.
    std::uint64_t seed = 0;
    for (const auto& [name, value] : labels)
    {
        seed = Combine(seed, name);
        seed = Combine(seed, value);
    }
    return seed;
}

// FindOrAdd calls this before it makes the child, so a throw leaves the family unchanged.
void Family::CheckChildLabels(const Labels& labels) const
{
    for (const auto& [name, value] : labels)
    {
        if (!IsValidLabelName(name))
            throw std::invalid_argument("Invalid label name");
        if (m_constantLabels.count(name) != 0)
            throw std::invalid_argument("Label name already present in constant labels");
    }
}

std::vector<CollectedFamily> Family::Collect() const
{
    std::lock_guard lock(m_mutex);
    if (m_children.empty())
        return {};
    CollectedFamily family{m_kind, m_name, m_help, {}};
    for (const auto& [hash, child] : m_children)
    {
        CollectedMetric metric = child->Collect();
        for (const auto& [name, value] : m_constantLabels)
            metric.labels.push_back({name, value});
        // at() relies on FindOrAdd filling both maps under one lock.
        for (const auto& [name, value] : m_labels.at(hash))
            metric.labels.push_back({name, value});
        family.metrics.push_back(std::move(metric));
    }
    return {std::move(family)};
}

}  // namespace prometheus
