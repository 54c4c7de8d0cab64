#include <boost/uuid/uuid_io.hpp>

#include "database/dialect/SqlHelpers.h"
#include "database/staff/SubtreeWalk.h"
#include "database/staff/UniqueModifier.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

/// Enters each record under its parent's uuid text by name; a later record
/// takes the place of an earlier one whose name is equal ignoring case.
template <class Records>
void FillNameMap(const Records& records, CStaffUserGroupHierarchy::CUniqueModifier::ChildNameMap& map)
{
    for (const auto& [uuid, record] : records)
        map[boost::uuids::to_string(record->parentUuid)].insert_or_assign(record->name,
                                                                          boost::uuids::to_string(uuid));
}

}  // namespace

void CStaffUserGroupHierarchy::CUniqueModifier::BuildChildNameMaps(ChildNameMap& groupNames,
                                                                   ChildNameMap& userNames)
{
    groupNames.clear();
    userNames.clear();
    FillNameMap(hierarchy->groups, groupNames);
    FillNameMap(hierarchy->members, userNames);
}

void CStaffUserGroupHierarchy::CUniqueModifier::FillSidIndex(SidIndex& index)
{
    index.clear();
    for (const auto& [uuid, user] : hierarchy->members)
        if (!user->SID.empty())
            index.insert({boost::uuids::to_string(uuid), user->SID});
}

CStaffUserGroupHierarchy::CUniqueModifier::SidIndex
CStaffUserGroupHierarchy::CUniqueModifier::BuildSidIndexForSubtree(const std::string& rootGroup)
{
    SidIndex index;
    const auto top = hierarchy->groups.find(ParseUuid(rootGroup));
    if (top == hierarchy->groups.end())
        return index;
    // The users of the group, then those of the groups below it, breadth first.
    ForEachInSubtree(*hierarchy, *top->second,
                     [&](const CStaffUserGroup& group)
                     {
                         const auto users = hierarchy->membersByGroup.find(group.uuid);
                         if (users == hierarchy->membersByGroup.end())
                             return;
                         for (const auto& user : users->second)
                             if (!user->SID.empty())
                                 index.insert({boost::uuids::to_string(user->uuid), user->SID});
                     });
    return index;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
