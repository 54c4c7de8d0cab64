/*
 * Collects the uuids of a group or its subtree into a set.
 */
#include "database/hierarchy/ReadableGroups.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

GroupUuidSet CollectGroupSet(const CHierarchyMap& map, const CHierarchyMap::Uuid& group, bool recursive)
{
    // Neither branch checks that the map knows the group; its uuid is in the result regardless.
    if (!recursive)
        return {group};
    GroupUuidSet groups;
    WalkSubtree(map, group, [&](const CHierarchyMap::Uuid& member) { groups.insert(member); });
    return groups;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
