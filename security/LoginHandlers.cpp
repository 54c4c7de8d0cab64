// The console log-in: one-time login token, native user or domain user, with
// the second factor, the access limiter and the refresh and device tokens.
#include <boost/chrono.hpp>
#include <boost/thread/thread.hpp>
#include <boost/uuid/uuid.hpp>

#include <chrono>
#include <string>
#include <vector>

#include "automation/scheduler/TimeConversion.h"
#include "database/security/SecurityManagementMapper.h"
#include "kernel/module/ResponseException.h"
#include "kernel/module/SecurityException.h"
#include "kernel/module/interfaces/AuditLog.h"
#include "kernel/module/security/UserContext.h"
#include "messages/catalogue/Security.h"
#include "security/DomainUsersManager.h"
#include "security/LocalizedReference.h"
#include "security/SecurityLog.h"
#include "security/ServerSecurityModule.h"
#include "security/UuidText.h"

namespace Brix::Security::Server
{

namespace
{

namespace Msg = Brix::Common::Message::Security;
using Brix::Common::Module::CExceptionHolderImpl;
using Brix::Common::Module::CInterModuleException;
using Brix::Common::Module::CInterModuleExceptionDefault;
using Brix::Common::Module::CLocalizedException;
using Brix::Common::Module::CResponseException;
using Brix::Common::Module::IAuditLog;
using Brix::Common::Security::CSecurityException;
using Brix::Common::Security::CUserAuthenticationException;
using Brix::Common::Security::CUserContext;
using TwoFactorHolder = Brix::Common::Database::ISecurityManagementMapper::TwoFactorHolder;

constexpr IAuditLog::TextId kLoginDomain = 0x071000000000061F;
constexpr IAuditLog::TextId kNativeLoginDomain = 0x0710000000000457;
constexpr IAuditLog::TextId kDomainLoginDomain = 0x0710000000000456;
constexpr IAuditLog::TextId kLoginAction = 0x071000000000044D;
constexpr IAuditLog::TextId kTokenIssuedAction = 0x07100000000007F7;
constexpr std::uint64_t kOneTimeTokenDetail = 4294987784;
constexpr std::uint64_t kNativeLoginDetail = 4294968361;
constexpr std::uint64_t kDomainLoginDetail = 4294968362;
constexpr std::uint64_t kNativeTokenDetail = 4294987785;
constexpr std::uint64_t kDomainTokenDetail = 4294987792;
constexpr std::uint64_t kSecondFactorLocked = 0x100000801;
// 7 days of 86400 seconds each.
constexpr std::chrono::seconds kDeviceTokenLifetime{604800};
// Stands in for the token in audit details, so that the token itself is not written there.
constexpr const char* kHidden = "********";
// One-time-token attempts are counted per host under this name, whoever the
// token belongs to; no login name can take this form.
constexpr const char* kOneTimeTokenUser = "%*!~~~+++WOBBLER";
// FinalChecks refuses this user on the public API, whatever rights it holds.
constexpr const char* kRootUser = "00000000-0000-0000-7002-000000000002";
constexpr const char* kApiAccessRight = "00000000-0000-0000-7004-000000000050";

// Taken from the steady clock, so setting the system time during a log-in does not change the
// measured duration. Only differences between two values have a meaning.
std::int64_t MonotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The search is case-sensitive. Run sorts failures by these text pieces, so rewording an exception
// message elsewhere can change the answer that the client gets.
bool Contains(const std::string& text, std::initializer_list<const char*> parts)
{
    for (const char* part : parts)
    {
        if (text.find(part) != std::string::npos)
            return true;
    }
    return false;
}

/// One log-in: the request, its answer and its second factor.
class CLogin
{
public:
    // `m_request` is a reference into the caller's shared pointer, so the request must outlive
    // this object. The inputs must be complete before Prepare receives them at the end.
    CLogin(CServerSecurityModule& module, IAuditLog& auditLog,
           const std::shared_ptr<Msg::CAuthenticateUserRequest>& request, std::int64_t start)
        : m_module(module),
          m_audit(auditLog),
          m_request(*request),
          m_start(start),
          m_response(std::make_shared<Msg::CAuthenticateUserResponse>())
    {
        m_response->SetRequestId(request->GetRequestId());
        m_inputs.userName = m_request.GetUserName();
        m_inputs.otp = m_request.GetOneTimePassword();
        m_inputs.requestProvisionSms = m_request.GetRequestProvisionSms();
        m_inputs.mobilePhoneNumber = m_request.GetMobilePhoneNumber();
        // The store puts the object of the user's stored kind into the holder
        // before it asks the second factor.
        m_prepare = module.GetSecondFactorKinds().Prepare(m_inputs);
    }

