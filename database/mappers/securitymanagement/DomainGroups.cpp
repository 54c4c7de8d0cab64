/*
 * Creates, changes and removes mapped domain groups and carries each change over to the members.
 * Creation runs in a plain frame, while changing and removing go through RunModification, so the
 * access rights are reloaded afterwards. Both of these load the group, check the acting user's
 * right on it, and pass each member to RecomputeMember, which works out his state from the groups
 * stored in the database. The order of store and recompute therefore matters: a change stores the
 * group first, whereas a removal names the group to leave out and removes it last.
 */
#include <algorithm>
#include <boost/uuid/uuid_io.hpp>

#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/security/SecurityGroupRecord.h"
#include "database/mappers/security/SecurityLookups.h"
#include "database/mappers/security/SecurityRelationRecord.h"
#include "database/mappers/security/SecurityUserRecord.h"
#include "database/mappers/securitymanagement/ConsoleAccounts.h"
#include "kernel/module/InterModuleException.h"

// Mapped domain groups: directory groups, known by their SID, whose members
// log in as domain users. A domain user's auto-logout time, disabled flag,
// home group and two-factor registration follow from the groups he is in,
// so changing or removing a group recomputes every member.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Module::CLocalizedException;
using namespace ConsoleAccounts;

constexpr std::int64_t kCreatedMessage = 0x100000421;
constexpr std::int64_t kDataChangedMessage = 0x100000422;
constexpr std::int64_t kRenamedMessage = 0x100000423;
constexpr std::int64_t kRemovedMessage = 0x100000424;
constexpr std::int64_t kDescriptionMessage = 0x100000908;

// Write on this access type lets a user create mapped domain groups.
constexpr const char* kDomainGroupsAccess = "00000000-0000-0000-7004-000000000002";

// Brings one member in line with the groups that remain to him (all of his
// groups except `removedGroup`, when given): the smallest auto-logout time
// of the enabled ones, or disabled without a home group when none is
// enabled. With a holder, a member with two-factor authentication that none
// of the remaining groups asks for loses his registration. Stores the user
// only when something changes.
void RecomputeMember(CTransactionWork& work, const std::string& actingUser, CSecurityUserRecord& user,
                     const std::string& removedGroup, const char* missingGroup,
                     CSecurityManagementMapper::TwoFactorHolder* holder)
{
    std::vector<SecurityRelationUuids> memberships;
    // In these relation rows objectUuid is the far side, here the group, while relationUuid is the
    // relation record itself. GetUsersByGroup below returns the same type with the user as the far
    // side.
    GetGroupsByUser(work, UuidText(user), memberships);
    // Starts above the times groups normally carry, so the first enabled group replaces it. With
    // enabled groups at 30 and 15 minutes and a disabled one at 5, the result is 15; with only the
    // disabled one it stays 0xffff.
    std::int32_t minimum = kNoEnabledGroupLogout;
    bool anyTwoFactor = false;
    for (const auto& membership : memberships)
    {
        // During a removal the group's relation is still live and would be found here, so it has
        // to be skipped by uuid. The comparison is on text, so both sides need the same spelling.
        if (membership.objectUuid == removedGroup)
            continue;
        CSecurityGroupRecord group;
        LoadReferenced(work, group, membership.objectUuid, missingGroup);
        if (!group.disabled)
            minimum = std::min(minimum, group.autoLogoutTimeInMinutes);
        // Disabled groups count here, unlike for the logout time, so a disabled group that asks
        // for two-factor authentication still keeps the member's registration.
        anyTwoFactor = anyTwoFactor || group.twoFactorAuthEnabled;
    }
    const bool dropTwoFactor = holder != nullptr && user.twoFactorAuthEnabled && !anyTwoFactor;
    // Zero is left out of the shortcut because it is ambiguous: it is stored both for a member
    // without an enabled group and for one whose smallest group time is 0. Such a member goes on,
    // so that his disabled flag is set afresh.
    if (user.autoLogoutTimeInMinutes == minimum && user.autoLogoutTimeInMinutes != 0 && !dropTwoFactor)
        return;
    // The sentinel itself is not stored as a time; the member gets 0 together with the disabled
    // flag.
    if (minimum == kNoEnabledGroupLogout)
    {
        user.autoLogoutTimeInMinutes = 0;
        user.disabled = true;
        user.homeGroupUuid = ParseUuid(kNoHomeGroup);
    }
    else
    {
        user.autoLogoutTimeInMinutes = minimum;
        // A member disabled earlier for want of an enabled group comes back here. His home group
        // is left as it stands.
        user.disabled = false;
    }
    // Has to come before the store, because it changes the user record only in memory.
    if (dropTwoFactor)
        RemoveTwoFactorRegistration(*holder, user);
    user.Store(work, actingUser, -1);
}

