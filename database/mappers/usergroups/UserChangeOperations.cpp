/*
 * Changes a staff user's own data or moves a list of users to another group, each call inside one
 * operation frame. Both paths load the record, describe the change in the audit log while the old
 * values are still there, check the acting user's rights, and only then set the new values and
 * pass the record to the staff modifier. A missing user ends the whole call with an exception. A
 * name clash during a move is instead remembered and raised after the frame has finished.
 */
#include <google/protobuf/util/message_differencer.h>
#include <boost/uuid/uuid_io.hpp>

#include "database/dialect/SqlHelpers.h"
#include "database/mappers/usergroups/OperationAudit.h"
#include "database/mappers/usergroups/OperationCodes.h"
#include "database/mappers/usergroups/StaffGroupPath.h"
#include "database/mappers/usergroups/UserGroupsManagementMapper.h"
#include "database/staff/StaffAuditEntry.h"
#include "database/staff/StaffUser.h"
#include "kernel/module/InterModuleException.h"

// Changing staff users and moving them to another group: each user's record
// is read from the database, audited, checked and handed to the staff
// modifier, which applies the tree's rules, stores it and re-indexes it.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Module::CLocalizedException;
using google::protobuf::util::MessageDifferencer;
namespace Labels = StaffAuditLabels;
using UserGroupsCodes::kUserNotFoundCode;

constexpr std::uint64_t kUserRenamedMessage = 4294970636;
constexpr std::uint64_t kUserDescriptionMessage = 4294969619;
constexpr std::uint64_t kUserDataMessage = 4294970635;
constexpr std::uint64_t kUserMovedMessage = 4294970637;
constexpr std::uint64_t kUsernameClashCode = 0x100005007;

}  // namespace

void CUserGroupsManagementMapper::ModifyUser(IAuditLog* auditLog, const std::string& actingUser,
                                             const StaticObjectIdentification& identification,
                                             const StaticObjectData& staticObjectData,
                                             const UserData& userData, StaticObjectIdentification& modified)
{
    RunFrame({.auditLog = auditLog},
             [&](FrameContext& frame)
             {
                 StaffModifier& staff = *frame.staff;
                 const std::string& uuid = identification.uuid().uuid();
                 // The identification comes from the caller and may name a user that is gone, so
                 // the result is tested before it is used.
                 const auto user = staff.LoadUser(uuid, frame.work);
                 if (!user)
                     throw CLocalizedException("ModifyUser: Specified user was not found", kUserNotFoundCode);
                 const std::string& name = staticObjectData.name();
                 const std::string& description = staticObjectData.description();
                 const std::string groupPath = GroupPath(staff, user->parentUuid);
                 // Each call opens its own entry, so a change of both name and data gives two
                 // entries and a call that changes nothing gives none.
                 const auto audit = [&](std::uint64_t message, std::vector<std::string> arguments)
                 {
                     OpenStaffAuditEntry(auditLog, Labels::kUserDomain, uuid, Labels::kModified);
                     SetStaffAuditDetail(auditLog, message, arguments);
                 };
                 // These comparisons have to come before the assignments below, after which old
                 // and new would be equal. Renaming "anna" to "berta" with a new description
                 // passes "anna", the path and "berta" to the first message, then "berta", the
                 // path and the description to the second.
                 if (user->name != name)
                     audit(kUserRenamedMessage, {user->name, groupPath, name});
                 if (user->description != description)
                     audit(kUserDescriptionMessage, {name, groupPath, description});
                 // Equivalent treats an unset field and one explicitly set to its default as the
                 // same, so such a difference alone makes no entry.
                 if (!MessageDifferencer::Equivalent(user->data, userData))
                     audit(kUserDataMessage, {user->name, groupPath});

                 // The check comes after the audit details are set, so they are already filled in
                 // when it refuses the change.
                 staff.AuthorizeUser(actingUser, uuid, false, true);
                 user->name = name;
                 // The SID is held both as a field of its own and inside the user data; both are
                 // set from the same message so that they agree.
                 user->SID = userData.sid();
                 user->description = description;
                 user->data = userData;
                 // The guard is the one the caller sent, not the one in the record just loaded, so
                 // it stands for the version the caller based the change on.
                 staff.ModifyUser(frame.work, actingUser, identification.versionguard(), user);
                 user->WriteUuidTo(modified);
             });
}

void CUserGroupsManagementMapper::MoveUser(IAuditLog* auditLog, const std::string& actingUser,
                                           const std::vector<StaticObjectIdentification>& users,
                                           const std::string& targetGroup,
                                           std::vector<StaticObjectIdentification>& moved)
{
    // A user that could not move because of a namesake in the target group
    // stays where it is; the others move and commit, and the clash is
    // reported once afterwards.
    bool clash = false;
    RunFrame({.auditLog = auditLog},
             [&](FrameContext& frame)
             {
                 StaffModifier& staff = *frame.staff;
                 // Entries from a failed attempt must not remain. Unlike an OutputMark, this also
                 // drops whatever the caller had in the list before the call.
                 moved.clear();
                 const auto target = ParseUuid(targetGroup);
                 for (const auto& identification : users)
                 {
                     const std::string& uuid = identification.uuid().uuid();
                     OpenStaffAuditEntry(auditLog, Labels::kUserDomain, uuid, Labels::kMoved);
                     const auto user = staff.LoadUser(uuid, frame.work);
                     if (!user)
                         throw CLocalizedException("MoveUser: Specified user was not found",
                                                   kUserNotFoundCode);
                     // Both paths are worked out before the parent is overwritten; afterwards the
                     // old group could no longer be named.
                     SetStaffAuditDetail(
                         auditLog, kUserMovedMessage,
                         {user->name, GroupPath(staff, user->parentUuid), GroupPath(staff, target)});
                     // A move needs rights on the user and on the target group. A refusal throws
                     // out of the step, so it stops the whole list and not just this user.
                     staff.AuthorizeUser(actingUser, uuid, false, true);
                     staff.AuthorizeUser(actingUser, targetGroup, false, true);
                     user->parentUuid = target;
                     bool stored = false;
                     // The modifier reports through the flag whether the user was stored. It
                     // starts as false for each user, so one user's success does not carry over to
                     // the next.
                     staff.ModifyUser(frame.work, actingUser, identification.versionguard(), user, &stored);
                     if (!stored)
                         clash = true;
                     // Users that stayed behind are added too, so the list matches the input in
                     // length and order. With three users of which the second clashes, it holds
                     // three entries and the clash is still thrown below.
                     user->WriteUuidTo(moved.emplace_back());
                 }
             });
    // Thrown outside the frame, because an exception inside the step would undo the moves that
    // succeeded. The caller therefore gets the exception with the output list already filled.
    if (clash)
        throw CLocalizedException("MoveUser: Username clash in target group", kUsernameClashCode);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
