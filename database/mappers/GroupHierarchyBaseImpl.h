/*
 * Builds an in-memory tree of groups and members from loader callbacks and answers questions about
 * users' rights from it. Public queries that need the tree take the mutex and call
 * LazyLoadHierarchy, which reloads only the parts marked dirty: first templates, groups and
 * members, then users, whose rights are worked out against the loaded groups. Records are shared
 * pointers held by several maps at once, so a change to a record's parent must stay in step with
 * the maps keyed by it.
 */
#pragma once

// Definitions of the group hierarchy template; included by its header.

#include <algorithm>
#include <boost/uuid/uuid_io.hpp>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "database/dal/UuidText.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace HierarchyIds
{
/// Receives the groups and members whose parent group is not loaded.
inline constexpr const char* kLostAndFoundGroup = "00000000-0000-0000-7001-000000000002";
}  // namespace HierarchyIds

// Loads nothing: both dirty flags start true, so the first query triggers the loaders, which must
// be set by then. The two rights tables start empty but not null, which lets
// GetUserDirectAccessRights dereference `userRights` without a check.
template <class TGroup, class TMember, class TObject>
CGroupHierarchyBase<TGroup, TMember, TObject>::CGroupHierarchyBase(const std::string& rootGroup,
                                                                   std::shared_ptr<spdlog::logger> logger)
    : logger(std::move(logger)),
      rootStaticGroup(ParseUuidText(rootGroup)),
      aclUsers{kSystemUser, kSecondPredefinedUser},
      userRights(std::make_shared<UserRights>()),
      objectAcl(std::make_shared<ObjectAclTable>())
{
}

// Takes no lock, so the caller must hold `hierarchyMutex`. The parent uuid is used as it stands;
// the redirection of orphans happens only in LazyLoadHierarchy.
template <class TGroup, class TMember, class TObject>
void CGroupHierarchyBase<TGroup, TMember, TObject>::AddMember(const MemberPtr& member)
{
    members.emplace(member->uuid, member);
    membersByGroup[HierarchyParentUuid(*member)].insert(member);
}

template <class TGroup, class TMember, class TObject>
void CGroupHierarchyBase<TGroup, TMember, TObject>::EraseMember(const Uuid& uuid)
{
    const auto member = members.find(uuid);
    if (member == members.end())
        return;
    // The set is found through the parent uuid the record holds now. Changing that uuid on a
    // member still in the tree would leave it behind in its old group's set, so erase it first,
    // then change it and add it again.
    const auto parent = membersByGroup.find(HierarchyParentUuid(*member->second));
    if (parent != membersByGroup.end())
    {
        parent->second.erase(member->second);
        if (parent->second.empty())
            membersByGroup.erase(parent);
    }
    // Comes last because the steps above still read the record through this iterator.
    members.erase(member);
}

// Needs `groups` to be loaded, since a row's meaning depends on whether its object is a known
// group. Such a row says where its permission set applies; any other row is a right, copied to
// each of those groups. If set P has rows for groups G1 and G2 and one for access type T, the user
// gets T on G1 and T on G2. A set that names no loaded group yields nothing, unless it is nil.
// Rights are appended to the records, so pass freshly loaded ones.
template <class TGroup, class TMember, class TObject>
void CGroupHierarchyBase<TGroup, TMember, TObject>::SetUsers(const std::vector<UserPtr>& loaded)
{
    static const Uuid kNil{};
    static const Uuid kGroupAccessType = ParseUuidText("00000000-0000-0000-7004-000000000000");
    users.clear();
    for (const auto& user : loaded)
    {
        // Which groups each permission set applies to; rows without a
        // permission set apply to the root group.
        std::multimap<Uuid, Uuid> scope{{kNil, rootStaticGroup}};
        for (const auto& row : user->accessRows)
            if (groups.count(row.object) != 0)
                scope.emplace(row.permissionSet, row.object);
        for (const auto& row : user->accessRows)
        {
            if (groups.count(row.object) != 0)
                continue;
            const auto [first, last] = scope.equal_range(row.permissionSet);
            for (auto group = first; group != last; ++group)
            {
                // A row for this access type is recorded twice, as a group right here and as an
                // ordinary access type right below.
                if (row.object == kGroupAccessType)
                    user->groupRights.push_back({kNil, group->second, row.read, row.use, row.write});
                user->accessTypeRights.push_back({group->second, row.object, row.read, row.use, row.write});
            }
        }
        // The key is the lower-case text that Boost writes, and lookups compare it exactly. If a
        // uuid occurs twice, the first record stays.
        users.emplace(boost::uuids::to_string(user->userUuid), user);
    }
}

