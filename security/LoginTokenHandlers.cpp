// The console's login-token requests: one-time login tokens, sessions made
// again from refresh tokens, their list and removal, and the revocation of
// remembered devices.
#include <algorithm>
#include <string>

#include "automation/scheduler/TimeConversion.h"
#include "database/security/SecurityManagementMapper.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/interfaces/AuditLog.h"
#include "kernel/module/security/UserContext.h"
#include "messages/catalogue/Security.h"
#include "security/LocalizedReference.h"
#include "security/OrvathRights.h"
#include "security/ServerSecurityModule.h"

namespace Brix::Security::Server
{

namespace
{

namespace Msg = Brix::Common::Message::Security;
using Brix::Common::Module::CLocalizedException;
using Brix::Common::Module::IAuditLog;
using Brix::Common::Security::CUserContext;

// The domain and action of the audit entry that GenerateOneTimeLoginToken adds; no other handler
// in this group calls AddLog itself.
constexpr IAuditLog::TextId kLoginDomain = 0x071000000000061F;
constexpr IAuditLog::TextId kLoginAction = 0x071000000000044D;
constexpr std::uint64_t kOneTimeTokenDetail = 4294987794;
// Carried by every Refuse call, so a client sees one code for all refusals and only the text tells
// them apart.
constexpr std::uint64_t kTokenRequestRefused = 0x1000000A0;
constexpr const char* kOrvathUserRight = "00000000-0000-0000-7004-000000000043";
constexpr const char* kOrvathAdministratorRight = "00000000-0000-0000-7004-000000000044";
constexpr const char* kUsersRight = "00000000-0000-0000-7004-000000000003";

// Never returns. Callers rely on that: they check a pointer, call this, and dereference the
// pointer on the next lines without an else branch.
[[noreturn]] void Refuse(const std::string& text)
{
    throw CLocalizedException(text, kTokenRequestRefused);
}

// Both sides hold 16 bytes, which are copied in their stored order without any swapping.
boost::uuids::uuid ToUuid(const std::array<std::uint8_t, 16>& bytes)
{
    boost::uuids::uuid uuid{};
    std::copy(bytes.begin(), bytes.end(), uuid.begin());
    return uuid;
}

}  // namespace

// Looks in m_tokens first and reads the database by digest only on a miss, then keeps what it
// read. Expiry is not judged here, so an expired token can come back. The callers handle that:
// AuthGrpcRefresh compares the expiry with the clock, and GenerateOneTimeLoginToken refuses when
// no token is issued.
CTokens::RefreshToken CServerSecurityModule::GetOrLoadRefreshToken(IAuditLog* auditLog,
                                                                   const CTokens::Digest& digest)
{
    CTokens::RefreshToken entry = m_tokens.FindRefreshToken(digest);
    // An entry without a user stands for a miss.
    if (entry.user)
        return entry;
    Brix::Common::Database::RefreshTokenData record;
    std::shared_ptr<CUserContext> context;
    // A record without a context or a user is refused like a missing one. That keeps the rule that
    // the returned entry has a user, which GenerateOneTimeLoginToken dereferences unchecked.
    if (!m_securityMapper->ReadRefreshToken(auditLog, digest, record, context) || !context ||
        !context->GetUser())
        Refuse("GetOrLoadRefreshToken: Invalid refresh token.");
    entry.user = context->GetUser();
    entry.expiry = Brix::Scheduler::UtcTimeToPtime(record.expirationTime);
    entry.session = ToUuid(record.sessionUuid);
    // Stored under the same digest, so that a later lookup can be answered from memory.
    m_tokens.PutRefreshToken(entry.user, digest, entry.expiry, entry.session);
    return entry;
}

// The right and its kind must match as a pair. The search stops at the first pair the user holds,
// and an empty list gives false.
bool CServerSecurityModule::HasAnyOrvathRight(const CUserContext& context)
{
    const auto rights = OrvathRights();
    return std::any_of(rights.begin(), rights.end(),
                       [&context](const OrvathRight& right)
                       { return context.IsAuthorized(right.right, right.kind); });
}

// Turns a refresh token into a short text for one login. The rights needed depend on whose session
// the token belongs to, so the token has to be resolved to its user before any right is checked.
std::shared_ptr<Msg::CGenerateOneTimeLoginTokenResponse> CServerSecurityModule::GenerateOneTimeLoginToken(
    IAuditLog& auditLog, const std::shared_ptr<Msg::CGenerateOneTimeLoginTokenRequest>& request)
{
    const std::shared_ptr<CUserContext> context = CUserContext::GetCurrent();
    if (!context || !context->GetUser())
        Refuse("GenerateOneTimeLoginToken: No user context set");
    auditLog.SetLogFailuresOnly();
    // The token is replaced by a fixed mask, so the entry names the user but does not disclose the
    // token. It is added before the token is looked at, so that refusals further down already have
    // an entry to belong to.
    auditLog.AddLog(kLoginDomain, "", kLoginAction,
                    LocalizedReference(kOneTimeTokenDetail, {"********", context->GetUserName()}));
    const std::string& token = request->GetSessionToken();
    // An empty token leaves as a plain runtime_error, without the refusal code that Refuse
    // attaches.
    if (token.empty())
        throw std::runtime_error("GenerateOneTimeLoginToken: Refresh token is empty.");
    const CTokens::RefreshToken entry =
        GetOrLoadRefreshToken(&auditLog, CTokens::GenerateRefreshTokenHash(token));
    // Compares the caller with the token's owner. If user A sends A's token, the user right with
    // kind 0 or any one pair of OrvathRights is enough; if A sends B's token, only the
    // administrator right with kind 1 will do.
    if (context->GetUser()->GetUuid() == entry.user->GetUuid())
    {
        if (!context->IsAuthorized(kOrvathUserRight, 0) && !HasAnyOrvathRight(*context))
            Refuse(
                "GenerateOneTimeLoginToken: User does not have Orvath User Read privilegies, so he cannot "
                "generate one time token login");
    }
    else if (!context->IsAuthorized(kOrvathAdministratorRight, 1))
    {
        Refuse("GenerateOneTimeLoginToken: User does not have Orvath Administrator Use privilegies");
    }
    // Takes the token's text, not the digest used for the lookup above. Failure is signalled by an
    // empty text instead of an exception, so it must be tested before the response is filled.
    const CTokens::IssuedToken issued = m_tokens.IssueOneTimeLoginToken(token);
    if (issued.text.empty())
        Refuse("GenerateOneTimeLoginToken: Refresh token known but expired.");
    auto response = std::make_shared<Msg::CGenerateOneTimeLoginTokenResponse>();
    response->SetLoginOneTimeToken(issued.text);
    response->SetExpirationDate(Brix::Scheduler::PtimeToUtcTime(issued.expiry));
    return response;
}

// Makes a session again from a refresh token alone; no current user context is consulted, and the
// user comes from the token's entry.
std::shared_ptr<Msg::CAuthGrpcRefreshResponse> CServerSecurityModule::AuthGrpcRefresh(
    IAuditLog& auditLog, const std::shared_ptr<Msg::CAuthGrpcRefreshRequest>& request)
{
    const std::string& token = request->GetRefreshToken();
    const CTokens::Digest digest = CTokens::GenerateRefreshTokenHash(token);
    auto response = std::make_shared<Msg::CAuthGrpcRefreshResponse>();
    const CTokens::RefreshToken entry = GetOrLoadRefreshToken(&auditLog, digest);
    // An expired refresh token opens no session.
    if (entry.expiry < m_tokens.Now())
        Refuse("GetOrLoadRefreshToken: Invalid refresh token.");
    // The same token goes back with its stored expiry, so refreshing does not prolong it: a token
    // with two hours left still has two hours left afterwards.
    response->SetRefreshToken(token);
    response->SetRefreshTokenExpiration(Brix::Scheduler::PtimeToUtcTime(entry.expiry));
    response->SetSessionUuid(entry.session);
    response->SetUserContext(std::make_shared<CUserContext>(entry.user));
    response->SetReadOnly();
    return response;
}

// Removes the refresh tokens found for one session, both from memory and from the database. If
// none is found the loop does not run and the answer is an ordinary empty response, not an error.
std::shared_ptr<Msg::CAuthGrpcRemoveRefreshTokenResponse> CServerSecurityModule::AuthGrpcRemoveRefreshToken(
    IAuditLog& auditLog, const std::shared_ptr<Msg::CAuthGrpcRemoveRefreshTokenRequest>& request)
{
    auto response = std::make_shared<Msg::CAuthGrpcRemoveRefreshTokenResponse>();
    for (const auto& [digest, user] : m_tokens.FindRefreshTokensOfSession(request->GetSessionUuid()))
    {
        m_tokens.EraseRefreshToken(digest);
        // An entry may come without a user; the mapper then gets an empty user id along with the
        // digest.
        m_securityMapper->DeleteRefreshToken(&auditLog, user ? user->GetUuid() : std::string(), digest);
    }
    return response;
}

// Reads the rows of the current user from the database instead of m_tokens. The request is
// ignored, so it cannot select another user.
std::shared_ptr<Msg::CAuthGrpcListRefreshTokensResponse> CServerSecurityModule::AuthGrpcListRefreshTokens(
    IAuditLog& /*auditLog*/, const std::shared_ptr<Msg::CAuthGrpcListRefreshTokensRequest>& /*request*/)
{
    const std::shared_ptr<CUserContext> context = CUserContext::GetCurrent();
    auto response = std::make_shared<Msg::CAuthGrpcListRefreshTokensResponse>();
    auto& sessions = response->GetSessions();
    for (const Brix::Common::Database::RefreshTokenData& row :
         m_securityMapper->ReadRefreshTokens(context->GetUserUuid()))
    {
        auto& session = sessions.emplace_back();
        // The id, the current-session flag and the port further down are constants, the same for
        // each row.
        session.set_id(0);
        session.set_iscurrentsession(false);
        *session.mutable_connectedtime() = row.creationTime;
        session.set_username(context->GetUserName());
        session.set_locale(row.locale);
        session.set_useragent(row.userAgent);
        auto* from = session.add_connectedfrom();
        from->set_host(row.connectedFrom);
        from->set_port(0);
    }
    return response;
}

// A user who names another account needs the Users right with kind 2. With the caller's own uuid
// the second half of the test is false, so no right is needed.
std::shared_ptr<Msg::CRevokeRememberedDeviceTokenResponse> CServerSecurityModule::RevokeRememberedDeviceToken(
    IAuditLog& /*auditLog*/, const std::shared_ptr<Msg::CRevokeRememberedDeviceTokenRequest>& request)
{
    auto response = std::make_shared<Msg::CRevokeRememberedDeviceTokenResponse>();
    const std::shared_ptr<CUserContext> context = CUserContext::GetCurrent();
    if (!context)
        Refuse("RevokeRememberedDeviceToken: No user context set");
    const std::string& user = request->GetUserUuid().uuid();
    // Users may always revoke their own devices.
    if (!context->IsAuthorized(kUsersRight, 2) && context->GetUserUuid() != user)
        Refuse("RevokeRememberedDeviceToken: User does not have Users privilegies");
    m_tokens.RemoveDeviceTokensOfUser(user);
    response->SetReadOnly();
    return response;
}

}  // namespace Brix::Security::Server
