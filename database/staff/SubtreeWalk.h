#pragma once

#include <deque>

#include "database/staff/StaffUserGroupHierarchy.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Calls `visit` with each group below `start`, breadth first, children in
/// the order of the children index; the caller holds the hierarchy's lock.
template <class Visit>
void ForEachDescendant(const CStaffUserGroupHierarchy& hierarchy, const CStaffUserGroupHierarchy::Uuid& start,
                       Visit visit)
{
    std::deque<CStaffUserGroupHierarchy::Uuid> queue{start};
    while (!queue.empty())
    {
        const auto [first, last] = hierarchy.childGroupsByParentUuid.equal_range(queue.front());
        queue.pop_front();
        for (auto child = first; child != last; ++child)
        {
            visit(*child->second);
            queue.push_back(child->second->uuid);
        }
    }
}

/// The group, then every group below it.
template <class Visit>
void ForEachInSubtree(const CStaffUserGroupHierarchy& hierarchy, const CStaffUserGroup& top, Visit visit)
{
    visit(top);
    ForEachDescendant(hierarchy, top.uuid, visit);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
