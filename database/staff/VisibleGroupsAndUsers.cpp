/*
 * Answers what a console user may see of the staff tree: groups with rights and user counts,
 * placeholder names, and the staff users within reach. Each right entry of the console user
 * applies to its group and the whole subtree below it, so the answers come from walking those
 * subtrees and joining what they reach. The public look-ups take the hierarchy's lock and load the
 * tree first; the collecting step takes no lock and relies on its caller for both.
 */
#include <boost/uuid/uuid_io.hpp>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

#include "database/staff/SubtreeWalk.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void CStaffUserGroupHierarchy::GetGroupsByUser(const std::string& user,
                                               std::vector<CAccessibleStaffGroup>& result)
{
    std::lock_guard lock(hierarchyMutex);
    LazyLoadHierarchy();
    const auto record = users.find(user);
    if (record == users.end())
        throw std::runtime_error("GetGroupsByUser: unknown user");

    // Keyed by uuid, because subtrees of several right entries may overlap and must end in one
    // element per group.
    std::unordered_map<Uuid, CAccessibleStaffGroup, UuidHash> visible;
    std::unordered_set<Uuid, UuidHash> parentsToConnect;
    for (const auto& entry : record->second->groupRights)
    {
        const auto group = groups.find(entry.group);
        if (group == groups.end())
            continue;
        // The root ends every upward path, so it has no parent to connect.
        if (group->first != rootStaticGroup)
            parentsToConnect.insert(group->second->parentUuid);
        const bool write = entry.write;
        // Write implies use and use implies read: an entry with only write set gives all three,
        // one with only use set gives use and read.
        const bool use = entry.use || write;
        const bool read = entry.read || use;
        ForEachInSubtree(*this, *group->second,
                         [&](const CStaffUserGroup& reached)
                         {
                             auto [element, added] = visible.try_emplace(reached.uuid);
                             if (added)
                             {
                                 element->second.id = reached.id;
                                 element->second.uuid = boost::uuids::to_string(reached.uuid);
                             }
                             // Rights add up over all entries that reach a group. With read on A
                             // and write on its child B, A gets read alone and B gets all three,
                             // whichever entry comes first.
                             element->second.read |= read;
                             element->second.use |= use;
                             element->second.write |= write;
                         });
    }

    // The ancestors of visible groups are shown without rights, so that the
    // tree can be walked from the root to every visible group.
    for (const auto& start : parentsToConnect)
    {
        // Climbs until it meets a group that is already visible, whose own ancestors are connected
        // from its own start. With root, A, B, C in one line and a right on C only, the start is
        // B, and B, A and root are added.
        for (Uuid current = start; visible.count(current) == 0;)
        {
            const auto group = groups.find(current);
            if (group == groups.end())
                throw std::runtime_error("GetGroupsByUser: parent group not found - structure is corrupted");
            auto& element = visible[current];
            element.id = group->second->id;
            element.uuid = boost::uuids::to_string(current);
            if (current == rootStaticGroup)
                break;
            current = group->second->parentUuid;
        }
    }

    // Readable users per group, summed upwards: children come after their
    // parent in the breadth-first list, so a backward walk sums them first.
    std::vector<const CStaffUserGroup*> fromRoot;
    // The pointers collected here stay valid because the lock is held to the end of the method.
    const auto root = groups.find(rootStaticGroup);
    if (root != groups.end())
        ForEachInSubtree(*this, *root->second,
                         [&](const CStaffUserGroup& group) { fromRoot.push_back(&group); });
    for (auto group = fromRoot.rbegin(); group != fromRoot.rend(); ++group)
    {
        // Skipping loses no count: every ancestor of a visible group is visible by now, so nothing
        // visible lies below this group.
        const auto element = visible.find((*group)->uuid);
        if (element == visible.end())
            continue;
        std::int32_t count = 0;
        const auto [first, last] = childGroupsByParentUuid.equal_range((*group)->uuid);
        for (auto child = first; child != last; ++child)
        {
            const auto childElement = visible.find(child->second->uuid);
            if (childElement != visible.end())
                count += childElement->second.userCount;
        }
        // Without read, the group's own users are left out but the sums of its children still pass
        // upwards. With read on A (2 users) and its child B (3 users), B shows 3, A shows 5, and
        // the root, shown without rights, shows 5 as well.
        if (element->second.read)
        {
            const auto direct = membersByGroup.find((*group)->uuid);
            if (direct != membersByGroup.end())
                count += static_cast<std::int32_t>(direct->second.size());
        }
        element->second.userCount = count;
    }

    // The caller's list is replaced only here, so an exception above leaves it as it was. The
    // order of the groups is unspecified, as it comes from an unordered map.
    result.clear();
    result.reserve(visible.size());
    for (auto& [uuid, element] : visible)
        result.push_back(std::move(element));
}

