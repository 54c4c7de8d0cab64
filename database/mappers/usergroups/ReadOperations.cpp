/*
 * Answers questions about staff groups, staff users and their computers, and loads the whole staff
 * tree for the hierarchy. Apart from GetPlaceholders, which asks the hierarchy directly, the
 * methods run as RunFrame steps and fill the caller's outputs inside the step. As a step can run
 * more than once, each output is overwritten or cleared there. Group and user data come through
 * the staff modifier, computer assignments from the relation rows, which are found by numeric
 * object id.
 */
#include <boost/uuid/uuid_io.hpp>

#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/usergroups/UserGroupsManagementMapper.h"
#include "database/staff/StaffUserToDeviceRelation.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

// The same values as kUserNotFoundCode and kGroupNotFoundCode in OperationCodes.h. A change has to
// be made in both places, or reading and changing would report the same failure with different
// codes.
constexpr std::uint64_t kStaffUserNotFound = 0x400000020;
constexpr std::uint64_t kStaffGroupNotFound = 0x40000001F;

// Gives the 36-character lower-case form with hyphens, the text form in which the methods below
// hand out uuids.
std::string UuidText(const boost::uuids::uuid& uuid)
{
    return boost::uuids::to_string(uuid);
}

// The numeric object id of a uuid text, made by the change log when the
// object has none yet.
std::int32_t ObjectIdOf(CStaticObjectChangesMapper& changes, CTransactionWork& work, const std::string& uuid)
{
    std::int32_t id = 0;
    // Because this can create an id, a method that only reads may still write; the new id is kept
    // because RunFrame commits such steps too.
    changes.CreateObjectId(work, ParseUuid(uuid), id);
    return id;
}

}  // namespace

// Name, description, data and parent come from the copy the tree holds; the frame's work is used
// only to fetch the version guard.
void CUserGroupsManagementMapper::GetUserGroup(IAuditLog*, const std::string& actingUser,
                                               const std::string& group,
                                               StaticObjectIdentification& identification,
                                               StaticObjectData& staticObjectData,
                                               UserGroupData& userGroupData, std::string& parentGroup)
{
    RunFrame(
        {.workName = "CUserGroupsManagementMapper::GetUserGroup"},
        [&](FrameContext& frame)
        {
            // Asked before the lookup, so a caller without the read right is refused here and does
            // not get as far as the not-found answer.
            frame.staff->AuthorizeUser(actingUser, group, true, false);
            const auto record = frame.staff->CopyUserGroup(group);
            if (!record)
                throw Brix::Common::Module::CLocalizedException("GetUserGroup: Specified group was not found",
                                                                kStaffGroupNotFound);
            // The group's own guard is not what the console compares:
            // the last replication transaction stands for the tree.
            identification.set_versionguard(m_changesMapper->GetLastReplicationTransactionId(frame.work));
            identification.mutable_uuid()->set_uuid(UuidText(record->uuid));
            staticObjectData.set_name(record->name);
            staticObjectData.set_description(record->description);
            // CopyFrom clears the target first, so fields the caller or an earlier attempt had set
            // do not mix with the stored data.
            userGroupData.CopyFrom(record->data);
            parentGroup = UuidText(record->parentUuid);
        });
}

// Differs from GetUserGroup in two ways: the user is loaded with the frame's work, and the guard
// handed out is the user's own, not the last replication transaction.
void CUserGroupsManagementMapper::GetUser(IAuditLog*, const std::string& actingUser, const std::string& user,
                                          StaticObjectIdentification& identification,
                                          StaticObjectData& staticObjectData, UserData& userData,
                                          std::string& parentGroup)
{
    RunFrame({.workName = "CUserGroupsManagementMapper::GetUser"},
             [&](FrameContext& frame)
             {
                 frame.staff->AuthorizeUser(actingUser, user, true, false);
                 const auto record = frame.staff->LoadUser(user, frame.work);
                 if (!record)
                     throw Brix::Common::Module::CLocalizedException("GetUser: Specified user was not found",
                                                                     kStaffUserNotFound);
                 identification.mutable_uuid()->set_uuid(UuidText(record->uuid));
                 identification.set_versionguard(record->GetVersionGuard());
                 staticObjectData.set_name(record->name);
                 staticObjectData.set_description(record->description);
                 userData.CopyFrom(record->data);
                 parentGroup = UuidText(record->parentUuid);
             });
}

