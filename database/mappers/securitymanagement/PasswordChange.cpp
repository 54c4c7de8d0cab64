/*
 * Changes a native user's password, either for someone who proves the old one or for another user
 * with write access. The user is found by login or by identification, the record is loaded, and
 * one of two branches decides whether the change may go on. Only then does the new password enter
 * the hash record, whose text and salt are stored in the same transaction. Refusals are thrown, so
 * the frame does not commit; a second factor that does not pass returns early instead, with the
 * password unchanged.
 */
#include <boost/uuid/uuid_io.hpp>
#include <string>
#include <vector>

#include "database/mappers/security/SecurityLookups.h"
#include "database/mappers/security/SecurityUserRecord.h"
#include "database/mappers/securitymanagement/LogInChecks.h"
#include "database/mappers/securitymanagement/SecondFactor.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/mappers/securitymanagement/SecurityMapperHelpers.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/utilities/crypto/PasswordHashRecord.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"
#include "kernel/module/interfaces/AuditLog.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Library::CPasswordHashRecord;
using Brix::Common::Security::CUserAuthenticationException;

constexpr std::uint64_t kPasswordRefusedText = 0x300000003;
constexpr std::uint64_t kPasswordReusedText = 0x400000033;
constexpr std::uint64_t kPasswordManagerFailedText = 0x100000900;
/// Audit detail messages: the user's login, and an unknown user.
constexpr std::int64_t kLoginDetail = 0x100000420;
constexpr std::int64_t kUnknownUserDetail = 0x100000490;

// The refusals made here share one kind and one text code; only the literal text tells an unknown
// user from a wrong password.
[[noreturn]] void Refuse(const char* text)
{
    throw CUserAuthenticationException(text, kLoginFailedKind, kPasswordRefusedText);
}

void AddDetail(Brix::Common::Module::IAuditLog* auditLog, std::int64_t message,
               const std::vector<AuditArgument>& arguments = {})
{
    if (auditLog != nullptr)
        auditLog->AddDetailToLastLog(FormatAuditDetail(message, arguments));
}

/// The uuid text and guard of the user whose password changes: the one
/// native user of the login, or the identification given.
void IdentifyUser(CTransactionWork& work, Brix::Common::Module::IAuditLog* auditLog,
                  const CSecurityManagementMapper::StaticObjectIdentification& identification,
                  const std::string& login, std::string& uuid, std::int64_t& guard)
{
    // A login that is given wins, and the identification is then not read at all.
    if (login.empty())
    {
        uuid = identification.uuid().uuid();
        guard = identification.versionguard();
        return;
    }
    std::vector<std::string> uuids;
    GetNativeUserUuidsByLogin(work, login, uuids);
    // No match and several matches are refused alike: with 0 or 2 uuids there is no single user
    // whose password could be changed.
    if (uuids.size() != 1)
    {
        AddDetail(auditLog, kLoginDetail, {login});
        Refuse("ChangeNativeUserPassword: Bad old password");
    }
    uuid = uuids.front();
    // A login brings no version guard from the caller, so Store later receives -1 in its place.
    guard = -1;
}

/// Moves the record to the new password; the current one and the
/// remembered ones are refused.
void SetNewPassword(CPasswordHashRecord& hash, const std::string& newPassword)
{
    // Result 0 means changed and 1 means a reused password; another value, say 2, ends up in the
    // message as "failed with 2".
    const int result = hash.ChangePassword(newPassword);
    if (result == 1)
        throw CUserAuthenticationException("ChangeNativeUserPassword: Attempt to reuse previous password",
                                           kPasswordReusedKind, kPasswordReusedText);
    if (result != 0)
        throw Brix::Common::Module::CLocalizedException(
            "ChangeNativeUserPassword: Password manager failed with " + std::to_string(result),
            kPasswordManagerFailedText);
}

}  // namespace

void CSecurityManagementMapper::ChangeNativeUserPassword(
    IAuditLog* auditLog, const std::string& actingUser, const StaticObjectIdentification& user,
    const std::string& login, const std::string& oldPassword, const std::string& newPassword,
    TwoFactorHolder& holder, const TwoFactorPrepare& prepare, StaticObjectIdentification& stored)
{
    StaticObjectIdentification result;
    RunFrame({.auditLog = auditLog},
             [&](FrameContext& frame)
             {
                 CTransactionWork& work = frame.work;
                 // The result lives outside the lambda, so a repeated run must start by dropping
                 // what an earlier run left in it.
                 result.Clear();
                 std::string uuid;
                 std::int64_t guard = -1;
                 IdentifyUser(work, auditLog, user, login, uuid, guard);

                 CSecurityUserRecord record;
                 if (!record.Load(work, uuid))
                 {
                     AddDetail(auditLog, kUnknownUserDetail);
                     Refuse("ChangeNativeUserPassword: Unknown native user");
                 }
                 AddDetail(auditLog, kLoginDetail, {record.login});
                 if (auditLog != nullptr)
                     auditLog->AddTargetToLastLog(AuditUuid(record.uuid));
                 CPasswordHashRecord hash(record.passwordHash, record.passwordSalt);

                 const std::string userUuid = boost::uuids::to_string(record.uuid);
                 // Both conditions are needed: a change by login must prove the old password
                 // whoever is acting. The ids are compared as text, so actingUser has to be in the
                 // lower-case hyphenated form that boost writes; another spelling of the same uuid
                 // would count as another user.
                 if (actingUser != userUuid && login.empty())
                 {
                     // An administrator sets the password: he needs write access to
                     // the user, and neither the old password nor a second factor.
                     if (!GetUserSecurity()->IsUserAuthorized(actingUser, userUuid, false, false, true))
                         throw Brix::Common::Security::CSecurityException(
                             "AuthorizeUser: User " + actingUser + " is not authorized to access object " +
                             userUuid + " for: write");
                 }
                 else
                 {
                     if (!VerifyPasswordAtFullCost(hash, oldPassword))
                         Refuse("ChangeNativeUserPassword: actual password validation failed.");
                     // Runs once the old password has been verified and before the second factor
                     // uses the holder, even if the user has no second factor enabled.
                     prepare(holder, record.twoFactorAuthType);
                     if (record.twoFactorAuthEnabled && !login.empty() &&
                         !RunSecondFactor(work, record, holder, nullptr))
                     {
                         if (auditLog != nullptr)
                             auditLog->SetLogFailuresOnly();
                         record.WriteUuidTo(result);
                         // This is a normal return, not a failure: RunFrame still commits, which
                         // keeps anything the second factor wrote through this work, and the
                         // caller gets the user's uuid. An exception here would lose both.
                         return;
                     }
                 }

                 SetNewPassword(hash, newPassword);
                 // Must follow SetNewPassword, as the hash object holds the new state only from
                 // then on. Text and salt belong together and are replaced as a pair.
                 auto [text, salt] = hash.Serialize();
                 record.passwordHash = std::move(text);
                 record.passwordSalt = std::move(salt);
                 record.passwordChangeTime = CurrentUtcTime();
                 record.changePasswordOnNextLogon = false;
                 ClearAccessCheck(work);
                 record.Store(work, actingUser, guard);
                 record.WriteUuidTo(result);
             });
    // Reached only after the frame has finished, so a refused or failed change leaves the caller's
    // object untouched.
    stored = std::move(result);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