    void Run();

private:
    void OneTimeTokenLogin();
    void PasswordLogin(bool domain);
    void FinalChecks(const CUserContext& context) const;
    void IssueTokens(const CUserContext& context, bool domain);
    void SecondFactorOutstanding() const;
    void ApplySecondFactor() const;
    void Complete();
    void AnswerStatus(std::int32_t status, const std::string& text, std::optional<std::uint64_t> error);
    void AnswerError(std::unique_ptr<Brix::Common::Module::CExceptionHolder> holder);

    CServerSecurityModule& m_module;
    IAuditLog& m_audit;
    const Msg::CAuthenticateUserRequest& m_request;
    // Start of the log-in on the monotonic clock, from which the minimum duration is counted.
    const std::int64_t m_start;
    // Filled step by step during the log-in and sent by Complete; AnswerError sends another
    // message in its place.
    std::shared_ptr<Msg::CAuthenticateUserResponse> m_response;
    SecondFactorInputs m_inputs;
    // Passed to the mapper during a password log-in and read afterwards to learn whether a second
    // factor is still required. The one-time token path does not touch it.
    TwoFactorHolder m_holder;
    Brix::Common::Database::ISecurityManagementMapper::TwoFactorPrepare m_prepare;
};

// Runs one of the two log-in paths and sends the answer. In a failure the catch blocks answer the
// client first and then throw again, so that the caller also learns of it. Expected refusals
// become a status in the normal response; other failures go out as an error reply.
void CLogin::Run()
{
    try
    {
        if (!m_request.GetLoginOneTimeToken().empty())
            OneTimeTokenLogin();
        else
            PasswordLogin(m_request.GetIsDomainUser() != 0);
        // Also reached when the password was right but the second factor is still to come; the
        // response then leaves with status 5.
        Complete();
    }
    catch (const CUserAuthenticationException& e)
    {
        const std::int32_t code = e.GetReason();
        // These reasons are themselves the status values of the response. Any other reason is sent
        // as an error reply, and the original exception goes on to the caller.
        if (code == 1 || code == 2 || code == 3 || code == 5)
        {
            m_response->SetStatus(code);
            AnswerStatus(code, e.what(), e.GetLocalizedTextId());
            throw CSecurityException(e.what(), e.GetLocalizedTextId());
        }
        AnswerError(e.Clone());
        throw;
    }
    catch (const CInterModuleException& e)
    {
        const std::string text = e.what();
        if (!Contains(text,
                      {"Native user login failed", "User is not authorised", "User must change password"}))
        {
            AnswerError(e.Clone());
            throw;
        }
        // A required password change gives status 2, the other two texts status 1.
        AnswerStatus(Contains(text, {"User must change password"}) ? 2 : 1, text, std::nullopt);
        throw CSecurityException(text);
    }
    catch (const std::exception& e)
    {
        const std::string text = e.what();
        // For example, "AuthenticateUser: Two factor authentication failed" from
        // SecondFactorOutstanding matches the last piece and is answered with status 1, while
        // "AuthenticateUser: Domain login is not available" matches none and becomes an error
        // reply.
        if (!Contains(text, {"User name has bad format", "LogonUser failed",
                             "Bad username, domain or password", "Two factor authentication failed"}))
        {
            // A plain std::exception has no Clone, so its text is wrapped in a module exception
            // for the reply; the caller still gets the original.
            AnswerError(std::make_unique<CExceptionHolderImpl<CInterModuleExceptionDefault>>(
                CInterModuleExceptionDefault(text)));
            throw;
        }
        AnswerStatus(1, text, std::nullopt);
        throw CSecurityException(text);
    }
}

// Exchanges the one-time token for the session that was prepared with it. The refresh token,
// expiry and session come from the consumed token, so IssueTokens is not called here.
void CLogin::OneTimeTokenLogin()
{
    SecurityLog()->info("Checking one time login token");
    m_audit.AddLog(kLoginDomain, "", kLoginAction, LocalizedReference(kOneTimeTokenDetail, {kHidden}));
    m_audit.SetLogFailuresOnly();
    const std::string& host = m_request.GetConnectedFrom();
    // The limiter is asked before the token is consumed, since consuming it comes first in finding
    // out who the user is.
    m_module.GetAccessLimiter().CheckAccess(kOneTimeTokenUser, host);
    const CTokens::ConsumedOneTimeToken session =
        m_module.GetTokens().ConsumeOneTimeLoginToken(m_request.GetLoginOneTimeToken());
    // A missing user or an empty refresh token both count as an invalid token; reason 1 makes Run
    // answer with status 1.
    if (!session.user || session.refreshToken.empty())
    {
        SecurityLog()->error("Used invalid one time login token");
        throw CUserAuthenticationException("Used invalid one time login token", 1);
    }
    auto context = std::make_shared<CUserContext>(session.user);
    m_response->SetUserContext(context);
    // The audit entry was added before the user was known, so the user is supplied afterwards.
    m_audit.AddUserToLastLog(session.user->GetUuid());
    m_response->SetSessionToken(session.refreshToken);
    m_response->SetSessionTokenExpiration(Brix::Scheduler::PtimeToUtcTime(session.expiry));
    m_response->SetUserUuid(session.session);
    m_module.GetAccessLimiter().ClearAccess(kOneTimeTokenUser, host);
    FinalChecks(*context);
    SecurityLog()->info("Authentication was successful");
    // Attempts counted under the request's own user name are cleared as well, but only once the
    // final checks have passed.
    m_module.GetAccessLimiter().ClearAccess(m_request.GetUserName(), host);
}

// Both kinds of user follow the same order: audit entry, access limiter, password check, then the
// store decides on the second factor. The mapper leaves `context` null while that factor is
// outstanding, and no token is issued then.
void CLogin::PasswordLogin(bool domain)
{
    const std::string& user = m_request.GetUserName();
    const std::string& host = m_request.GetConnectedFrom();
    auto& mapper = *m_module.GetSecurityMapper();
    CTokens& tokens = m_module.GetTokens();
    std::shared_ptr<CUserContext> context;
    if (!domain)
    {
        SecurityLog()->info("Checking native user password");
        m_audit.AddLog(kNativeLoginDomain, "", kLoginAction, LocalizedReference(kNativeLoginDetail, {user}));
        m_module.GetAccessLimiter().CheckAccess(user, host);
        // The one-time password field can also carry a device token from an earlier log-in. The
        // lookup gives that token's owner, or null for an ordinary code, and the mapper receives
        // the result.
        const CTokens::UserPtr owner = tokens.FindDeviceToken(m_request.GetOneTimePassword());
        mapper.AuthenticateNativeUser(&m_audit, user, m_request.GetPassword(), owner, m_holder, m_prepare,
                                      context);
    }
    else
    {
        SecurityLog()->info("Checking domain user password");
        m_audit.AddLog(kDomainLoginDomain, "", kLoginAction, LocalizedReference(kDomainLoginDetail, {user}));
        m_module.GetAccessLimiter().CheckAccess(user, host);
        Platform::CDomainUsersManager* manager = m_module.GetDomainUsersManager();
        if (manager == nullptr)
            throw std::runtime_error("AuthenticateUser: Domain login is not available");
        std::string identity;
        std::vector<std::string> groups;
        // Throws when the domain refuses the user, so the store below is updated only with an
        // identity and groups that the domain has confirmed.
        manager->AuthenticateDomainUser(user, m_request.GetPassword(), identity, groups);
        if (!manager->GetParameterText().empty())
            SecurityLog()->info("Domain authentication parameters: {}", manager->GetParameterText());
        const CTokens::UserPtr owner = tokens.FindDeviceToken(m_request.GetOneTimePassword());
        mapper.UpdateAuthenticatedDomainUser(&m_audit, user, identity, groups, owner, m_holder, m_prepare,
                                             context);
    }
    m_response->SetUserContext(context);
    // SecondFactorOutstanding returns only if no code was sent; a code that did not lead to a
    // context makes it throw.
    if (!context)
    {
        SecondFactorOutstanding();
        return;
    }
    // A refused log-in gets no token: the checks come before any is issued.
    FinalChecks(*context);
    IssueTokens(*context, domain);
    SecurityLog()->info("Authentication was successful");
    // Cleared only after complete success: a log-in still waiting for its second factor returned
    // above and keeps its count.
    m_module.GetAccessLimiter().ClearAccess(user, host);
}

// The first check holds for every log-in, the other two only for the public API. Reason 3 becomes
// status 3 in Run.
void CLogin::FinalChecks(const CUserContext& context) const
{
    if (context.IsUserInvalidated())
        throw CUserAuthenticationException("AuthenticateUser: User is not authorised", 3);
    if (!m_request.GetIsPublicApi())
        return;
    if (context.GetUserUuid() == kRootUser)
        throw CSecurityException("AuthenticateUser: User '" + context.GetUserName() +
                                 "' can not use Public API");
    if (!context.IsAuthorized(kApiAccessRight, 1))
        throw CSecurityException("AuthenticateUser: User '" + context.GetUserName() +
                                 "' does not have API Functionality Access");
}

// Issues the refresh token, records it in the audit log and the database, and only then fills the
// response. The database gets the digest, the client the text. At the end a device token is issued
// or replaced if the request calls for it.
void CLogin::IssueTokens(const CUserContext& context, bool domain)
{
    CTokens& tokens = m_module.GetTokens();
    const std::string& user = m_request.GetUserName();
    const std::string userUuid = context.GetUserUuid();
    const CTokens::IssuedRefreshToken issued = tokens.IssueRefreshToken(context.GetUser());
    SecurityLog()->info("Issuing token for user: {}", user);
    // The closing parenthesis is added here because the detail is passed as a finished string. A
    // native user named "a;b" gives "ICU(4294987785;********;a\;b)".
    m_audit.AddLog(
        kLoginDomain, "", kTokenIssuedAction,
        LocalizedReference(domain ? kDomainTokenDetail : kNativeTokenDetail, {kHidden, user}).str() + ")",
        userUuid);

    Brix::Common::Database::RefreshTokenData record;
    const boost::uuids::uuid owner = ParseUuidText(userUuid);
    // The record holds UUIDs as raw bytes, so the user's UUID text is parsed first.
    std::copy(owner.begin(), owner.end(), record.userUuid.begin());
    std::copy(issued.session.begin(), issued.session.end(), record.sessionUuid.begin());
    record.tokenHash = issued.digest;
    record.expirationTime = Brix::Scheduler::PtimeToUtcTime(issued.expiry);
    // Uses the token store's clock, so that creation time and expiry come from the same source.
    record.creationTime = Brix::Scheduler::PtimeToUtcTime(tokens.Now());
    record.locale = m_request.GetLocale();
    record.connectedFrom = m_request.GetConnectedFrom();
    record.userAgent = m_request.GetUserAgent();
    // The second factor was passed in this log-in (not skipped for a
    // remembered device).
    const ISecondFactor* factor = AsSecondFactor(m_holder);
    // True only if a code was given, nothing is still required and the code is no device token.
    // This has to be worked out before the device token is replaced below, as the lookup needs the
    // token that was actually sent.
    record.twoFactorAuthPerformed = factor != nullptr && !factor->Otp.empty() &&
                                    !factor->SecondFactorRequired &&
                                    tokens.FindDeviceToken(factor->Otp) == nullptr;
    // Written before the response gets the token: if the write throws, the client receives no
    // token that the database does not know.
    m_module.GetSecurityMapper()->WriteRefreshToken(&m_audit, record);

    m_response->SetSessionToken(issued.text);
    m_response->SetUserUuid(issued.session);
    m_response->SetSessionTokenExpiration(record.expirationTime);

    const std::string& code = m_request.GetOneTimePassword();
    // A request to remember the device wins over replacement: it gets a new device token even if
    // it came with an old one.
    if (m_request.GetRememberDevice())
    {
        SecurityLog()->info("Issuing new device token for user: {}", user);
        m_response->SetDeviceToken(tokens.IssueDeviceToken(context.GetUser(), kDeviceTokenLifetime).second);
    }
    else if (!code.empty())
    {
        const CTokens::UserPtr owner = tokens.FindDeviceToken(code);
        // The token must belong to the user who has just logged in; another user's device token is
        // left as it is and nothing is returned for it.
        if (owner && owner->GetUuid() == userUuid)
        {
            SecurityLog()->info("Replacing successfully used device token with a new token for user: {}",
                                user);
            m_response->SetDeviceToken(tokens.ReplaceDeviceToken(code));
        }
    }
}

// Called when the store gave no user context. Without a code this is the normal first phase, and
// returning lets Complete ask for the factor; with a code the attempt has failed.
void CLogin::SecondFactorOutstanding() const
{
    if (!m_request.GetOneTimePassword().empty())
    {
        const ISecondFactor* factor = AsSecondFactor(m_holder);
        // The lockout is tested first, as the general failure below would hide it from the user.
        if (factor != nullptr && factor->locked != 0)
            throw CLocalizedException("AuthenticateUser: User is locked out from two factor authentication",
                                      kSecondFactorLocked);
        throw std::runtime_error("AuthenticateUser: Two factor authentication failed");
    }
    SecurityLog()->info("Two factor authentication phase was successful");
}

// Complete calls this for refusals too. If the factor is still required, 5 replaces the status set
// before, such as the 1 for a wrong code, while the failure message stays in the response.
void CLogin::ApplySecondFactor() const
{
    const ISecondFactor* factor = AsSecondFactor(m_holder);
    if (factor == nullptr || !factor->SecondFactorRequired)
        return;
    m_response->SetStatus(5);
    m_response->SetProvisionedMobileAppUrl(factor->ProvisionedMobileAppUrl);
    m_response->SetMobilePhoneNumber(factor->DisplayedPhoneNumber);
    // The number is taken over unchanged, so the factor kinds and the message enumeration must
    // keep the same numbering.
    m_response->SetTwoFactorAuthType(
        static_cast<Brix::Common::DataDefinition::Security::TwoFactorAuthType>(factor->GetType()));
}

// The order matters: the second factor still writes to the response, so it comes before
// SetReadOnly, and the wait comes before sending, or the client would see the answer early.
void CLogin::Complete()
{
    ApplySecondFactor();
    m_response->SetReadOnly();
    m_module.WaitForMinimumDuration(m_start);
    m_module.SendMessage(m_response);
}

// `error` is set only for authentication exceptions; without it the response's error code is left
// untouched.
void CLogin::AnswerStatus(std::int32_t status, const std::string& text, std::optional<std::uint64_t> error)
{
    m_response->SetStatus(status);
    if (error)
        m_response->SetErrorCode(static_cast<std::int64_t>(*error));
    m_response->SetFailureMessage(text);
    Complete();
}

// Takes ownership of the exception and sends it under the request's identifier. The partly filled
// response is dropped, but the minimum duration applies here as well.
void CLogin::AnswerError(std::unique_ptr<Brix::Common::Module::CExceptionHolder> holder)
{
    auto reply = std::make_shared<CResponseException>(m_request.GetRequestId(), std::move(holder));
    m_module.WaitForMinimumDuration(m_start);
    m_module.SendMessage(reply);
}

}  // namespace

void CServerSecurityModule::AuthenticateUser(IAuditLog& auditLog,
                                             const std::shared_ptr<Msg::CAuthenticateUserRequest>& request)
{
    // Taken before anything else, so that preparing the second factor also counts towards the
    // minimum duration.
    const std::int64_t start = MonotonicNanoseconds();
    SecurityLog()->info("Authenticating user {}. Domain-user: {}, public-API: {}.", request->GetUserName(),
                        request->GetIsDomainUser() == 1, request->GetIsPublicApi());
    CLogin login(*this, auditLog, request, start);
    login.Run();
}

// Replaces the real waiting, for instance in a test; an empty function brings the real sleep back.
void CServerSecurityModule::SetMinimumDurationSleeper(MinimumDurationSleeper sleeper)
{
    m_minimumDurationSleeper = std::move(sleeper);
}

// Waits only for what is left of the minimum: were it 2 s and 0.5 s had passed, the wait would be
// 1.5 s. A log-in that already took longer is not delayed further.
void CServerSecurityModule::WaitForMinimumDuration(std::int64_t start) const
{
    const std::chrono::nanoseconds rest = std::chrono::nanoseconds(kMinimumLoginDuration) -
                                          std::chrono::nanoseconds(MonotonicNanoseconds() - start);
    if (rest <= std::chrono::nanoseconds::zero())
        return;
    if (m_minimumDurationSleeper)
    {
        m_minimumDurationSleeper(rest);
        return;
    }
    // Boost's sleep is an interruption point, so interrupting the thread ends the wait with
    // boost::thread_interrupted, which is not a std::exception.
    boost::this_thread::sleep_for(boost::chrono::nanoseconds(rest.count()));
}

}  // namespace Brix::Security::Server
