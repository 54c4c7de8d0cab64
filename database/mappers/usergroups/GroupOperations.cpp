/*
 * Creates, changes and moves a staff user group, each inside a RunFrame step that is committed
 * only when it returns normally. A step works on a group object, new or copied from the staff
 * modifier, and describes the change to the audit log before the tree changes, so the paths in the
 * detail show the old position. The modifier then takes the object into the tree, and the caller's
 * output gets its uuid last. A duplicate name, an unknown group or a refused right is thrown out
 * of the step, which skips the commit.
 */
#include <google/protobuf/util/message_differencer.h>

#include <boost/uuid/uuid_io.hpp>

#include "database/dialect/SqlHelpers.h"
#include "database/mappers/usergroups/OperationAudit.h"
#include "database/mappers/usergroups/OperationCodes.h"
#include "database/mappers/usergroups/StaffGroupPath.h"
#include "database/mappers/usergroups/UserGroupsManagementMapper.h"
#include "database/staff/StaffAuditEntry.h"
#include "database/staff/StaffUserGroup.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/interfaces/AuditLog.h"

// Creating, changing and moving one staff user group: the write right, the
// audit entries, the change of the tree through the staff modifier and the
// stored row, in one attempt.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Module::CLocalizedException;
using google::protobuf::util::MessageDifferencer;
namespace Labels = StaffAuditLabels;
using UserGroupsCodes::kGroupNotFoundCode;
using UserGroupsCodes::kPredefinedGroupCode;

// These ids lie above 4294967295, the largest 32-bit unsigned value, so they must stay in a 64-bit
// type. Each one goes with a fixed order of arguments, set where it is used.
constexpr std::uint64_t kGroupCreatedMessage = 4294970639;
constexpr std::uint64_t kGroupRenamedMessage = 4294970641;
constexpr std::uint64_t kGroupDescriptionMessage = 4294969620;
constexpr std::uint64_t kGroupDataMessage = 4294970640;
constexpr std::uint64_t kGroupMovedMessage = 4294970642;
// Needs 35 bits, so a 32-bit type would cut off its upper part. It stands here because
// CreateUserGroup alone raises it; codes used by several operations are in UserGroupsCodes.
constexpr std::uint64_t kSameNameCode = 0x400000022;

// Copies the 16 bytes of the uuid in their stored order into the array the audit log takes.
// std::copy does not check the target, so that array must hold at least 16 bytes.
Brix::Common::Module::IAuditLog::UuidBytes BytesOf(const boost::uuids::uuid& uuid)
{
    Brix::Common::Module::IAuditLog::UuidBytes bytes{};
    std::copy(uuid.begin(), uuid.end(), bytes.begin());
    return bytes;
}

}  // namespace

// Both refusals come before the group object is made: the missing right first, then the name
// already taken under the same parent. There is no separate Store call as in the two operations
// below; CreateGroup gets the frame's work itself.
void CUserGroupsManagementMapper::CreateUserGroup(IAuditLog* auditLog, const std::string& actingUser,
                                                  const StaticObjectData& staticObjectData,
                                                  const UserGroupData& userGroupData,
                                                  const std::string& parentGroup,
                                                  StaticObjectIdentification& created)
{
    RunFrame({.auditLog = auditLog},
             [&](FrameContext& frame)
             {
                 StaffModifier& staff = *frame.staff;
                 // The right is asked on the parent, since the new group has no uuid to ask it on
                 // yet. The flags false, true ask for write, the reverse of the pair the read
                 // operations pass.
                 staff.AuthorizeUser(actingUser, parentGroup, false, true);
                 if (staff.FindChildGroupByName(parentGroup, staticObjectData.name()))
                     throw CLocalizedException(
                         "CreateUserGroup: user group with same name already exists in target user group",
                         kSameNameCode);
                 auto group = std::make_shared<CStaffUserGroup>();
                 group->name = staticObjectData.name();
                 group->description = staticObjectData.description();
                 group->data = userGroupData;
                 group->parentUuid = ParseUuid(parentGroup);
                 // The entry names its group once the group has its uuid.
                 OpenStaffAuditEntry(auditLog, Labels::kGroupDomain, std::string(), Labels::kCreated);
                 // The detail needs only the name and the parent's path, both known before the
                 // group enters the tree.
                 SetStaffAuditDetail(auditLog, kGroupCreatedMessage,
                                     {group->name, GroupPath(staff, group->parentUuid)});
                 // The audit target and the output below both read group->uuid, so they have to
                 // stay after this call.
                 staff.CreateGroup(frame.work, actingUser, group, false);
                 // The target goes to the entry opened last, so no other entry may be opened
                 // between the one above and this line.
                 if (auditLog != nullptr)
                     auditLog->AddTargetToLastLog(BytesOf(group->uuid));
                 group->WriteUuidTo(created);
             });
}

