#pragma once

// Definition of the modifier's MatchChildGroupsByName; included by
// UniqueModifier.h.

#include <set>

#include "database/dal/UuidText.h"
#include "database/hierarchy/RecordCopies.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

template <class TItem>
void CHierarchyMap::CUniqueModifier::MatchChildGroupsByName(
    const std::map<std::string, std::shared_ptr<TItem>>& wanted, const Uuid& parent,
    std::vector<std::pair<std::shared_ptr<TItem>, std::shared_ptr<CGroup>>>& matches,
    std::vector<std::shared_ptr<CGroup>>& toCreate, std::vector<std::shared_ptr<CGroup>>& toRemove) const
{
    // The two predefined groups stay whatever the wanted names are.
    static const Uuid kLostAndFound = ParseUuidText(HierarchyIds::kLostAndFoundGroup);
    std::set<std::string> childNames;
    const auto [first, last] = map->childGroupsByParentUuid.equal_range(parent);
    for (auto entry = first; entry != last; ++entry)
    {
        const std::shared_ptr<CGroup>& child = entry->second;
        if (IsDynamic(child->objectType))
            continue;
        // Matches are copies too: the caller must not change a record that
        // readers of the published map share.
        if (const auto item = wanted.find(child->group_name); item != wanted.end())
            matches.emplace_back(item->second, CopyGroup(*child));
        else if (child->uuid != map->rootStaticGroup && child->uuid != kLostAndFound)
            toRemove.push_back(CopyGroup(*child));
        childNames.insert(child->group_name);
    }
    for (const auto& [name, item] : wanted)
    {
        if (childNames.count(name) != 0)
            continue;
        auto group = std::make_shared<CGroup>(CGroup::kStaticGroup);
        group->group_name = name;
        group->parent_uuid = parent;
        toCreate.push_back(group);
        matches.emplace_back(item, group);
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