// Loads the mapped domain group the identification names; a missing,
// removed or native group is refused with the operation's text.
CSecurityGroupRecord LoadDomainGroup(CTransactionWork& work, const std::string& uuid, const char* missing)
{
    CSecurityGroupRecord group;
    // Native groups get the same refusal as missing ones, so these operations cannot change a
    // native group through its uuid.
    if (!group.Load(work, uuid) || group.native)
        throw CLocalizedException(missing, kDomainGroupMissingCode);
    return group;
}

void SetMembers(const std::vector<SecurityRelationUuids>& memberships,
                CSecurityManagementMapper::AffectedUsers& affected)
{
    // Emptied first, so the caller's list holds this operation's members and nothing from before.
    affected.clear();
    for (const auto& membership : memberships)
        affected.push_back(membership.objectUuid);
}

}  // namespace

void CSecurityManagementMapper::CreateMappedDomainSecurityGroup(
    IAuditLog* auditLog, const std::string& actingUser, const StaticObjectData& data,
    const MappedDomainSecurityGroupData& groupData, StaticObjectIdentification& created)
{
    // No modifier or staff lock is requested and no rights are reloaded, since this operation
    // writes no relation to a user or a competence. That is why the right is checked on
    // GetAccessHierarchy() and not on a frame's modifier.
    RunFrame({.auditLog = auditLog},
             [&](FrameContext& frame)
             {
                 AuditDetail(auditLog, kCreatedMessage, {data.name()});
                 GetAccessHierarchy().AuthorizeUser(actingUser, kDomainGroupsAccess, false, false, true);
                 std::vector<std::string> namesakes;
                 // Duplicates are judged by SID and not by name, so two mapped groups may share a
                 // name.
                 GetGroupUuidsBySid(frame.work, groupData.domainsecuritygroupsid(), namesakes);
                 if (!namesakes.empty())
                     throw CLocalizedException("CreateMappedDomainSecurityGroup: Domain group already exists",
                                               kDomainGroupExistsCode);
                 CSecurityUserRecord acting;
                 LoadReferenced(frame.work, acting, actingUser,
                                "CreateMappedDomainSecurityGroup: User could not be loaded");

                 CSecurityGroupRecord group;
                 group.name = data.name();
                 group.description = data.description();
                 group.sid = groupData.domainsecuritygroupsid();
                 group.email = groupData.mailcontact();
                 group.phone = groupData.phonecontact();
                 group.autoLogoutTimeInMinutes = groupData.autologouttimeminutes();
                 // The message carries an enabled flag and the record a disabled one, so the value
                 // is inverted here and again in the modification.
                 group.disabled = !groupData.accoutenabled();
                 group.native = false;
                 // The new group takes over the home group of the user who creates it, which is
                 // the reason for loading him above.
                 group.homeGroupUuid = acting.homeGroupUuid;
                 group.Store(frame.work, actingUser, -1);
                 // Follows the store, like the audit target below, so both report the uuid of the
                 // stored record.
                 group.WriteUuidTo(created);
                 AuditTarget(auditLog, group.uuid);
             });
}

