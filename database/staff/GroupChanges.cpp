#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>

#include "database/staff/UniqueModifier.h"
#include "database/staff/VersionGuard.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/InterModuleException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

using Modifier = CStaffUserGroupHierarchy::CUniqueModifier;
using Brix::Common::Module::CLocalizedException;

namespace
{

constexpr std::uint64_t kSameNameOnCreation = 0x300000004;
constexpr std::uint64_t kDepthExceeded = 0x30000001A;
constexpr std::uint64_t kSameNameOnChange = 0x400000022;
/// The deepest level a group may lie on; the root group is level 1.
constexpr int kMaximumDepth = 99;

/// How many groups the chain from `start` upwards holds, counting no further
/// than `limit` (enough to judge a rule on the depth).
int ChainLength(const CStaffUserGroupHierarchy& hierarchy, const CStaffUserGroupHierarchy::Uuid& start,
                int limit)
{
    int length = 0;
    for (auto group = hierarchy.groups.find(start); group != hierarchy.groups.end() && length <= limit;
         group = hierarchy.groups.find(group->second->parentUuid))
        ++length;
    return length;
}

/// Whether another child of the parent, of the same object type, has exactly
/// this name.
bool SiblingHasName(const CStaffUserGroupHierarchy& hierarchy, const CStaffUserGroup& group,
                    const CStaffUserGroupHierarchy::Uuid& parent)
{
    const auto [first, last] = hierarchy.childGroupsByParentUuid.equal_range(parent);
    for (auto child = first; child != last; ++child)
        if (child->second->uuid != group.uuid && child->second->objectType == group.objectType &&
            child->second->name == group.name)
            return true;
    return false;
}

/// A group with every group below it, breadth first, and the staff users of
/// them all in the order met.
struct CSubtree
{
    std::vector<CStaffUserGroupHierarchy::GroupPtr> groups;
    std::vector<CStaffUserGroupHierarchy::MemberPtr> users;
};

/// Walks the subtree of `top` breadth first: the users of each group, then
/// its child groups. A version guard of 0 or more refuses a newer user or
/// child group with the given texts; `top` itself is not checked.
CSubtree WalkSubtree(const CStaffUserGroupHierarchy& hierarchy, const CStaffUserGroupHierarchy::GroupPtr& top,
                     std::int64_t versionGuard, const char* userConflict, const char* groupConflict)
{
    CSubtree subtree{{top}, {}};
    for (std::size_t next = 0; next < subtree.groups.size(); ++next)
    {
        const auto uuid = subtree.groups[next]->uuid;
        const auto members = hierarchy.membersByGroup.find(uuid);
        if (members != hierarchy.membersByGroup.end())
            for (const auto& user : members->second)
            {
                if (IsNewerThanGuard(*user, versionGuard))
                    throw Brix::Common::Database::CVersionConflictException(userConflict);
                subtree.users.push_back(user);
            }
        const auto [first, last] = hierarchy.childGroupsByParentUuid.equal_range(uuid);
        for (auto child = first; child != last; ++child)
        {
            if (IsNewerThanGuard(*child->second, versionGuard))
                throw Brix::Common::Database::CVersionConflictException(groupConflict);
            subtree.groups.push_back(child->second);
        }
    }
    return subtree;
}

/// The number of levels of groups below the group (0 without children).
int SubtreeHeight(const CStaffUserGroupHierarchy& hierarchy, const CStaffUserGroupHierarchy::Uuid& top)
{
    int height = 0;
    std::vector<CStaffUserGroupHierarchy::Uuid> level{top};
    while (true)
    {
        std::vector<CStaffUserGroupHierarchy::Uuid> below;
        for (const auto& uuid : level)
        {
            const auto [first, last] = hierarchy.childGroupsByParentUuid.equal_range(uuid);
            for (auto child = first; child != last; ++child)
                below.push_back(child->second->uuid);
        }
        if (below.empty())
            return height;
        ++height;
        level = std::move(below);
    }
}

/// Erases the first entry of the parent's children that holds the uuid.
template <class Key>
void EraseChild(std::multimap<Key, CStaffUserGroupHierarchy::GroupPtr>& children, const Key& parent,
                const CStaffUserGroupHierarchy::Uuid& uuid)
{
    const auto [first, last] = children.equal_range(parent);
    for (auto child = first; child != last; ++child)
        if (child->second->uuid == uuid)
        {
            children.erase(child);
            return;
        }
}

/// Takes the group out of the three group indexes.
void EraseGroup(CStaffUserGroupHierarchy& hierarchy, const CStaffUserGroup& group)
{
    EraseChild(hierarchy.childGroupsByParentUuid, group.parentUuid, group.uuid);
    EraseChild(hierarchy.childGroupsByParentId, group.parentId, group.uuid);
    hierarchy.groups.erase(group.uuid);
}

void EnterGroup(CStaffUserGroupHierarchy& hierarchy, const CStaffUserGroupHierarchy::GroupPtr& group)
{
    hierarchy.groups[group->uuid] = group;
    hierarchy.childGroupsByParentUuid.emplace(group->parentUuid, group);
    hierarchy.childGroupsByParentId.emplace(group->parentId, group);
}

}  // namespace

