// Switching two-factor authentication on or off, and unlocking it, for a
// console user or for a mapped domain group and its members.

#include <stdexcept>

#include "database/hierarchy/UniqueModifier.h"
#include "database/mappers/security/SecurityGroupRecord.h"
#include "database/mappers/security/SecurityLookups.h"
#include "database/mappers/security/SecurityUserRecord.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/mappers/securitymanagement/SecurityMapperHelpers.h"
#include "database/mappers/securitymanagement/TwoFactorRegistration.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/interfaces/AuditLog.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Module::CLocalizedException;
using TwoFactor = CSecurityManagementMapper::ITwoFactorAuthentication;
using TwoFactorAuthType = Brix::Common::DataDefinition::Security::TwoFactorAuthType;

// The first two codes travel in the localized exceptions; the two after them are the message
// numbers of the audit details.
constexpr std::uint64_t kDomainGroupMissing = 0x400000025;
constexpr std::uint64_t kUserMissing = 0x400000026;
constexpr std::int64_t kUserDetail = 0x10000041d;
constexpr std::int64_t kGroupDetail = 0x100000422;

/// The two-factor object the prepare function put into the holder.
TwoFactor& Prepared(const CSecurityManagementMapper::TwoFactorHolder& holder)
{
    // The holder is filled by the caller's prepare function, so an empty one is reported here
    // before it is dereferenced. The check happens only where the object is needed: enabling a
    // user without unlocking never reaches it.
    if (!holder)
        throw std::logic_error("ModifyTwoFactorAuthentication: no two-factor object was prepared");
    return *holder;
}

/// Drops the user's registration through the two-factor object and takes
/// back what it left; the user's type becomes the object's.
void RemoveRegistration(TwoFactor& twoFactor, CSecurityUserRecord& user)
{
    // The type is read from the object after the removal and replaces one set on the record
    // earlier in the same operation.
    RemoveTwoFactorRegistrationThrough(twoFactor, user);
    user.twoFactorAuthType = static_cast<TwoFactorAuthType>(twoFactor.GetType());
}

/// Unlocks a registered user; one without registration is left alone.
void UnlockRegistration(TwoFactor& twoFactor, CSecurityUserRecord& user)
{
    twoFactor.login = user.login;
    twoFactor.locked = user.twoFactorAuthIsLocked ? 1 : 0;
    twoFactor.state = user.twoFactorAuthState;
    // An empty state means there is no registration. Unlock is then skipped and the lock comes
    // back unchanged: true goes in as 1 and returns as true.
    if (!twoFactor.state.empty())
        twoFactor.Unlock();
    user.twoFactorAuthIsLocked = twoFactor.locked != 0;
    user.twoFactorAuthState = twoFactor.state;
}

/// Whether any group of the user, disabled or not, asks for two-factor
/// authentication.
bool AnyGroupRequiresTwoFactor(CTransactionWork& work, const std::string& user)
{
    std::vector<SecurityRelationUuids> memberships;
    GetGroupsByUser(work, user, memberships);
    bool required = false;
    for (const SecurityRelationUuids& membership : memberships)
    {
        CSecurityGroupRecord group;
        // The loop does not stop at the first group that asks for two-factor authentication, so a
        // membership whose group cannot be loaded throws even when the answer is already true.
        if (!group.Load(work, membership.objectUuid))
            throw std::runtime_error("ModifyTwoFactorAuthentication: Referenced domain group does not exist");
        required = required || group.twoFactorAuthEnabled;
    }
    return required;
}

}  // namespace

