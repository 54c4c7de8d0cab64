/*
 * Answers lookups by uuid text against the staff tree that the modifier shares with its hierarchy.
 * The two copy methods return records detached from the tree, while the group and user listings
 * return the tree's own shared objects, so a change made through those shows in the hierarchy. The
 * listings append to the caller's vector without clearing it, and the recursive ones are built
 * from the single-level ones. LoadUser also reads the user's row through the given work.
 */
#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>

#include "database/dialect/SqlHelpers.h"
#include "database/staff/UniqueModifier.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

using Modifier = CStaffUserGroupHierarchy::CUniqueModifier;

CStaffUserGroupHierarchy::MemberPtr Modifier::LoadUser(const std::string& user, CTransactionWork& work)
{
    const Uuid uuid = ParseUuid(user);
    // The tree decides which users exist, so a uuid it does not hold gives null without a database
    // read.
    if (hierarchy->members.count(uuid) == 0)
        return nullptr;
    // The row goes into a fresh object that is not put into the tree; the caller gets its current
    // state beside the member held there.
    auto loaded = std::make_shared<CStaffUser>();
    if (!loaded->Load(work, uuid))
        return nullptr;
    // The row names its group by id; the tree gives the group's uuid.
    for (const auto& [parentId, group] : hierarchy->childGroupsByParentId)
        if (group->id == loaded->parentId)
        {
            // A row with parentId 12 takes the uuid of the group whose id is 12. When no group has
            // that id, parentUuid stays as Load left it.
            loaded->parentUuid = group->uuid;
            break;
        }
    return loaded;
}

CStaffUserGroupHierarchy::MemberPtr Modifier::CopyUser(const std::string& user)
{
    const auto stored = hierarchy->members.find(ParseUuid(user));
    return stored == hierarchy->members.end() ? nullptr : std::make_shared<CStaffUser>(*stored->second);
}

CStaffUserGroupHierarchy::GroupPtr Modifier::CopyUserGroup(const std::string& group)
{
    const auto stored = hierarchy->groups.find(ParseUuid(group));
    return stored == hierarchy->groups.end() ? nullptr : std::make_shared<CStaffUserGroup>(*stored->second);
}

void Modifier::GetChildGroupsByParent(const std::string& group, std::vector<GroupPtr>& children)
{
    const Uuid uuid = ParseUuid(group);
    // An unknown group and a group without children both give an empty range below; this check
    // tells them apart by throwing for the former.
    if (hierarchy->groups.count(uuid) == 0)
        throw std::runtime_error("GetChildGroupsByParent: Group was not found");
    const auto [first, last] = hierarchy->childGroupsByParentUuid.equal_range(uuid);
    for (auto child = first; child != last; ++child)
        children.push_back(child->second);
}

void Modifier::GetChildGroupsByParentRecursive(const std::string& group, std::vector<GroupPtr>& descendants)
{
    std::vector<GroupPtr> children;
    GetChildGroupsByParent(group, children);
    // Each child's subtree is appended before the children themselves, so a group comes after all
    // of its descendants. If A holds B and C, and B holds D, the call for A appends D, B, C. A
    // itself is not included, and the recursion ends only because the tree has no cycles.
    for (const auto& child : children)
        GetChildGroupsByParentRecursive(boost::uuids::to_string(child->uuid), descendants);
    descendants.insert(descendants.end(), children.begin(), children.end());
}

void Modifier::GetUsersByParentGroup(const std::string& group, std::vector<MemberPtr>& users)
{
    const Uuid uuid = ParseUuid(group);
    if (hierarchy->groups.count(uuid) == 0)
        throw std::runtime_error("GetUsersByParentGroup: Group was not found");
    // A group may have no entry in membersByGroup; that means no users and is not an error.
    const auto members = hierarchy->membersByGroup.find(uuid);
    if (members != hierarchy->membersByGroup.end())
        users.insert(users.end(), members->second.begin(), members->second.end());
}

void Modifier::GetUsersByParentGroupRecursive(const std::string& group, std::vector<MemberPtr>& users)
{
    // The group's own users come first, then those of its descendants in the order of
    // GetChildGroupsByParentRecursive. An unknown group throws here, before anything is appended.
    GetUsersByParentGroup(group, users);
    std::vector<GroupPtr> descendants;
    GetChildGroupsByParentRecursive(group, descendants);
    for (const auto& descendant : descendants)
        GetUsersByParentGroup(boost::uuids::to_string(descendant->uuid), users);
}

CStaffUserGroupHierarchy::GroupPtr Modifier::FindChildGroupByName(const std::string& parent,
                                                                  const std::string& name)
{
    // Only direct children are searched, and the name must match exactly, including case. An
    // unknown parent gives an empty range and so null, not the exception that the listings raise.
    const auto [first, last] = hierarchy->childGroupsByParentUuid.equal_range(ParseUuid(parent));
    for (auto child = first; child != last; ++child)
        if (child->second->name == name)
            return child->second;
    return nullptr;
}

void Modifier::UpdateUsers(const std::vector<UserPtr>& users)
{
    hierarchy->SetUsers(users);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