template <class TGroup, class TMember, class TObject>
bool CGroupHierarchyBase<TGroup, TMember, TObject>::HasUser(const std::string& user)
{
    std::lock_guard lock(hierarchyMutex);
    LazyLoadHierarchy();
    return users.count(user) != 0;
}

// The base knows no home groups: it ignores the arguments and gives empty text without locking or
// loading.
template <class TGroup, class TMember, class TObject>
std::string CGroupHierarchyBase<TGroup, TMember, TObject>::GetHomeGroup(const std::string&,
                                                                        const std::optional<std::string>&,
                                                                        const std::optional<std::int32_t>&,
                                                                        const std::optional<std::int32_t>&)
{
    return {};
}

template <class TGroup, class TMember, class TObject>
void CGroupHierarchyBase<TGroup, TMember, TObject>::GetUserDirectAccessRights(
    const std::string& user, std::vector<CRight>& directRights, bool withEffective,
    std::vector<std::string>& effectiveGroups, std::vector<std::string>& effectiveAccessTypes,
    std::vector<CEffectiveRight>& effectiveRights)
{
    std::lock_guard lock(hierarchyMutex);
    LazyLoadHierarchy();
    const auto record = users.find(user);
    if (record == users.end())
        throw std::runtime_error("GetUserDirectAccessRights: Unknown user");

    // One right per object: the first row names the permission set, the
    // flags of all rows combine, each row widened (write gives use and read).
    std::vector<CRight> merged;
    std::unordered_map<Uuid, std::size_t, UuidHash> position;
    for (const auto& row : record->second->accessRows)
    {
        // The order matters: `read` builds on the widened `use`. A row with only write set
        // therefore becomes read, use and write.
        const bool use = row.use || row.write;
        const bool read = row.read || use;
        // `merged.size()` is the index the new entry will get, so `position` leads later rows of
        // the same object to it. A read-only row followed by a use row ends as one right with read
        // and use.
        const auto [at, added] = position.emplace(row.object, merged.size());
        if (added)
        {
            merged.push_back({row.permissionSet, row.object, read, use, row.write});
            continue;
        }
        CRight& right = merged[at->second];
        right.read = right.read || read;
        right.use = right.use || use;
        right.write = right.write || row.write;
    }
    directRights.insert(directRights.end(), merged.begin(), merged.end());

    const auto rights = userRights->find(user);
    const auto root = groups.find(rootStaticGroup);
    // The direct rights are already delivered here; the effective lists stay untouched if they
    // were not asked for, the user has no computed rights or the root is not loaded.
    if (!withEffective || rights == userRights->end() || root == groups.end())
        return;
    // Depth first in pre-order from the root: a group's effective level per
    // access type is the highest of its own entries and its ancestors'.
    using Levels = std::map<std::string, std::int32_t>;
    std::unordered_map<std::string, std::int32_t> typeIndex;
    const std::size_t firstType = effectiveAccessTypes.size();
    // Each entry carries its own copy of the levels inherited so far, so siblings do not affect
    // each other. Visited groups are not remembered, so the parent ids must form a tree without
    // cycles.
    std::vector<std::pair<GroupPtr, Levels>> pending{{root->second, Levels{}}};
    while (!pending.empty())
    {
        // Moved out before the pop, because the entry is destroyed there and pushing children may
        // reallocate the vector.
        auto [group, levels] = std::move(pending.back());
        pending.pop_back();
        if (const auto own = rights->second.find(group->id); own != rights->second.end())
            for (const auto& [accessType, level] : own->second)
            {
                // The emplace keeps an inherited level if there is one, and the maximum then
                // decides: an inherited 3 with an own entry of 1 stays 3, so a group cannot lower
                // what it inherits.
                auto& effective = levels.emplace(accessType, level).first->second;
                effective = std::max(effective, level);
            }
        const auto groupIndex = static_cast<std::int32_t>(effectiveGroups.size());
        effectiveGroups.push_back(boost::uuids::to_string(group->uuid));
        for (const auto& [accessType, level] : levels)
        {
            // Indexes count from the caller's existing entries: with two names already in the
            // list, the first new type gets 2 and the next 3. A known type keeps its index.
            const auto index =
                typeIndex.emplace(accessType, static_cast<std::int32_t>(firstType + typeIndex.size()))
                    .first->second;
            // Levels 1 to 3 are reported as 0 to 2; a level of 0 gives no right, though its type
            // still has an index.
            if (level > 0)
                effectiveRights.push_back({level - 1, index, groupIndex});
        }
        // Pushed in reverse so that the children are visited in their order.
        const auto [first, last] = childGroupsByParentId.equal_range(group->id);
        for (auto child = std::make_reverse_iterator(last); child != std::make_reverse_iterator(first);
             ++child)
            pending.emplace_back(child->second, levels);
    }
    // The map iterates in no particular order, so the list is sized first and each name is put at
    // the index already handed out.
    effectiveAccessTypes.resize(firstType + typeIndex.size());
    for (const auto& [accessType, index] : typeIndex)
        effectiveAccessTypes[static_cast<std::size_t>(index)] = accessType;
}

