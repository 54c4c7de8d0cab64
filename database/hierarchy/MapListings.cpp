// Per-user listings of the published map: the readable groups on a
// computer's path, the dynamic groups under given parents and every object a
// user may read.

#include <boost/uuid/uuid_io.hpp>
#include <mutex>
#include <set>
#include <stdexcept>
#include <unordered_set>

#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/hierarchy/ReadableGroups.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// Climbs from the computer's group through the parent uuids and asks for each group on its own
// whether the user may read it. An unreadable group is left out but does not stop the climb, so
// the path can have gaps: with C in B in A and only B unreadable, the result is C, A. An unknown
// computer throws before `computerId` is written.
std::vector<std::int32_t> CHierarchyMap::GetGroupPathByComputerInternal(const std::string& user,
                                                                        const std::string& computer,
                                                                        std::int32_t& computerId)
{
    std::lock_guard lock(hierarchyMutex);
    LazyLoadHierarchy();
    const auto found = members.find(ParseUuid(computer));
    if (found == members.end())
        throw std::runtime_error("GetGroupPathByComputerInternal: leaf not found");
    computerId = found->second->id;

    std::vector<std::int32_t> path;
    std::vector<std::int32_t> readable;
    // Ends at the first parent uuid that is not in `groups`; this relies on the parent links
    // forming no cycle.
    for (auto group = groups.find(found->second->parent_uuid); group != groups.end();
         group = groups.find(group->second->parent_uuid))
    {
        // Without recursion the call leaves either this group's id or nothing in `readable`,
        // replacing the previous round's content, so a size of one means readable.
        GetGroupsByParentInternal(user, group->first, false, readable);
        if (readable.size() == 1)
            path.push_back(group->second->id);
    }
    return path;
}

// Works in two passes: the dynamic groups directly under a given parent are picked by parent id,
// then each is expanded and filtered by the user's rights. The parents themselves are not checked
// for readability.
void CHierarchyMap::GetDynamicGroupIdsByParents(const std::string& user,
                                                const std::vector<std::int32_t>& parents, bool recursive,
                                                std::vector<std::int32_t>& result)
{
    std::lock_guard lock(hierarchyMutex);
    LazyLoadHierarchy();
    result.clear();
    const std::unordered_set<std::int32_t> parentIds(parents.begin(), parents.end());
    std::vector<Uuid> dynamicGroups;
    for (const auto& [uuid, group] : groups)
        if (IsDynamic(group->objectType) && parentIds.count(group->parent_id) != 0)
            dynamicGroups.push_back(uuid);

    // Overlapping subtrees are merged here. With parents 10 and 20, where dynamic group 20 lies in
    // 10 and dynamic group 30 in 20, a recursive call finds 30 from both starting points but lists
    // it once. The ids come out in ascending order.
    std::set<std::int32_t> ids;
    std::vector<std::int32_t> readable;
    for (const auto& group : dynamicGroups)
    {
        GetGroupsByParentInternal(user, group, recursive, readable);
        ids.insert(readable.begin(), readable.end());
    }
    result.assign(ids.begin(), ids.end());
}

namespace
{

/// Appends the readable access list rows of the user and then every
/// readable computer of the tree; `entry` turns a row or a computer into
/// what is appended.
template <class Result, class RowEntry, class ComputerEntry>
void CollectReadableObjects(CHierarchyMap& map, const std::string& user, Result& result, RowEntry rowEntry,
                            ComputerEntry computerEntry)
{
    // Held across both parts, so that rows and computers come from the same state of the map;
    // CollectReadableComputers relies on the caller's lock.
    std::lock_guard lock(map.hierarchyMutex);
    map.LazyLoadHierarchy();
    const auto rows = map.objectAcl->find(user);
    // A user without access list rows can still have readable computers, so the listing goes on.
    if (rows != map.objectAcl->end())
        for (const auto& [object, row] : rows->second)
            if (row && row->read)
                result[row->objectType].push_back(rowEntry(object, *row));

    CHierarchyMap::ComputerIdsByUuidText computers;
    map.CollectReadableComputers(user, map.rootStaticGroup, computers);
    // The subscript creates the computer type's entry even when no computer is readable, so
    // callers find that key with a possibly empty list.
    auto& listed = result[CComputer::kObjectType];
    for (const auto& [uuid, id] : computers)
        listed.push_back(computerEntry(uuid, id));
}

}  // namespace

void CHierarchyMap::GetReadableObjectsOfUser(const std::string& user, ObjectUuidsByType& result)
{
    CollectReadableObjects(
        *this, user, result, [](const std::string& object, const CObjectAcl&) { return object; },
        [](const std::string& uuid, std::int32_t) { return uuid; });
}

void CHierarchyMap::GetReadableObjectIdsOfUser(const std::string& user, ObjectIdsByType& result)
{
    CollectReadableObjects(
        *this, user, result, [](const std::string&, const CObjectAcl& row) { return row.objectId; },
        [](const std::string&, std::int32_t id) { return id; });
}

// First gathers the group and everything below it, then visits the computers in that scope that
// the user may read. An unknown user adds nothing and raises no error, unlike in FindHomeGroup.
void CHierarchyMap::CollectReadableComputers(const std::string& user, const Uuid& group,
                                             ComputerIdsByUuidText& result)
{
    const GroupUuidSet scope = CollectGroupSet(*this, group, true);
    const auto found = users.find(user);
    if (found == users.end())
        return;
    // `emplace` leaves an existing key alone, so `result` can be filled by several calls with
    // overlapping groups.
    ForEachReadableComputer(*this, *found->second, scope,
                            [&](const CComputer& computer)
                            { result.emplace(boost::uuids::to_string(computer.uuid), computer.id); });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
