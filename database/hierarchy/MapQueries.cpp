// The queries of the published map that list, for one user, the computers
// and groups under a group and what a dynamic group is evaluated from.

#include <algorithm>
#include <boost/uuid/uuid_io.hpp>
#include <mutex>
#include <set>
#include <stdexcept>

#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/hierarchy/ReadableGroups.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// Expects the caller to hold hierarchyMutex with the hierarchy loaded, as its callers here do; it
// takes no lock itself. The scope is the set of groups under the given one, and the computers
// readable by the user in that scope are gathered. An unknown user throws, and the old content of
// result stays in that case.
void CHierarchyMap::GetComputersByParentInternal(const std::string& user, const Uuid& group, bool recursive,
                                                 std::vector<std::int32_t>& result)
{
    const GroupUuidSet scope = CollectGroupSet(*this, group, recursive);
    const auto found = users.find(user);
    if (found == users.end())
        throw std::runtime_error("GetComputersByParentInternal: unknown user");
    // The set drops duplicates and sorts, so result is replaced by distinct ids in ascending
    // order.
    std::set<std::int32_t> ids;
    ForEachReadableComputer(*this, *found->second, scope,
                            [&](const CComputer& computer) { ids.insert(computer.id); });
    result.assign(ids.begin(), ids.end());
}

// The locking entry to GetComputersByParentInternal, for callers that do not hold the map's lock
// yet.
void CHierarchyMap::GetComputersByParent(const std::string& user, const std::string& group, bool recursive,
                                         std::vector<std::int32_t>& result)
{
    std::lock_guard lock(hierarchyMutex);
    LazyLoadHierarchy();
    GetComputersByParentInternal(user, ParseUuid(group), recursive, result);
}

namespace
{

/// Appends the reference of the dynamic group's template; a failure to
/// append is reported under the operation's name.
void AppendTemplateReference(const CHierarchyMap& map, const CGroup& group,
                             std::vector<CHierarchyMap::CTemplateReference>& templates)
{
    // The look-up stays outside the try: its message already carries the operation's name, and the
    // handler below would put the name in front a second time.
    const auto found = map.dynamicGroupTemplates.find(group.template_uuid);
    if (found == map.dynamicGroupTemplates.end())
        throw std::runtime_error("GetComputersByDynamicGroup: group template not found");
    try
    {
        templates.push_back({group.template_uuid, found->second->objectVersion});
    }
    catch (const std::exception& error)
    {
        throw std::runtime_error(std::string("GetComputersByDynamicGroup: ") + error.what());
    }
}

}  // namespace

// Climbs from the dynamic group through its dynamic parents to the first group that is not
// dynamic, and lists the readable computers anywhere below that one. For D2 inside D1 inside the
// static group S, dynamicGroupIds becomes D2, D1, templates holds their references in the same
// order, and computerIds holds the computers under S.
void CHierarchyMap::GetComputersByDynamicGroup(const std::string& user, const std::string& group,
                                               std::vector<std::int32_t>& dynamicGroupIds,
                                               std::vector<std::int32_t>& computerIds,
                                               std::vector<CTemplateReference>& templates)
{
    // The check takes the map's lock itself, so it runs before ours.
    if (!IsUserAuthorized(user, group, true, false, false))
        throw std::runtime_error("GetComputersByDynamicGroup: user is not authorized to access group");

    // The group is looked up afresh under this lock, because the map may have changed since the
    // authorization check released its own.
    std::lock_guard lock(hierarchyMutex);
    LazyLoadHierarchy();
    const auto found = groups.find(ParseUuid(group));
    if (found == groups.end())
        throw std::runtime_error("GetComputersByDynamicGroup: group not found");
    const CGroup& dynamicGroup = *found->second;
    if (!IsDynamic(dynamicGroup.objectType))
        throw std::runtime_error("GetComputersByDynamicGroup: group is not dynamic");

    // Both output lists are reset here and then grow in step, so an index names the same group in
    // each. If a later step throws, they keep the groups reached so far.
    dynamicGroupIds.assign(1, dynamicGroup.id);
    templates.clear();
    AppendTemplateReference(*this, dynamicGroup, templates);
    // The loop has no condition: it leaves by the return at the first parent that is not dynamic,
    // or by throwing when a parent is missing.
    for (Uuid parentUuid = dynamicGroup.parent_uuid;;)
    {
        const auto parent = groups.find(parentUuid);
        if (parent == groups.end())
            throw std::runtime_error(
                "GetComputersByDynamicGroup: parent group not found - structure is corrupted");
        if (!IsDynamic(parent->second->objectType))
        {
            // Uses the internal variant because the lock is already held here. The user's rights
            // are applied again to each computer below the static group, as read access to the
            // dynamic group alone does not decide that.
            GetComputersByParentInternal(user, parent->first, true, computerIds);
            return;
        }
        dynamicGroupIds.push_back(parent->second->id);
        AppendTemplateReference(*this, *parent->second, templates);
        parentUuid = parent->second->parent_uuid;
    }
}

