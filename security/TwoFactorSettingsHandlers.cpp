// Two-factor settings of native users and mapped domain groups: on or off,
// the kind, and unlocking a locked user.
#include <optional>
#include <string>
#include <utility>

#include "database/security/SecurityManagementMapper.h"
#include "kernel/module/interfaces/AuditLog.h"
#include "kernel/module/security/UserContext.h"
#include "messages/catalogue/Security.h"
#include "security/SecurityLog.h"
#include "security/ServerSecurityModule.h"

namespace Brix::Security::Server
{

namespace
{

namespace Msg = Brix::Common::Message::Security;
using Brix::Common::Module::IAuditLog;
using Brix::Common::Security::CUserContext;

constexpr std::uint64_t kAuditDomainGroup = 0x0710000000000456;
constexpr std::uint64_t kAuditNativeUser = 0x0710000000000457;
constexpr std::uint64_t kAuditActionModify = 0x0710000000000449;

std::string ActingUserUuid()
{
    const auto context = CUserContext::GetCurrent();
    return context ? context->GetUserUuid() : std::string();
}

std::string ActingUserName()
{
    const auto context = CUserContext::GetCurrent();
    return context ? context->GetUserName() : std::string("null");
}

}  // namespace

std::shared_ptr<Msg::CModifyTwoFactorAuthenticationResponse>
CServerSecurityModule::ModifyTwoFactorAuthentication(
    IAuditLog& auditLog, const std::shared_ptr<Msg::CModifyTwoFactorAuthenticationRequest>& request)
{
    const Msg::CModifyTwoFactorAuthenticationRequest& in = *request;
    auto response = std::make_shared<Msg::CModifyTwoFactorAuthenticationResponse>();
    const std::string& target = in.GetUserOrGroupUuid().uuid();
    if (in.GetIsDomainGroup())
        SecurityLog()->info("Modifying two factor authentication for domain group with uuid {}", target);
    else
        SecurityLog()->info("Modifying two factor authentication for user with uuid {}", target);
    auditLog.AddLog(in.GetIsDomainGroup() ? kAuditDomainGroup : kAuditNativeUser, target, kAuditActionModify,
                    "");

    std::optional<std::int32_t> kind;
    if (in.GetAuthType())
        kind = static_cast<std::int32_t>(*in.GetAuthType());
    // Enabling the service kind fails at once, before anything is stored,
    // when its credentials cannot be had.
    if (in.GetEnable() && kind == static_cast<std::int32_t>(SecondFactorKind::Service))
    {
        std::string apiKey, apiSecret;
        GetTwoFactorCredentials(apiKey, apiSecret);
    }
    Brix::Common::Database::ISecurityManagementMapper::TwoFactorHolder holder;
    SecondFactorInputs inputs;
    inputs.userName = ActingUserName();
    m_securityMapper->ModifyTwoFactorAuthentication(
        &auditLog, ActingUserUuid(), in.GetIsDomainGroup(), in.GetUserOrGroupUuid(), in.GetEnable(),
        in.GetUnlock(), [this](const std::string& user) { GetTokens().RemoveDeviceTokensOfUser(user); },
        holder, m_secondFactorKinds.Prepare(std::move(inputs)), kind);
    // A user whose settings changed proves the second factor again on
    // every device; a group's uuid names no device.
    GetTokens().RemoveDeviceTokensOfUser(target);

    response->SetReadOnly();
    return response;
}

}  // namespace Brix::Security::Server