void CSecurityManagementMapper::ModifyTwoFactorAuthentication(
    IAuditLog* auditLog, const std::string& actingUser, bool isDomainGroup, const Uuid& userOrGroup,
    bool enable, bool unlock, const MemberCallback& memberCallback, TwoFactorHolder& holder,
    const TwoFactorPrepare& prepare, const std::optional<std::int32_t>& type)
{
    FrameOptions options;
    options.auditLog = auditLog;
    options.modifierOperation = "Modify two factor authentication";
    RunFrame(
        options,
        [&](FrameContext& frame)
        {
            CTransactionWork& work = frame.work;
            const std::string& object = userOrGroup.uuid();
            if (isDomainGroup)
            {
                CSecurityGroupRecord group;
                // A native group is reported just like a missing one. The order matters: the flag
                // is looked at only after a successful load.
                if (!group.Load(work, object) || group.native)
                    throw CLocalizedException("ModifyTwoFactorAuthentication: Domain group does not exist",
                                              kDomainGroupMissing);
                // Added before the authorization, so the log is given the group's name even when
                // the acting user is then refused.
                if (auditLog != nullptr)
                    auditLog->AddDetailToLastLog(FormatAuditDetail(kGroupDetail, {group.name}));
                frame.modifier->AuthorizeUser(actingUser, object, false, false, true);
                group.twoFactorAuthEnabled = enable;
                // Without a given type the stored one stays, and prepare receives that.
                if (type)
                    group.twoFactorAuthType = static_cast<TwoFactorAuthType>(*type);
                // Must run before the member loop, which takes the object from the holder whenever
                // a member changes.
                prepare(holder, group.twoFactorAuthType);
                // Stored before the members are examined, because AnyGroupRequiresTwoFactor loads
                // this group again through the same work and has to meet the new flag.
                group.Store(work, actingUser, -1);

                // A member keeps two-factor authentication while any of his
                // groups asks for it.
                std::vector<SecurityRelationUuids> members;
                GetUsersByGroup(work, object, members);
                for (const SecurityRelationUuids& member : members)
                {
                    CSecurityUserRecord user;
                    if (!user.Load(work, member.objectUuid))
                        throw std::runtime_error(
                            "ModifyTwoFactorAuthentication: Referenced domain user does not exist");
                    const bool required = AnyGroupRequiresTwoFactor(work, member.objectUuid);
                    // A member is changed only when his own flag differs from what his groups ask
                    // for. If group A is switched off while group B still asks, a member of both
                    // has required true and stays as he is; a member of A alone loses his
                    // registration and is stored as disabled.
                    if (user.twoFactorAuthEnabled && !required)
                    {
                        RemoveRegistration(Prepared(holder), user);
                        user.twoFactorAuthEnabled = false;
                        user.Store(work, actingUser, -1);
                    }
                    else if (!user.twoFactorAuthEnabled && required)
                    {
                        // A newly enabled member takes the type of the prepared object; his
                        // registration fields are left as loaded.
                        user.twoFactorAuthType = static_cast<TwoFactorAuthType>(Prepared(holder).GetType());
                        user.twoFactorAuthEnabled = true;
                        user.Store(work, actingUser, -1);
                    }
                    // Called for each member, whether his record changed or not.
                    memberCallback(member.objectUuid);
                }
                // Leaves only the lambda, so the frame ends here just as it does after the user
                // branch.
                return;
            }

            CSecurityUserRecord user;
            if (!user.Load(work, object))
                throw CLocalizedException("ModifyTwoFactorAuthentication: User does not exist", kUserMissing);
            // As with a group, the login reaches the log before the authorization can throw.
            if (auditLog != nullptr)
                auditLog->AddDetailToLastLog(FormatAuditDetail(kUserDetail, {user.login}));
            frame.modifier->AuthorizeUser(actingUser, object, false, false, true);
            user.twoFactorAuthEnabled = enable;
            if (type)
                user.twoFactorAuthType = static_cast<TwoFactorAuthType>(*type);
            prepare(holder, user.twoFactorAuthType);
            // Disabling removes the registration whatever `unlock` says. Enabling with `unlock`
            // lifts the lock of a registered user; enabling alone changes just the flag and, if
            // given, the type.
            if (!enable)
                RemoveRegistration(Prepared(holder), user);
            else if (unlock)
                UnlockRegistration(Prepared(holder), user);
            // Comes last so that the lock, state and type left by the two-factor object are stored
            // along with the flag.
            user.Store(work, actingUser, -1);
        });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