// Writes one line for each readable computer: the group names from the root down, each followed by
// a backslash, then the computer's name, then a semicolon and the uuid if asked for, ended by CR
// LF. With uuids left out, a computer PC1 in Office below Root gives Root\Office\PC1. Lines come
// in the iteration order of members, not by name.
std::string CHierarchyMap::ExportComputers(const std::string& user, const std::string& group, bool recursive,
                                           bool withUuids)
{
    std::lock_guard lock(hierarchyMutex);
    LazyLoadHierarchy();
    std::vector<std::int32_t> readable;
    GetComputersByParentInternal(user, ParseUuid(group), recursive, readable);
    const std::set<std::int32_t> ids(readable.begin(), readable.end());

    std::string text;
    // Holds pointers to names inside the group records, which is valid because the lock is held
    // until the text is complete. The vector is reused for the next computer.
    std::vector<const std::string*> path;
    for (const auto& [uuid, computer] : members)
    {
        if (ids.count(computer->id) == 0)
            continue;
        path.clear();
        // Climbs until the static root, whose name is part of the path. A parent that is not found
        // ends the whole export with an exception instead of writing a shortened path.
        for (Uuid parentUuid = computer->parent_uuid;;)
        {
            const auto parent = groups.find(parentUuid);
            if (parent == groups.end())
                throw std::runtime_error("ExportComputers: parent group not found - structure is corrupted");
            path.push_back(&parent->second->group_name);
            if (parent->first == rootStaticGroup)
                break;
            parentUuid = parent->second->parent_uuid;
        }
        // The path was gathered from the computer upwards, so it is written in reverse.
        for (auto name = path.rbegin(); name != path.rend(); ++name)
            text.append(**name).push_back('\\');
        text.append(computer->computer_name);
        if (withUuids)
            text.append(";").append(boost::uuids::to_string(uuid));
        text.append("\r\n");
    }
    return text;
}

// Walks the whole tree from the static root and picks out the readable groups, so that a parent
// comes before its descendants in the result. The root itself, the lost and found group and
// dynamic groups are left out.
std::vector<std::shared_ptr<CHierarchyMap::CExportedGroupInPreOrder>> CHierarchyMap::ExportGroups(
    const std::string& user, const std::string& group, bool recursive)
{
    std::lock_guard lock(hierarchyMutex);
    LazyLoadHierarchy();
    std::vector<std::int32_t> ids;
    GetGroupsByParentInternal(user, ParseUuid(group), recursive, ids);
    // The binary_search below needs ascending ids.
    std::sort(ids.begin(), ids.end());

    std::vector<std::shared_ptr<CExportedGroupInPreOrder>> exported;
    const auto root = groups.find(rootStaticGroup);
    if (root == groups.end())
        return exported;
    const Uuid lostAndFound = ParseUuid(HierarchyIds::kLostAndFoundGroup);
    // A stack gives the pre-order: a group is taken off before its children are put on. Siblings
    // come out in the reverse of their index order, since the last one pushed is taken first.
    std::vector<std::shared_ptr<CGroup>> pending{root->second};
    while (!pending.empty())
    {
        const std::shared_ptr<CGroup> current = pending.back();
        pending.pop_back();
        // Children are pushed before the filter is applied, so a readable group below one that is
        // not exported still appears. This index is keyed by the numeric id, not by the uuid.
        const auto [first, last] = childGroupsByParentId.equal_range(current->id);
        for (auto child = first; child != last; ++child)
            pending.push_back(child->second);
        if (std::binary_search(ids.begin(), ids.end(), current->id) &&
            current->objectType == CGroup::kStaticGroup && current->uuid != rootStaticGroup &&
            current->uuid != lostAndFound)
            exported.push_back(std::make_shared<CExportedGroupInPreOrder>(CExportedGroupInPreOrder{
                current->uuid, current->group_name, current->group_comment, current->parent_uuid, true}));
    }
    return exported;
}

// The counterpart of GetComputersByParentInternal for groups, with the same need for a held lock
// and the same sorted, distinct result. A readable uuid without a group record is passed over.
void CHierarchyMap::GetGroupsByParentInternal(const std::string& user, const Uuid& group, bool recursive,
                                              std::vector<std::int32_t>& result)
{
    const GroupUuidSet scope = CollectGroupSet(*this, group, recursive);
    const auto found = users.find(user);
    if (found == users.end())
        throw std::runtime_error("GetGroupsByParentInternal: unknown user");
    std::set<std::int32_t> ids;
    ForEachReadableGroup(*this, *found->second, scope,
                         [&](const Uuid& readable)
                         {
                             const auto record = groups.find(readable);
                             if (record != groups.end())
                                 ids.insert(record->second->id);
                         });
    result.assign(ids.begin(), ids.end());
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
