#pragma once

#include <deque>
#include <unordered_set>

#include "database/hierarchy/HierarchyMap.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// Walks of the group tree that the per-user queries share. A group or
// computer is readable by a user when it lies in the subtree (the group
// itself included) of a group that one of his group rights with the read
// flag names. All run under the caller's lock on the map.

using GroupUuidSet = std::unordered_set<CHierarchyMap::Uuid, CHierarchyMap::UuidHash>;

/// Calls `visit` with the group and then with every group below it, breadth
/// first through the child index.
template <class Visit>
void WalkSubtree(const CHierarchyMap& map, const CHierarchyMap::Uuid& group, Visit visit)
{
    std::deque<CHierarchyMap::Uuid> pending{group};
    while (!pending.empty())
    {
        const CHierarchyMap::Uuid current = pending.front();
        pending.pop_front();
        visit(current);
        const auto [first, last] = map.childGroupsByParentUuid.equal_range(current);
        for (auto child = first; child != last; ++child)
            pending.push_back(child->second->uuid);
    }
}

/// The group alone, or with `recursive` the group and every group below it.
GroupUuidSet CollectGroupSet(const CHierarchyMap& map, const CHierarchyMap::Uuid& group, bool recursive);

/// For each of the user's group rights with the read flag, in list order,
/// calls `visit` with every group of the right's subtree that is in `scope`;
/// a group reached by several rights is visited once per right.
template <class Visit>
void ForEachReadableGroup(const CHierarchyMap& map, const CUserSecurity::CUser& user,
                          const GroupUuidSet& scope, Visit visit)
{
    for (const auto& right : user.groupRights)
    {
        if (!right.read)
            continue;
        WalkSubtree(map, right.group,
                    [&](const CHierarchyMap::Uuid& group)
                    {
                        if (scope.count(group) != 0)
                            visit(group);
                    });
    }
}

/// As ForEachReadableGroup, calling `visit` with every computer of each
/// readable group.
template <class Visit>
void ForEachReadableComputer(const CHierarchyMap& map, const CUserSecurity::CUser& user,
                             const GroupUuidSet& scope, Visit visit)
{
    ForEachReadableGroup(map, user, scope,
                         [&](const CHierarchyMap::Uuid& readable)
                         {
                             const auto computers = map.membersByGroup.find(readable);
                             if (computers == map.membersByGroup.end())
                                 return;
                             for (const auto& computer : computers->second)
                                 visit(*computer);
                         });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
