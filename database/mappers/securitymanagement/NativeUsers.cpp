/*
 * Creates, changes and removes console users, keeping the user record, his group and the relations
 * around them in step. Creation stores the user and the group first and then the relation that
 * joins them, because it takes its ids and uuids from both. Change and removal load the record,
 * write the audit, check rights and the limits on the built-in root user, and only then write.
 * They pass the caller's version guard to the records and report the user's uuid in the affected
 * list.
 */
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <tuple>

#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/security/SecurityGroupRecord.h"
#include "database/mappers/security/SecurityLookups.h"
#include "database/mappers/security/SecurityRelationRecord.h"
#include "database/mappers/security/SecurityUserRecord.h"
#include "database/mappers/securitymanagement/ConsoleAccounts.h"
#include "infrastructure/utilities/crypto/PasswordHashRecord.h"
#include "kernel/module/InterModuleException.h"

// Console users: native users, who log in with a password kept here, each
// with a native group of his own through which permission sets reach him,
// and the removal of native and domain users alike. The clear password of a
// new user only feeds the hash record; it is never stored, logged or put in
// an audit detail.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Module::CLocalizedException;
using namespace ConsoleAccounts;

constexpr std::int64_t kCreatedMessage = 0x10000041c;
constexpr std::int64_t kDataChangedMessage = 0x10000041d;
constexpr std::int64_t kRenamedMessage = 0x10000041e;
// RemoveNativeUser picks between this message and the next by the native flag of the loaded user.
constexpr std::int64_t kNativeRemovedMessage = 0x10000041f;
constexpr std::int64_t kDomainRemovedMessage = 0x100000482;
constexpr std::int64_t kDescriptionMessage = 0x100000907;

// Write on this access type lets a user create native users.
constexpr const char* kNativeUsersAccess = "00000000-0000-0000-7004-000000000003";

// Takes the clock once, in UTC and whole seconds, so the date and the time of day belong to the
// same instant.
void SetToNow(Brix::Common::DataDefinition::Common::UTCTime& time)
{
    const auto now = boost::posix_time::second_clock::universal_time();
    const auto date = now.date();
    const auto clock = now.time_of_day();
    time.set_year(date.year());
    time.set_month(date.month());
    time.set_day(date.day());
    time.set_hour(static_cast<std::int32_t>(clock.hours()));
    time.set_minute(static_cast<std::int32_t>(clock.minutes()));
    time.set_second(static_cast<std::int32_t>(clock.seconds()));
}

// Shared by creation and modification. It leaves password hash and salt, password change time,
// native flag, home group and second-factor fields alone, so a modification keeps them as loaded.
void CopyUserData(const CSecurityManagementMapper::StaticObjectData& data,
                  const CSecurityManagementMapper::NativeUserData& userData, CSecurityUserRecord& user)
{
    user.login = data.name();
    user.description = data.description();
    user.fullName = userData.fullusername();
    user.email = userData.mailcontact();
    user.phone = userData.phonecontact();
    user.autoLogoutTimeInMinutes = userData.autologouttimeminutes();
    user.changePasswordOnNextLogon = userData.havetochangepassword();
    user.passwordExpirationIntervalInDays = userData.passwordexpirationintervaldays();
    // The request says enabled and the record says disabled, so the value is inverted;
    // UserDataDiffers has to invert it the same way.
    user.disabled = !userData.accoutenabled();
}

// Compares the fields that CopyUserData takes from userData. A field added there but not here
// would be changed without an audit entry. Login and description are left out because their
// changes have audit messages of their own.
bool UserDataDiffers(const CSecurityUserRecord& user,
                     const CSecurityManagementMapper::NativeUserData& userData)
{
    return user.fullName != userData.fullusername() || user.email != userData.mailcontact() ||
           user.phone != userData.phonecontact() ||
           user.autoLogoutTimeInMinutes != userData.autologouttimeminutes() ||
           user.changePasswordOnNextLogon != userData.havetochangepassword() ||
           user.passwordExpirationIntervalInDays != userData.passwordexpirationintervaldays() ||
           user.disabled != !userData.accoutenabled();
}

}  // namespace

