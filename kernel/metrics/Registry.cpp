/*
 * Resolves name clashes between families and gathers the records of all of them.
 */
#include "kernel/metrics/Registry.h"

#include <stdexcept>

namespace prometheus
{

// The kind is compared before the insert behaviour, so a kind conflict is reported as such in
// throw mode too. Every clash either merges or throws before Add can append, so a name occurs at
// most once in m_families.
Family* Registry::FindExisting(MetricKind kind, const std::string& name, const Labels& constantLabels) const
{
    bool otherLabels = false;
    for (const auto& family : m_families)
    {
        if (family->GetName() != name)
            continue;
        if (family->GetKind() != kind)
            throw std::invalid_argument("Family name already exists with different type");
        if (m_behavior == InsertBehavior::Throw)
            throw std::invalid_argument("Family name already exists");
        if (family->GetConstantLabels() == constantLabels)
            return family.get();
        otherLabels = true;
    }
    if (otherLabels)
        throw std::invalid_argument("Family name already exists with different labels");
    return nullptr;
}

std::vector<CollectedFamily> Registry::Collect() const
{
    // The registry lock is taken first and each family's own lock inside it; code that needs both
    // must keep this order to avoid a deadlock.
    std::lock_guard lock(m_mutex);
    std::vector<CollectedFamily> result;
    for (const auto& family : m_families)
    {
        for (auto& record : family->Collect())
            result.push_back(std::move(record));
    }
    return result;
}

}  // namespace prometheus
