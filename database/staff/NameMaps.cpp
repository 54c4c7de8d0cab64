#include <boost/uuid/uuid_io.hpp>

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

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
