/*
 * Logs a native user in with login, password and, where it applies, a second factor. The steps run
 * inside one frame and their order matters: find the account, refuse a disabled one, verify the
 * password, check its age, run the second factor, and only then renew an outdated hash and build
 * the user context. Refusals leave by exception, while an unfinished second factor returns
 * normally without a context. The caller's context is replaced only after the frame has ended with
 * a complete log-in.
 */
#include <boost/uuid/uuid_io.hpp>
#include <vector>

#include "database/mappers/security/SecurityLookups.h"
#include "database/mappers/security/SecurityUserRecord.h"
#include "database/mappers/securitymanagement/LogInChecks.h"
#include "database/mappers/securitymanagement/SecondFactor.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/utilities/crypto/PasswordHashRecord.h"
#include "kernel/module/SecurityException.h"
#include "kernel/module/interfaces/AuditLog.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Library::CPasswordHashRecord;

constexpr std::uint64_t kMustChangePasswordText = 0x300000002;

/// The user of the login, loaded; refuses (at the cost of a verification)
/// an unknown or shared login and a removed user.
void LoadNativeUser(CTransactionWork& work, const std::string& login, const std::string& password,
                    CSecurityUserRecord& user)
{
    std::vector<std::string> uuids;
    GetNativeUserUuidsByLogin(work, login, uuids);
    // Exactly one match is accepted: none means an unknown login, two or more an ambiguous one.
    // The size test comes first, so front() is not called on an empty list.
    if (uuids.size() != 1 || !user.Load(work, uuids.front()))
    {
        SpendPasswordDerivation(password);
        ThrowNativeLoginFailed();
    }
}

/// Rewrites an outdated stored hash in the current form from the password
/// that just verified.
void UpgradeStoredHash(CTransactionWork& work, CSecurityUserRecord& user, CPasswordHashRecord& hash,
                       const std::string& password)
{
    // The clear password is needed because a key in the current form cannot be computed from the
    // old key.
    if (!hash.UpgradeIfOutdated(password))
        return;
    auto [text, salt] = hash.Serialize();
    // Hash text and salt are replaced together, since a key verifies only with the salt it was
    // derived under.
    user.passwordHash = std::move(text);
    user.passwordSalt = std::move(salt);
    CSecurityManagementMapper::ClearAccessCheck(work);
    // The user is stored in his own name, as a log-in has no other acting user.
    user.Store(work, boost::uuids::to_string(user.uuid), -1);
}

}  // namespace

void CSecurityManagementMapper::AuthenticateNativeUser(IAuditLog* auditLog, const std::string& login,
                                                       const std::string& password, const UserPtr& current,
                                                       TwoFactorHolder& holder,
                                                       const TwoFactorPrepare& prepare,
                                                       UserContextPtr& context)
{
    // The context is collected here and handed over after the frame, so an exception leaves the
    // caller's context as it was.
    UserContextPtr made;
    RunFrame({.auditLog = auditLog, .modifierOperation = "Authenticate native user", .staffLock = true},
             [&](FrameContext& frame)
             {
                 // Drops whatever an earlier run of this body may have left.
                 made.reset();
                 CTransactionWork& work = frame.work;
                 CSecurityUserRecord user;
                 LoadNativeUser(work, login, password, user);
                 // From here on the log entry names the account, also when a later step refuses.
                 if (auditLog != nullptr)
                     auditLog->AddTargetToLastLog(AuditUuid(user.uuid));
                 if (user.disabled)
                 {
                     SpendPasswordDerivation(password);
                     ThrowNativeLoginFailed();
                 }
                 CPasswordHashRecord hash(user.passwordHash, user.passwordSalt);
                 if (!VerifyPasswordAtFullCost(hash, password))
                     ThrowNativeLoginFailed();
                 // Asked only after the password has verified, so this distinct refusal is not
                 // shown to somebody who merely knows the login.
                 if (MustChangePassword(user, CurrentUtcTime()))
                     throw Brix::Common::Security::CUserAuthenticationException(
                         "AuthenticateNativeUser: User must change password", kMustChangePasswordKind,
                         kMustChangePasswordText);

                 // The holder has to be prepared for the user's type before RunSecondFactor uses
                 // it.
                 prepare(holder, user.twoFactorAuthType);
                 if (!RunSecondFactor(work, user, holder, current))
                 {
                     if (auditLog != nullptr)
                         auditLog->SetLogFailuresOnly();
                     // Not an error: made stays empty, so neither the context nor the stored hash
                     // changes.
                     return;
                 }
                 UpgradeStoredHash(work, user, hash, password);

                 const std::string uuid = boost::uuids::to_string(user.uuid);
                 made = MakeUserContext(uuid, user.login, false, user.twoFactorAuthEnabled);
                 frame.modifier->AddAclUser(uuid);
                 if (auditLog != nullptr)
                     auditLog->AddUserToLastLog(uuid);
             });
    if (made)
        context = std::move(made);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