// Compares the stored group with the request and opens one audit entry for each part that differs.
// A request with a new name and a new description gives two entries; one that repeats the stored
// values gives none, but still passes the right check and is stored.
void CUserGroupsManagementMapper::ModifyUserGroup(IAuditLog* auditLog, const std::string& actingUser,
                                                  const StaticObjectIdentification& identification,
                                                  const StaticObjectData& staticObjectData,
                                                  const UserGroupData& userGroupData,
                                                  StaticObjectIdentification& modified)
{
    RunFrame({.auditLog = auditLog},
             [&](FrameContext& frame)
             {
                 StaffModifier& staff = *frame.staff;
                 const std::string& uuid = identification.uuid().uuid();
                 // Working on a copy keeps the old name, description and data at hand for the
                 // comparisons until the fields are overwritten further down.
                 const auto group = staff.CopyUserGroup(uuid);
                 if (!group)
                     throw CLocalizedException("ModifyUserGroup: Specified group was not found",
                                               kGroupNotFoundCode);
                 const std::string& name = staticObjectData.name();
                 const std::string parentPath = GroupPath(staff, group->parentUuid);
                 // Opening and detailing stay together because the detail goes to the last entry.
                 // With up to three entries in a row, opening them all first would leave the
                 // earlier ones without detail.
                 const auto audit = [&](std::uint64_t message, std::vector<std::string> arguments)
                 {
                     OpenStaffAuditEntry(auditLog, Labels::kGroupDomain, uuid, Labels::kModified);
                     SetStaffAuditDetail(auditLog, message, arguments);
                 };
                 // Renaming A to B under the path P passes A, P, B. The two entries after it use
                 // the new name, so a description changed in the same request is reported for B.
                 if (group->name != name)
                     audit(kGroupRenamedMessage, {group->name, parentPath, name});
                 if (group->description != staticObjectData.description())
                     audit(kGroupDescriptionMessage, {name, parentPath, staticObjectData.description()});
                 // Equivalent treats an unset field and one set to its default value as equal, so
                 // a request that merely spells out a default opens no entry.
                 if (!MessageDifferencer::Equivalent(group->data, userGroupData))
                     audit(kGroupDataMessage, {name, parentPath});

                 // Up to here only the audit log has been touched; a refusal leaves the copy, the
                 // tree and the row as they were.
                 staff.AuthorizeUser(actingUser, uuid, false, true);
                 group->name = name;
                 group->description = staticObjectData.description();
                 group->data = userGroupData;
                 staff.ModifyUserGroup(group, -1);
                 group->Store(frame.work, actingUser, identification.versionguard());
                 group->WriteUuidTo(modified);
             });
}

// Changes only the parent of the copied group; name, description and data are stored as they were
// loaded.
void CUserGroupsManagementMapper::MoveUserGroup(IAuditLog* auditLog, const std::string& actingUser,
                                                const StaticObjectIdentification& identification,
                                                const std::string& targetGroup,
                                                StaticObjectIdentification& moved)
{
    RunFrame(
        {.auditLog = auditLog},
        [&](FrameContext& frame)
        {
            StaffModifier& staff = *frame.staff;
            const std::string& uuid = identification.uuid().uuid();
            const auto group = staff.CopyUserGroup(uuid);
            if (!group)
                throw CLocalizedException("MoveUserGroup: Specified group was not found", kGroupNotFoundCode);
            const auto target = ParseUuid(targetGroup);
            OpenStaffAuditEntry(auditLog, Labels::kGroupDomain, uuid, Labels::kMoved);
            // The arguments are the name, the old parent's path and the new parent's path. The old
            // one comes from group->parentUuid, so this must run before that field is overwritten.
            SetStaffAuditDetail(auditLog, kGroupMovedMessage,
                                {group->name, GroupPath(staff, group->parentUuid), GroupPath(staff, target)});
            if (uuid == CStaffUserGroupHierarchy::kRootStaffGroup)
                throw CLocalizedException("MoveStaffGroup: Predefined staff group can not be moved",
                                          kPredefinedGroupCode);
            // A move needs the write right on both ends, the group itself and the group that
            // receives it; either refusal stops it before the tree changes.
            staff.AuthorizeUser(actingUser, uuid, false, true);
            staff.AuthorizeUser(actingUser, targetGroup, false, true);
            group->parentUuid = target;
            staff.ModifyUserGroup(group, identification.versionguard());
            group->Store(frame.work, actingUser, identification.versionguard());
            group->WriteUuidTo(moved);
        });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