void CSecurityManagementMapper::ModifyMappedDomainSecurityGroup(
    IAuditLog* auditLog, const std::string& actingUser, const StaticObjectIdentification& identification,
    const StaticObjectData& data, const MappedDomainSecurityGroupData& groupData,
    StaticObjectIdentification& stored, AffectedUsers& affected)
{
    RunModification(
        *this, auditLog, "Modify mapped domain group",
        [&](FrameContext& frame)
        {
            CSecurityGroupRecord group =
                LoadDomainGroup(frame.work, identification.uuid().uuid(),
                                "ModifyMappedDomainSecurityGroup: Domain group does not exist");
            const std::string uuid = UuidText(group);
            const std::string& name = data.name();
            const bool disabled = !groupData.accoutenabled();
            // The audit entries compare the record with the request, so they must precede the
            // assignments below; afterwards old and new would be equal and the old name lost.
            // Rename and description have messages of their own, and the other fields share one.
            // Changing the name and the phone number, for example, gives two entries.
            if (group.name != name)
                AuditModification(auditLog, kGroupAuditDomain, uuid, kRenamedMessage, {group.name, name});
            if (group.description != data.description())
                AuditModification(auditLog, kGroupAuditDomain, uuid, kDescriptionMessage,
                                  {name, data.description()});
            if (group.email != groupData.mailcontact() || group.phone != groupData.phonecontact() ||
                group.sid != groupData.domainsecuritygroupsid() ||
                group.autoLogoutTimeInMinutes != groupData.autologouttimeminutes() ||
                group.disabled != disabled)
                AuditModification(auditLog, kGroupAuditDomain, uuid, kDataChangedMessage, {name});

            // The right is checked on this very group, before the record is touched or stored.
            frame.modifier->AuthorizeUser(actingUser, uuid, false, false, true);
            group.name = name;
            group.description = data.description();
            group.email = groupData.mailcontact();
            group.phone = groupData.phonecontact();
            group.sid = groupData.domainsecuritygroupsid();
            group.autoLogoutTimeInMinutes = groupData.autologouttimeminutes();
            group.disabled = disabled;
            // The caller's version guard goes in here, so a change based on an outdated copy of
            // the group is refused before any member is recomputed.
            group.Store(frame.work, actingUser, identification.versionguard());
            group.WriteUuidTo(stored);

            std::vector<SecurityRelationUuids> members;
            GetUsersByGroup(frame.work, uuid, members);
            // Lists every member, including those whose own record turns out to need no change.
            SetMembers(members, affected);
            for (const auto& member : members)
            {
                CSecurityUserRecord user;
                LoadReferenced(frame.work, user, member.objectUuid,
                               "ModifyMappedDomainSecurityGroup: Referenced domain user does not exist");
                // Reads the groups back through the same transaction work, so the group must
                // already be stored for its new time and disabled flag to count. No group is left
                // out, and without a holder the registrations stay untouched.
                RecomputeMember(frame.work, actingUser, user, {},
                                "ModifyMappedDomainSecurityGroup: Referenced domain group does not exist",
                                nullptr);
            }
        });
}

void CSecurityManagementMapper::RemoveMappedDomainSecurityGroup(
    IAuditLog* auditLog, const std::string& actingUser, const StaticObjectIdentification& identification,
    TwoFactorHolder& holder, const TwoFactorPrepare& prepare, AffectedUsers& affected)
{
    RunModification(
        *this, auditLog, "Remove mapped domain group",
        [&](FrameContext& frame)
        {
            const std::int64_t guard = identification.versionguard();
            CSecurityGroupRecord group =
                LoadDomainGroup(frame.work, identification.uuid().uuid(),
                                "RemoveMappedDomainSecurityGroup: Domain group does not exist");
            const std::string uuid = UuidText(group);
            AuditDetail(auditLog, kRemovedMessage, {group.name});
            frame.modifier->AuthorizeUser(actingUser, uuid, false, false, true);

            std::vector<SecurityRelationUuids> grants;
            GetCompetencesByGroup(frame.work, uuid, grants);
            // The relations that give the group its competences go first, so none of them stays
            // live after the group is removed.
            for (const auto& grant : grants)
                RemoveReferenced<CCompetenceToSecurityGroupRecord>(
                    frame.work, grant.relationUuid,
                    "RemoveMappedDomainSecurityGroup: Referenced relation does not exist", actingUser, guard);

            // The group's store at the end would refuse a stale guard anyway;
            // refusing it before the members keeps their registrations from
            // going while the group stays.
            group.CheckGuard(guard);
            std::vector<SecurityRelationUuids> members;
            GetUsersByGroup(frame.work, uuid, members);
            SetMembers(members, affected);
            for (const auto& member : members)
            {
                CSecurityUserRecord user;
                LoadReferenced(frame.work, user, member.objectUuid,
                               "RemoveMappedDomainSecurityGroup: Referenced domain user does not exist");
                // Runs for each member, as two-factor types can differ between them. It must
                // precede the recompute, which throws if it has to drop a registration and finds
                // the holder empty.
                prepare(holder, static_cast<std::int32_t>(user.twoFactorAuthType));
                // Names the group to leave out, since both the group and this member's relation to
                // it are still live. A member with no other enabled group ends up disabled.
                RecomputeMember(frame.work, actingUser, user, uuid,
                                "RemoveMappedDomainSecurityGroup: Referenced domain group does not exist",
                                &holder);
                // The relation was not part of the caller's request, so it is removed with -1 and
                // not with the group's guard.
                RemoveReferenced<CSecurityGroupToUserRecord>(
                    frame.work, member.relationUuid,
                    "RemoveMappedDomainSecurityGroup: Referenced user-group relation does not exist",
                    actingUser, -1);
            }
            // Comes last because the steps above still need the group's relations to find its
            // competences and members.
            group.Remove(frame.work, actingUser, guard);
        });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