// The frame is asked for no staff modifier because the step takes its own. With the default
// options a second modifier would be requested on the same hierarchy while the frame still held
// the first.
void CUserGroupsManagementMapper::GetComputersCountByUser(IAuditLog* auditLog, const std::string& actingUser,
                                                          const std::string& user, std::int32_t& count)
{
    RunFrame({.auditLog = auditLog, .staffModifier = false},
             [&](FrameContext& frame)
             {
                 // Set before anything else, so the early return below reports 0 and not a value
                 // left by the caller or an earlier attempt.
                 count = 0;
                 // Only a staff user the caller may read is counted; one the
                 // hierarchy does not know has no computers. The modifier is
                 // held for the check only.
                 {
                     StaffModifier staff(*m_staffHierarchy);
                     // Leaves only the step: RunFrame goes on to commit and the caller gets 0
                     // without an error. The right is not asked in this case.
                     if (!staff.CopyUser(user))
                         return;
                     staff.AuthorizeUser(actingUser, user, true, false);
                 }
                 CStaffUserToDeviceRelation::Relations relations;
                 // The relation rows are keyed by numeric id, so the uuid is translated first.
                 // Three rows for the user give a count of 3.
                 CStaffUserToDeviceRelation::GetAllByUser(ObjectIdOf(*m_changesMapper, frame.work, user),
                                                          frame.work, relations);
                 count = static_cast<std::int32_t>(relations.size());
             });
}

// Opens no transaction and checks no right itself; the acting user is passed on to the hierarchy
// with the request.
void CUserGroupsManagementMapper::GetPlaceholders(IAuditLog*, const std::string& actingUser,
                                                  Placeholders& placeholders)
{
    m_staffHierarchy->GetPlaceholders(actingUser, placeholders);
}

// Answers from the tree alone and changes nothing in it, so the modifier is not registered with
// the work as an invalidator.
void CUserGroupsManagementMapper::GetUsersByParentGroup(IAuditLog* auditLog, const std::string& actingUser,
                                                        const std::string& group,
                                                        std::vector<std::string>& users)
{
    // Empties the list even if the frame fails before the step starts, so the caller is not left
    // with old entries.
    users.clear();
    RunFrame({.auditLog = auditLog, .invalidator = false},
             [&](FrameContext& frame)
             {
                 // Needed again for a repeated attempt: if the first one had added 2 uuids, the
                 // second would append to them and return 4.
                 users.clear();
                 frame.staff->AuthorizeUser(actingUser, group, true, false);
                 std::vector<CStaffUserGroupHierarchy::MemberPtr> members;
                 frame.staff->GetUsersByParentGroup(group, members);
                 for (const auto& member : members)
                     users.push_back(UuidText(member->uuid));
             });
}

// Takes the same course as GetUsersByParentGroup, for the groups whose parent is the given one. A
// group without children gives an empty list, not an error.
void CUserGroupsManagementMapper::GetChildGroupsByParent(IAuditLog* auditLog, const std::string& actingUser,
                                                         const std::string& group,
                                                         std::vector<std::string>& groups)
{
    groups.clear();
    RunFrame({.auditLog = auditLog, .invalidator = false},
             [&](FrameContext& frame)
             {
                 groups.clear();
                 frame.staff->AuthorizeUser(actingUser, group, true, false);
                 std::vector<CStaffUserGroupHierarchy::GroupPtr> children;
                 frame.staff->GetChildGroupsByParent(group, children);
                 for (const auto& child : children)
                     groups.push_back(UuidText(child->uuid));
             });
}

// The object asked about is a computer, so the right is checked in the group hierarchy and the
// frame needs no staff modifier.
void CUserGroupsManagementMapper::GetUsersByComputer(IAuditLog* auditLog, const std::string& actingUser,
                                                     const std::string& computer,
                                                     std::vector<std::string>& users)
{
    users.clear();
    RunFrame({.auditLog = auditLog, .staffModifier = false},
             [&](FrameContext& frame)
             {
                 users.clear();
                 // This check answers with a bool where the staff modifier's AuthorizeUser is
                 // called as a statement, so the refusal has to be thrown here.
                 if (!m_groupHierarchy->IsUserAuthorized(actingUser, computer, true, false, false))
                     throw Brix::Common::Security::CSecurityException("AuthorizeUser: User " + actingUser +
                                                                      " is not authorized to access object " +
                                                                      computer + " for: read");
                 CStaffUserToDeviceRelation::Relations relations;
                 CStaffUserToDeviceRelation::GetAllByComputer(
                     ObjectIdOf(*m_changesMapper, frame.work, computer), frame.work, relations);
                 // The relation carries the user's uuid, so no way back from numeric id to uuid is
                 // needed.
                 for (const auto& relation : relations)
                     users.push_back(UuidText(relation->userUuid));
             });
}

// Takes no acting user and checks no right: it fills the tree for everyone, and the methods that
// answer a caller do the checking.
void CUserGroupsManagementMapper::HierarchyLoader(std::vector<CStaffUserGroupHierarchy::GroupPtr>& groups,
                                                  std::vector<CStaffUserGroupHierarchy::MemberPtr>& users)
{
    // Runs inside the hierarchy's own lazy load, which holds its lock: no
    // modifier and no invalidator here.
    RunFrame({.staffModifier = false, .workName = "CUserGroupsManagementMapper::HierarchyLoader"},
             [&](FrameContext& frame)
             {
                 groups.clear();
                 users.clear();
                 // Both lists are read in one work, so the groups and the users that refer to them
                 // as parents come from the same transaction.
                 CStaffUserGroup::LoadAll(frame.work, groups);
                 CStaffUser::LoadAll(frame.work, users);
             });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