void Modifier::CreateGroup(CTransactionWork& work, const std::string& actingUser, const GroupPtr& group,
                           bool skipChecks)
{
    if (!group->uuid.is_nil())
        throw std::runtime_error("CreateGroup: user group is already stored");
    const auto parent = hierarchy->groups.find(group->parentUuid);
    if (parent == hierarchy->groups.end())
        throw std::runtime_error("CreateGroup: user parent group not found");
    group->parentId = parent->second->id;
    if (!skipChecks)
    {
        if (SiblingHasName(*hierarchy, *group, group->parentUuid))
            throw CLocalizedException("CreateGroup: user group with same name already exist in target group",
                                      kSameNameOnCreation);
        if (ChainLength(*hierarchy, group->parentUuid, kMaximumDepth) >= kMaximumDepth)
            throw CLocalizedException("CreateGroup: maximum depth in group tree was exceeded",
                                      kDepthExceeded);
    }
    group->Store(work, actingUser, -1);
    EnterGroup(*hierarchy, group);
}

void Modifier::ModifyUserGroup(const GroupPtr& group, std::int64_t versionGuard)
{
    const auto found = hierarchy->groups.find(group->uuid);
    if (found == hierarchy->groups.end())
        throw std::runtime_error("ModifyUserGroup: group not found");
    const GroupPtr current = found->second;
    const auto sameName = []
    {
        return CLocalizedException("ModifyGroup: static group with same name already exist in target group",
                                   kSameNameOnChange);
    };

    if (group->parentUuid == current->parentUuid)
    {
        if (SiblingHasName(*hierarchy, *group, group->parentUuid))
            throw sameName();
    }
    else
    {
        if (group->parentUuid == group->uuid)
            throw std::runtime_error("ModifyUserGroup: group will be parent to itself");
        const CSubtree subtree =
            WalkSubtree(*hierarchy, current, versionGuard, "ModifyUserGroup: version conflict in nested user",
                        "ModifyUserGroup: version conflict in nested user group");
        const auto target = hierarchy->groups.find(group->parentUuid);
        if (target == hierarchy->groups.end())
            throw std::runtime_error("ModifyUserGroup: target group not found");
        group->parentId = target->second->id;
        if (SiblingHasName(*hierarchy, *group, group->parentUuid))
            throw sameName();
        for (const auto& below : subtree.groups)
            if (below->uuid == group->parentUuid)
                throw std::runtime_error("ModifyStaffGroup: target group is inside group subtree");
        // The group's new level is the target's plus one; its subtree reaches
        // as many levels further down as it has.
        const int newLevel = ChainLength(*hierarchy, group->parentUuid, kMaximumDepth) + 1;
        if (newLevel + SubtreeHeight(*hierarchy, current->uuid) > kMaximumDepth)
            throw CLocalizedException("ModifyStaffGroup: maximum depth in group tree was exceeded",
                                      kDepthExceeded);
    }

    EraseGroup(*hierarchy, *current);
    EnterGroup(*hierarchy, group);
}

void Modifier::RemoveGroup(const GroupPtr& group, std::int64_t versionGuard,
                           std::vector<GroupPtr>& removedGroups, std::vector<MemberPtr>& removedUsers)
{
    // The whole subtree is checked before anything is marked, so a conflict
    // leaves every record as it was.
    const CSubtree subtree =
        WalkSubtree(*hierarchy, group, versionGuard, "RemoveGroup: version conflict in nested user",
                    "RemoveGroup: version conflict in nested group");
    for (const auto& removed : subtree.groups)
    {
        removed->removed = true;
        removedGroups.push_back(removed);
    }
    for (const auto& removed : subtree.users)
    {
        removed->removed = true;
        removedUsers.push_back(removed);
    }
    // The caller's record of the group may differ from the stored one; the
    // stored one is what the indexes hold.
    for (const auto& removed : subtree.groups)
    {
        const auto stored = hierarchy->groups.find(removed->uuid);
        if (stored != hierarchy->groups.end())
            EraseGroup(*hierarchy, *stored->second);
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