template <class TGroup, class TMember, class TObject>
void CGroupHierarchyBase<TGroup, TMember, TObject>::LazyLoadHierarchy()
{
    if (hierarchyDirty)
    {
        hierarchyDirty = false;
        // This loader is optional; without it the templates are left alone, whereas the hierarchy
        // and users loaders are required when their part is dirty.
        if (dynamicGroupTemplatesLoader)
        {
            std::vector<ObjectPtr> loaded;
            dynamicGroupTemplatesLoader(loaded);
            dynamicGroupTemplates.clear();
            for (const auto& object : loaded)
                dynamicGroupTemplates.emplace(object->uuid, object);
        }
        if (!hierarchyLoader)
            throw std::runtime_error("call to empty boost::function");
        std::vector<GroupPtr> loadedGroups;
        std::vector<MemberPtr> loadedMembers;
        hierarchyLoader(loadedGroups, loadedMembers);
        groups.clear();
        for (const auto& group : loadedGroups)
            groups.emplace(group->uuid, group);
        childGroupsByParentUuid.clear();
        childGroupsByParentId.clear();
        if (groups.count(rootStaticGroup) == 0)
            throw std::runtime_error("LazyLoadHierarchy: rootStaticGroup is missing");
        const Uuid lostAndFound = ParseUuidText(HierarchyIds::kLostAndFoundGroup);
        for (const auto& group : loadedGroups)
        {
            // `groups` kept the first record of each uuid. Skipping the others here keeps the
            // child maps limited to the records that `groups` holds.
            if (groups.at(group->uuid) != group)
                continue;  // a later record of a uuid already loaded
            auto& parentUuid = HierarchyParentUuid(*group);
            // The root is exempt because its parent need not be loaded; redirecting it would hang
            // the whole tree below the lost-and-found group.
            if (group->uuid != rootStaticGroup && groups.count(parentUuid) == 0)
                parentUuid = lostAndFound;
            childGroupsByParentUuid.emplace(parentUuid, group);
            childGroupsByParentId.emplace(HierarchyParentId(*group), group);
        }
        members.clear();
        membersByGroup.clear();
        for (const auto& member : loadedMembers)
        {
            if (!members.emplace(member->uuid, member).second)
                continue;  // a later record of a uuid already loaded
            // A reference, so the redirection is written into the record itself. EraseMember
            // relies on this to find the member in the set it was filed under.
            auto& parentUuid = HierarchyParentUuid(*member);
            if (groups.count(parentUuid) == 0)
                parentUuid = lostAndFound;
            membersByGroup[parentUuid].insert(member);
        }
        // At this point groups, members and their indexes are complete, but dirty users have not
        // been reloaded yet.
        OnMembersLoaded();
    }
    // Follows the hierarchy part because SetUsers looks up `groups`. A hierarchy reload alone does
    // not recompute the users' rights; that takes `usersDirty` as well.
    if (usersDirty)
    {
        usersDirty = false;
        if (!usersLoader)
            throw std::runtime_error("call to empty boost::function");
        std::vector<UserPtr> loaded;
        usersLoader(loaded);
        SetUsers(loaded);
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