// Adds the user, his native group and the membership in one frame. The new user and group inherit
// the home group of the acting user.
void CSecurityManagementMapper::CreateNativeUser(IAuditLog* auditLog, const std::string& actingUser,
                                                 const StaticObjectData& data, const std::string& password,
                                                 const NativeUserData& userData,
                                                 StaticObjectIdentification& created)
{
    RunFrame({.auditLog = auditLog},
             [&](FrameContext& frame)
             {
                 const std::string& login = data.name();
                 AuditDetail(auditLog, kCreatedMessage, {login});
                 // There is no user object to authorize against yet, so write access is checked on
                 // the access type for native users.
                 GetAccessHierarchy().AuthorizeUser(actingUser, kNativeUsersAccess, false, false, true);
                 std::vector<std::string> namesakes;
                 GetNativeUserUuidsByLogin(frame.work, login, namesakes);
                 // Any existing native user with this login refuses the creation, which keeps
                 // logins unique; LoadNativeUser refuses a login that matches more than one user.
                 if (!namesakes.empty())
                     throw CLocalizedException("CreateNativeUser: Native user already exists",
                                               kUserExistsCode);

                 CSecurityUserRecord user;
                 {
                     // Starts from an empty record and relies on UpgradeIfOutdated to treat it as
                     // outdated and derive a key from the password. The block ends the record's
                     // life as soon as its two texts have been taken over.
                     Brix::Common::Library::CPasswordHashRecord hash("", "");
                     hash.UpgradeIfOutdated(password);
                     std::tie(user.passwordHash, user.passwordSalt) = hash.Serialize();
                 }
                 // The expiry interval counts from this time; MustChangePassword adds the interval
                 // to it.
                 SetToNow(user.passwordChangeTime);
                 // Loaded for its home group, which both new records take over below.
                 CSecurityUserRecord acting;
                 LoadReferenced(frame.work, acting, actingUser, "CreateNativeUser: User could not be loaded");

                 CopyUserData(data, userData, user);
                 user.native = true;
                 user.homeGroupUuid = acting.homeGroupUuid;
                 // The code sets no id or uuid on the user itself; both are read only after this
                 // store, for the audit target and for the membership.
                 user.Store(frame.work, actingUser, -1);
                 AuditTarget(auditLog, user.uuid);

                 CSecurityGroupRecord group;
                 // The login goes into the description: for the login anna it reads 'anna' native
                 // group.
                 group.description = "'" + login + "' native group";
                 group.native = true;
                 group.homeGroupUuid = acting.homeGroupUuid;
                 group.Store(frame.work, actingUser, -1);

                 CSecurityGroupToUserRecord membership;
                 // The first side of the relation is the group and the second the user; both carry
                 // the database id and the uuid.
                 membership.firstId = group.id;
                 membership.firstUuid = group.uuid;
                 membership.secondId = user.id;
                 membership.secondUuid = user.uuid;
                 membership.Store(frame.work, actingUser, -1);

                 // The relation's guard is the newest of the three, so a
                 // removal with it passes the guard of every record it marks.
                 created.mutable_uuid()->set_uuid(UuidText(user));
                 created.set_versionguard(membership.guard);
             });
}

void CSecurityManagementMapper::ModifyNativeUser(IAuditLog* auditLog, const std::string& actingUser,
                                                 const StaticObjectIdentification& identification,
                                                 const StaticObjectData& data, const NativeUserData& userData,
                                                 StaticObjectIdentification& stored, AffectedUsers& affected)
{
    RunModification(
        *this, auditLog, "Modify native user",
        [&](FrameContext& frame)
        {
            CSecurityUserRecord user;
            // A domain user is refused as if he did not exist, since only native users can be
            // edited here.
            if (!user.Load(frame.work, identification.uuid().uuid()) || !user.native)
                throw CLocalizedException("ModifyNativeUser: Native user does not exist", kUserMissingCode);
            // Taken from the loaded record rather than the request, so the comparisons with the
            // root user and with the namesakes use one spelling.
            const std::string uuid = UuidText(user);
            const std::string& login = data.name();
            // Up to three entries are written, before the rights and the rules below are checked,
            // so a refused change leaves its trace in the log too. Renaming anna to ben with a new
            // phone number gives a rename entry with both logins and a data entry that already
            // names ben.
            if (user.login != login)
                AuditModification(auditLog, kUserAuditDomain, uuid, kRenamedMessage, {user.login, login});
            if (user.description != data.description())
                AuditModification(auditLog, kUserAuditDomain, uuid, kDescriptionMessage,
                                  {login, data.description()});
            if (UserDataDiffers(user, userData))
                AuditModification(auditLog, kUserAuditDomain, uuid, kDataChangedMessage, {login});

            frame.modifier->AuthorizeUser(actingUser, uuid, false, false, true);
            // Only renaming and disabling are barred for the root user; his other data can be
            // changed like anybody else's.
            if (uuid == kRootUser)
            {
                if (login != kRootLogin)
                    throw CLocalizedException("ModifyNativeUser: Root user login can not be changed",
                                              kRootLoginCode);
                if (!userData.accoutenabled())
                    throw CLocalizedException("ModifyNativeUser: Root user can not be disabled",
                                              kRootDisableCode);
            }
            std::vector<std::string> namesakes;
            GetNativeUserUuidsByLogin(frame.work, login, namesakes);
            // With an unchanged login the search finds the user himself, which is allowed. An
            // empty result means the new login is free. One foreign uuid, or more than one match,
            // refuses the change.
            if (namesakes.size() > 1 || (namesakes.size() == 1 && namesakes.front() != uuid))
                throw CLocalizedException("ModifyNativeUser: Native user with same login already exists",
                                          kUserExistsCode);

            // Must follow the comparisons above, because it overwrites the old values they need.
            CopyUserData(data, userData, user);
            // Passes the version guard the caller last saw, unlike creation, which has none to
            // pass.
            user.Store(frame.work, actingUser, identification.versionguard());
            user.WriteUuidTo(stored);
            affected.assign(1, uuid);
        });
}

