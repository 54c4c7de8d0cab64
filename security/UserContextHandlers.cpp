// User contexts for other modules, the console user state, and the notice
// that user contexts may have changed.
#include <utility>

#include "database/security/SecurityManagementMapper.h"
#include "kernel/module/security/UserContext.h"
#include "messages/catalogue/Security.h"
#include "security/SecurityLog.h"
#include "security/ServerSecurityModule.h"

namespace Brix::Security::Server
{

namespace
{

namespace Msg = Brix::Common::Message::Security;
using Brix::Common::Security::CUserContext;

// The right a module needs to act in another user's name; read is enough.
constexpr const char* kUserContextRight = "00000000-0000-0000-7004-000000000020";
constexpr Brix::Common::Security::AccessType kRead = 0;

}  // namespace

// The check's return value is not looked at, so only an exception from it keeps the mapper from
// building the context. It must therefore stay ahead of the mapper call.
std::shared_ptr<Msg::CCreateUserContextResponse> CServerSecurityModule::CreateUserContext(
    const std::shared_ptr<Msg::CCreateUserContextRequest>& request)
{
    // The cast to const picks the const accessor, the one to use for reading a sealed message.
    const std::string& user = std::as_const(*request).GetUserUuid();
    SecurityLog()->info("Creating user context for user with uuid {}", user);
    CUserContext::CheckCurrentUserAccess(kUserContextRight, kRead);
    auto response = std::make_shared<Msg::CCreateUserContextResponse>();
    std::shared_ptr<CUserContext> context;
    m_securityMapper->CreateUserContext(user, context);
    response->SetUserContext(std::move(context));
    // Sealing comes last, once the context has been moved into the response.
    response->SetReadOnly();
    return response;
}

std::shared_ptr<Msg::CGetUserStateResponse> CServerSecurityModule::GetUserState(
    const std::shared_ptr<Msg::CGetUserStateRequest>& request)
{
    auto response = std::make_shared<Msg::CGetUserStateResponse>();
    const auto& user = std::as_const(*request).GetUserUuid();
    SecurityLog()->info("Getting console user state for user with uuid {}", user.uuid());
    // The mapper gets the acting user beside the user asked about and writes both results straight
    // into the response's own fields, so the response may not be sealed before this call.
    m_securityMapper->GetUserState(CUserContext::GetCurrent()->GetUserUuid(), user,
                                   response->GetIdentification(), response->GetUserState());
    response->SetReadOnly();
    return response;
}

std::shared_ptr<Msg::CSetUserStateResponse> CServerSecurityModule::SetUserState(
    const std::shared_ptr<Msg::CSetUserStateRequest>& request)
{
    auto response = std::make_shared<Msg::CSetUserStateResponse>();
    const auto& identification = std::as_const(*request).GetIdentification();
    SecurityLog()->info("Setting console user state for user with uuid {}", identification.uuid().uuid());
    // The state goes in from the request, and only an identification comes back through the
    // response; a caller that wants the stored state asks with GetUserState.
    m_securityMapper->SetUserState(CUserContext::GetCurrent()->GetUserUuid(), identification,
                                   std::as_const(*request).GetUserState(), response->GetIdentification());
    response->SetReadOnly();
    return response;
}

// Sends a response message that no request asked for, hence the request id 0. Nothing else is
// filled in, so the notice does not say which users are concerned.
void CServerSecurityModule::OnObjectsAclRebuilt()
{
    auto notice = std::make_shared<Msg::CUserContextsChangeResponse>();
    notice->SetRequestId(0);
    SecurityLog()->info("Objects ACL was rebuilt");
    notice->SetReadOnly();
    SendMessage(notice);
}

}  // namespace Brix::Security::Server