void CStaffUserGroupHierarchy::GetPlaceholders(const std::string& user, Placeholders& result)
{
    std::vector<CAccessibleStaffGroup> visibleGroups;
    // This call takes and releases the lock itself, so it must come before the lock below, which
    // is not recursive. The tree may change in between; a group without users by then is passed
    // over.
    GetGroupsByUser(user, visibleGroups);

    std::lock_guard lock(hierarchyMutex);
    LazyLoadHierarchy();
    for (const auto& group : visibleGroups)
    {
        if (!group.read)
            continue;
        const auto direct = membersByGroup.find(ParseUuidText(group.uuid));
        if (direct == membersByGroup.end())
            continue;
        for (const auto& staffUser : direct->second)
        {
            const auto entry = userPlaceholders.find(staffUser->uuid);
            if (entry == userPlaceholders.end())
                continue;
            // Only copies leave the lock: the pooled texts stay with the entry.
            for (const auto& [category, names] : entry->second->categories)
            {
                auto& offered = result[*category];
                for (const auto& name : names)
                    offered.insert(*name);
            }
        }
    }
}

void CStaffUserGroupHierarchy::CollectAccessibleStaffUsers(const std::string& user, const Uuid& rootGroup,
                                                           AccessibleStaffUsers& result)
{
    // The walk leaves out its start, so the root group is put in by hand.
    std::unordered_set<Uuid, UuidHash> belowRoot{rootGroup};
    ForEachDescendant(*this, rootGroup, [&](const CStaffUserGroup& group) { belowRoot.insert(group.uuid); });

    // An unknown console user adds nothing here, whereas GetGroupsByUser throws.
    const auto record = users.find(user);
    if (record == users.end())
        return;
    for (const auto& entry : record->second->groupRights)
    {
        if (!entry.read)
            continue;
        const auto group = groups.find(entry.group);
        if (group == groups.end())
            continue;
        ForEachInSubtree(*this, *group->second,
                         [&](const CStaffUserGroup& reached)
                         {
                             // Only the overlap counts: a right entry above rootGroup reaches
                             // groups outside it, and those are dropped.
                             if (belowRoot.count(reached.uuid) == 0)
                                 return;
                             const auto direct = membersByGroup.find(reached.uuid);
                             if (direct == membersByGroup.end())
                                 return;
                             for (const auto& staffUser : direct->second)
                                 result.emplace(boost::uuids::to_string(staffUser->uuid), staffUser->id);
                         });
    }
}

CStaffUserGroupHierarchy::AccessibleStaffUsers CStaffUserGroupHierarchy::LockedAccessibleStaffUsers(
    const std::string& user)
{
    AccessibleStaffUsers accessible;
    std::lock_guard lock(hierarchyMutex);
    LazyLoadHierarchy();
    // Starting at the root group puts the whole tree within the limit, so the rights alone decide.
    CollectAccessibleStaffUsers(user, rootStaticGroup, accessible);
    return accessible;
}

void CStaffUserGroupHierarchy::GetAccessibleStaffUserUuids(
    const std::string& user, std::unordered_map<std::int32_t, std::vector<std::string>>& result)
{
    const AccessibleStaffUsers accessible = LockedAccessibleStaffUsers(user);
    // Appends to what the caller has under this type, and creates an empty list there when no
    // staff user is accessible.
    auto& list = result[kStaffUserType];
    list.reserve(list.size() + accessible.size());
    for (const auto& [uuid, id] : accessible)
        list.push_back(uuid);
}

void CStaffUserGroupHierarchy::GetAccessibleStaffUserIds(
    const std::string& user, std::unordered_map<std::int32_t, std::vector<std::int32_t>>& result)
{
    const AccessibleStaffUsers accessible = LockedAccessibleStaffUsers(user);
    auto& list = result[kStaffUserType];
    list.reserve(list.size() + accessible.size());
    for (const auto& [uuid, id] : accessible)
        list.push_back(id);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
