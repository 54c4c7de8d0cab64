/*
 * Removes a list of staff users, or one group together with what the modifier reports as removed
 * with it. Both operations check the write right before they change the tree, then take each
 * object out through the staff modifier and call its Store with the frame's work. An exception on
 * the way skips the commit for everything done in that step. Audit entries are opened before the
 * removal, while names and paths can still be read.
 */
#include <boost/uuid/uuid_io.hpp>
#include <set>

#include "database/mappers/usergroups/OperationAudit.h"
#include "database/mappers/usergroups/OperationCodes.h"
#include "database/mappers/usergroups/StaffGroupPath.h"
#include "database/mappers/usergroups/UserGroupsManagementMapper.h"
#include "database/staff/StaffAuditEntry.h"
#include "kernel/module/InterModuleException.h"

// Removing staff users and staff user groups: the tree changes in memory and
// the rows go in the same attempt; the removed users' computer assignments
// go through the change listener in the same work.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Module::CLocalizedException;
namespace Labels = StaffAuditLabels;
using UserGroupsCodes::kGroupNotFoundCode;
using UserGroupsCodes::kPredefinedGroupCode;
using UserGroupsCodes::kUserNotFoundCode;

// Both messages take the same two arguments: the name of the removed object and the path of its
// parent group.
constexpr std::uint64_t kUserRemovedMessage = 4294970638;
constexpr std::uint64_t kGroupRemovedMessage = 4294970643;

}  // namespace

// The list goes as a whole: if the third of five users is not found, the step ends there and the
// rows of the first two are not committed either. An empty list passes through both loops without
// effect.
void CUserGroupsManagementMapper::RemoveUser(IAuditLog* auditLog, const std::string& actingUser,
                                             const std::vector<StaticObjectIdentification>& users)
{
    RunFrame({.auditLog = auditLog},
             [&](FrameContext& frame)
             {
                 StaffModifier& staff = *frame.staff;
                 // Every right first, once per group, so that a refusal
                 // changes nothing.
                 std::set<std::string> groups;
                 // The set drops repeats, so five users from two groups lead to two checks, not
                 // five.
                 staff.GetGroupsForUserList(users, groups);
                 for (const auto& group : groups)
                     staff.AuthorizeUser(actingUser, group, false, true);

                 for (const auto& identification : users)
                 {
                     const std::string& uuid = identification.uuid().uuid();
                     // Opened before the lookup, so a user that is not found still has an entry,
                     // though one without detail.
                     OpenStaffAuditEntry(auditLog, Labels::kUserDomain, uuid, Labels::kRemoved);
                     const auto user = staff.LoadUser(uuid, frame.work);
                     if (!user)
                         throw CLocalizedException("RemoveUser: Specified user was not found",
                                                   kUserNotFoundCode);
                     SetStaffAuditDetail(auditLog, kUserRemovedMessage,
                                         {user->name, GroupPath(staff, user->parentUuid)});
                     // The same user object goes to the tree first and to Store second, with the
                     // version guard of its own list item.
                     staff.RemoveUser(user);
                     user->Store(frame.work, actingUser, identification.versionguard());
                 }
             });
}

void CUserGroupsManagementMapper::RemoveUserGroup(IAuditLog* auditLog, const std::string& actingUser,
                                                  const StaticObjectIdentification& identification)
{
    RunFrame({.auditLog = auditLog},
             [&](FrameContext& frame)
             {
                 StaffModifier& staff = *frame.staff;
                 const std::string& uuid = identification.uuid().uuid();
                 const auto group = staff.CopyUserGroup(uuid);
                 if (!group)
                     throw CLocalizedException("RemoveUserGroup: Specified group was not found",
                                               kGroupNotFoundCode);
                 // Name and path are read before RemoveGroup changes the tree. The root group is
                 // refused only after this, so an attempt to remove it has its entry too.
                 OpenStaffAuditEntry(auditLog, Labels::kGroupDomain, uuid, Labels::kRemoved);
                 SetStaffAuditDetail(auditLog, kGroupRemovedMessage,
                                     {group->name, GroupPath(staff, group->parentUuid)});
                 if (uuid == CStaffUserGroupHierarchy::kRootStaffGroup)
                     throw CLocalizedException("RemoveUserGroup: Predefined user group can not be removed",
                                               kPredefinedGroupCode);
                 // Asked once, on the requested group; the groups and users removed along with it
                 // are not checked one by one here.
                 staff.AuthorizeUser(actingUser, uuid, false, true);

                 const std::int64_t versionGuard = identification.versionguard();
                 std::vector<CStaffUserGroupHierarchy::GroupPtr> removedGroups;
                 std::vector<CStaffUserGroupHierarchy::MemberPtr> removedUsers;
                 // Fills both lists for the loops below. Nothing else here stores the requested
                 // group, so it has to be in removedGroups for its row to go.
                 staff.RemoveGroup(group, versionGuard, removedGroups, removedUsers);
                 for (const auto& removed : removedGroups)
                     removed->Store(frame.work, actingUser, versionGuard);
                 for (const auto& removed : removedUsers)
                 {
                     // Users need this extra call, which the groups do not get: RemoveGroup only
                     // reports them, and each is then taken out as in RemoveUser.
                     staff.RemoveUser(removed);
                     removed->Store(frame.work, actingUser, versionGuard);
                 }
             });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
