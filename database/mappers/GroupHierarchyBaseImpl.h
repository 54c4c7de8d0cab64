#pragma once

// Definitions of the group hierarchy template; included by its header.

#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>

#include "database/dal/UuidText.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace HierarchyIds
{
/// Receives the groups and members whose parent group is not loaded.
inline constexpr const char* kLostAndFoundGroup = "00000000-0000-0000-7001-000000000002";
}  // namespace HierarchyIds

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
    const auto parent = membersByGroup.find(HierarchyParentUuid(*member->second));
    if (parent != membersByGroup.end())
    {
        parent->second.erase(member->second);
        if (parent->second.empty())
            membersByGroup.erase(parent);
    }
    members.erase(member);
}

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
                if (row.object == kGroupAccessType)
                    user->groupRights.push_back({kNil, group->second, row.read, row.use, row.write});
                user->accessTypeRights.push_back({group->second, row.object, row.read, row.use, row.write});
            }
        }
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
    const std::string&, std::vector<CRight>&, bool, std::vector<std::string>&, std::vector<std::string>&,
    std::vector<CEffectiveRight>&)
{
    throw std::runtime_error("GetUserDirectAccessRights: Unknown user");
}

template <class TGroup, class TMember, class TObject>
void CGroupHierarchyBase<TGroup, TMember, TObject>::LazyLoadHierarchy()
{
    if (hierarchyDirty)
    {
        hierarchyDirty = false;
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
            if (groups.at(group->uuid) != group)
                continue;  // a later record of a uuid already loaded
            auto& parentUuid = HierarchyParentUuid(*group);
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
            auto& parentUuid = HierarchyParentUuid(*member);
            if (groups.count(parentUuid) == 0)
                parentUuid = lostAndFound;
            membersByGroup[parentUuid].insert(member);
        }
        OnMembersLoaded();
    }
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
