#include "database/staff/StaffUserGroupHierarchy.h"

#include <boost/uuid/uuid_io.hpp>
#include <mutex>

#include "database/hierarchy/CaseInsensitiveLess.h"
#include "infrastructure/utilities/staff/Invocation.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CStaffUserGroupHierarchy::CStaffUserGroupHierarchy(const std::string& rootGroup,
                                                   std::shared_ptr<spdlog::logger> logger)
    : Base(rootGroup, std::move(logger))
{
}

CStaffUserGroupHierarchy::~CStaffUserGroupHierarchy()
{
    // The placeholder entries hold pooled texts whose release edits the pool,
    // so they go first, while the pool still exists.
    userPlaceholders.clear();
    fleyweightStrings.clear();
}

void CStaffUserGroupHierarchy::RequestReload(bool usersPart)
{
    (usersPart ? m_usersReloadRequested : m_hierarchyReloadRequested).store(true);
}

void CStaffUserGroupHierarchy::LazyLoadHierarchy()
{
    if (m_hierarchyReloadRequested.exchange(false))
        hierarchyDirty = true;
    if (m_usersReloadRequested.exchange(false))
        usersDirty = true;

    // The template clears a part's flag before loading it; a part whose load
    // fails is marked again, so a missing root or a database error is
    // retried by the next caller rather than leaving a half-built tree. The
    // two parts load one after the other so that a failure is charged to the
    // part that failed.
    const bool usersWereDirty = usersDirty;
    if (hierarchyDirty)
    {
        usersDirty = false;
        try
        {
            Base::LazyLoadHierarchy();
        }
        catch (...)
        {
            hierarchyDirty = true;
            usersDirty = usersWereDirty;
            throw;
        }
        usersDirty = usersWereDirty;
    }
    if (usersDirty)
    {
        try
        {
            Base::LazyLoadHierarchy();
        }
        catch (...)
        {
            usersDirty = true;
            throw;
        }
    }
}

void CStaffUserGroupHierarchy::AddMember(const MemberPtr& member)
{
    Base::AddMember(member);
    usersByIdentity[member->parentUuid][IdentityOf(*member)] = member;
}

void CStaffUserGroupHierarchy::EraseMember(const Uuid& uuid)
{
    const auto member = members.find(uuid);
    if (member == members.end())
        return;
    const auto group = usersByIdentity.find(member->second->parentUuid);
    if (group != usersByIdentity.end())
    {
        // The inner map is ordered by identity, so every entry equal to the
        // user's identity is this one key.
        group->second.erase(IdentityOf(*member->second));
        if (group->second.empty())
            usersByIdentity.erase(group);
    }
    Base::EraseMember(uuid);
}

void CStaffUserGroupHierarchy::SetUsers(const std::vector<UserPtr>& loaded)
{
    users.clear();
    for (const auto& loadedUser : loaded)
    {
        // The security store may hand the same records to the group
        // hierarchy, which derives rights of its own from them; this tree
        // keeps its own record with only the rows on staff user groups.
        auto user = std::make_shared<CUser>(*loadedUser);
        user->groupRights.clear();
        user->accessTypeRights.clear();
        for (const auto& row : user->accessRows)
            if (groups.count(row.object) != 0)
                user->groupRights.push_back({row.permissionSet, row.object, row.read, row.use, row.write});
        users.emplace(boost::uuids::to_string(user->userUuid), std::move(user));
    }
}

void CStaffUserGroupHierarchy::OnMembersLoaded()
{
    usersByIdentity.clear();
    for (const auto& [uuid, user] : members)
    {
        usersByIdentity[user->parentUuid][IdentityOf(*user)] = user;
        AddUserPlaceholderCaching(user);
    }
}

bool CStaffUserGroupHierarchy::HasUser(const std::string& user)
{
    std::lock_guard lock(hierarchyMutex);
    LazyLoadHierarchy();
    return users.count(user) != 0;
}

void CStaffUserGroupHierarchy::GetUserDirectAccessRights(const std::string& user,
                                                         std::vector<CRight>& directRights,
                                                         bool withEffective,
                                                         std::vector<std::string>& effectiveGroups,
                                                         std::vector<std::string>& effectiveAccessTypes,
                                                         std::vector<CEffectiveRight>& effectiveRights)
{
    {
        std::lock_guard lock(hierarchyMutex);
        LazyLoadHierarchy();
    }
    Base::GetUserDirectAccessRights(user, directRights, withEffective, effectiveGroups, effectiveAccessTypes,
                                    effectiveRights);
}

int CStaffUserGroupHierarchy::CompareUserIdentity(const UserIdentity& left, const UserIdentity& right)
{
    if (!left.SID.empty() || !right.SID.empty())
    {
        if (left.SID.empty())
            return -1;
        if (right.SID.empty())
            return 1;
        const int order = left.SID.compare(right.SID);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    const CCaseInsensitiveLess less;
    if (less(left.name, right.name))
        return -1;
    return less(right.name, left.name) ? 1 : 0;
}

void GetGroupsByUser(CStaffUserGroupHierarchy& hierarchy, const std::string& user,
                     std::vector<CAccessibleStaffGroup>& result)
{
    hierarchy.GetGroupsByUser(user, result);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