// Removes a native or domain user with the records that hang on him, dependent rows first and the
// user last.
void CSecurityManagementMapper::RemoveNativeUser(IAuditLog* auditLog, const std::string& actingUser,
                                                 const StaticObjectIdentification& identification,
                                                 TwoFactorHolder& holder, const TwoFactorPrepare& prepare,
                                                 AffectedUsers& affected)
{
    RunModification(
        *this, auditLog, "Remove native user",
        [&](FrameContext& frame)
        {
            const std::int64_t guard = identification.versionguard();
            CSecurityUserRecord user;
            if (!user.Load(frame.work, identification.uuid().uuid()))
                throw CLocalizedException("RemoveNativeUser: User does not exist", kUserMissingCode);
            const std::string uuid = UuidText(user);
            // Done before the removal starts, so the holder is ready for the type of this user
            // when the registration is dropped further down.
            prepare(holder, static_cast<std::int32_t>(user.twoFactorAuthType));
            AuditDetail(auditLog, user.native ? kNativeRemovedMessage : kDomainRemovedMessage, {user.login});
            frame.modifier->AuthorizeUser(actingUser, uuid, false, false, true);
            if (uuid == kRootUser)
                throw CLocalizedException("RemoveNativeUser: Root user can not be removed", kRootRemoveCode);

            std::vector<SecurityRelationUuids> memberships;
            GetGroupsByUser(frame.work, uuid, memberships);
            // A native user's group exists for him alone, so it goes together with its permission
            // grants. A domain user's groups serve others too, so only his membership is removed.
            // A native user with one group and two grants takes five removals: two grants, group,
            // relation, user. A domain user in three groups takes four.
            for (const auto& membership : memberships)
            {
                if (user.native)
                {
                    std::vector<SecurityRelationUuids> grants;
                    GetCompetencesByGroup(frame.work, membership.objectUuid, grants);
                    // The grants refer to the group, so they are removed ahead of it.
                    for (const auto& grant : grants)
                        RemoveReferenced<CCompetenceToSecurityGroupRecord>(
                            frame.work, grant.relationUuid,
                            "RemoveNativeUser: Referenced group-competence relation does not exist",
                            actingUser, guard);
                    RemoveReferenced<CSecurityGroupRecord>(
                        frame.work, membership.objectUuid,
                        "RemoveNativeUser: Referenced native group does not exist", actingUser, guard);
                }
                RemoveReferenced<CSecurityGroupToUserRecord>(
                    frame.work, membership.relationUuid,
                    "RemoveNativeUser: Referenced user-group relation does not exist", actingUser, guard);
            }
            if (user.twoFactorAuthEnabled)
            {
                // The store below would refuse a stale guard anyway; refusing it
                // first keeps the registration from going while the user stays.
                user.CheckGuard(guard);
                RemoveTwoFactorRegistration(holder, user);
            }
            // The user goes last, after everything that refers to him has been removed under the
            // same guard.
            user.Remove(frame.work, actingUser, guard);
            // Filled only once every removal has passed, so a refusal does not report the user as
            // affected.
            affected.assign(1, uuid);
        });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
