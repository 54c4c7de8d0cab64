/*
 * Turns uuid texts into object ids by asking three sources in turn: computers, staff users, then
 * the system user's access list. Each step gets only the uuids that the one before left over. One
 * function groups the ids by type, the other maps each id back to its uuid.
 */
#include "database/tags/g2/ObjectIdResolution.h"

#include <algorithm>
#include <cstdint>

#include "database/dal/UuidText.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/staff/StaffUserGroupHierarchy.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
{

using Brix::Common::DataDefinition::StaticObject::COMPUTER;
using Brix::Common::DataDefinition::StaticObject::STAFF_USER;

std::vector<boost::uuids::uuid> ParseUuids(const std::vector<std::string>& texts)
{
    std::vector<boost::uuids::uuid> uuids;
    uuids.reserve(texts.size());
    for (const std::string& text : texts)
        uuids.push_back(ParseUuidText(text));
    return uuids;
}

IdsByType ResolveObjectIdsByType(const std::vector<std::string>& texts, CHierarchyMap& hierarchy,
                                 CStaffUserGroupHierarchy& staff)
{
    // All texts are parsed before the first look-up, so a malformed one fails the call before a
    // hierarchy is asked.
    const auto uuids = ParseUuids(texts);
    std::vector<std::int32_t> computers;
    std::vector<boost::uuids::uuid> notComputers;
    hierarchy.ResolveComputerIds(uuids, computers, notComputers);
    std::vector<std::int32_t> users;
    std::vector<boost::uuids::uuid> unresolved;
    staff.ResolveUserIds(notComputers, users, unresolved);
    std::unordered_map<std::int32_t, std::vector<std::int32_t>> others;
    // The third look-up is skipped when computers and staff users account for every uuid.
    if (!unresolved.empty())
        hierarchy.GetReadableObjectIdsByType(kSystemUser, unresolved, others);

    IdsByType result;
    for (auto& [type, ids] : others)
        result[static_cast<StaticObjectType>(type)] = std::move(ids);
    // Assigned after the other types, so these lists replace whatever the third look-up filed
    // under the same two types, and both keys exist even when their lists are empty.
    result[COMPUTER] = std::move(computers);
    result[STAFF_USER] = std::move(users);
    // Sorted ids are applied as one bulk addition.
    for (auto& [type, ids] : result)
        std::sort(ids.begin(), ids.end());
    return result;
}

ObjectIdMap ResolveObjectIdMap(const std::vector<std::string>& texts, CHierarchyMap& hierarchy,
                               CStaffUserGroupHierarchy& staff)
{
    const auto uuids = ParseUuids(texts);
    // All three look-ups fill this one map, whose key is the bare id without its type. Two objects
    // of different types with the same id therefore share one entry.
    std::unordered_map<std::int32_t, boost::uuids::uuid> map;
    std::vector<boost::uuids::uuid> notComputers;
    hierarchy.GetComputerIdsByUuids(uuids, map, notComputers);
    std::vector<boost::uuids::uuid> unresolved;
    staff.ResolveUserIdMap(notComputers, map, unresolved);
    if (!unresolved.empty())
        hierarchy.GetReadableObjectIds(kSystemUser, unresolved, map);
    return ObjectIdMap(map.begin(), map.end());
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
