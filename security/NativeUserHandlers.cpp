// The native user requests: create, modify and remove the console's own
// accounts, and move a native user or a mapped domain group to another home
// group. The security store checks the rights, refuses what the root user
// must keep and writes its own audit details; a modified or removed user is
// told to the other modules with a user-contexts notice.
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "database/security/SecurityManagementMapper.h"
#include "kernel/module/interfaces/AuditLog.h"
#include "kernel/module/security/UserContext.h"
#include "messages/catalogue/Security.h"
#include "security/AccountHandlerSupport.h"
#include "security/CertificateHandlerSupport.h"
#include "security/LocalizedReference.h"
#include "security/SecondFactor.h"
#include "security/SecurityLog.h"
#include "security/ServerSecurityModule.h"

namespace Brix::Security::Server
{

namespace
{
namespace Msg = Brix::Common::Message::Security;
using Brix::Common::Database::ISecurityManagementMapper;
using Brix::Common::Module::IAuditLog;
using Brix::Common::Security::CUserContext;

// The audit detail of a password change: the login it was asked for.
constexpr std::uint64_t kPasswordChangeDetail = 4294968352;

// Holds the handler until the minimum duration of a log-in has passed since
// it was made, on every way out, so that the answer's timing tells nothing
// of where a password change failed.
class CMinimumDuration
{
public:
    explicit CMinimumDuration(const CServerSecurityModule& module)
        : m_module(module),
          m_start(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count())
    {
    }
    ~CMinimumDuration() { m_module.WaitForMinimumDuration(m_start); }
    CMinimumDuration(const CMinimumDuration&) = delete;
    CMinimumDuration& operator=(const CMinimumDuration&) = delete;

private:
    const CServerSecurityModule& m_module;
    std::int64_t m_start;
};

}  // namespace

std::shared_ptr<Msg::CCreateNativeUserResponse> CServerSecurityModule::CreateNativeUser(
    IAuditLog& auditLog, const std::shared_ptr<Msg::CCreateNativeUserRequest>& request)
{
    const Msg::CCreateNativeUserRequest& in = *request;
    auto response = std::make_shared<Msg::CCreateNativeUserResponse>();
    SecurityLog()->info("Creating native user {}", in.GetData().name());
    auditLog.AddLog(AccountAudit::kDomainNativeUser, "", AccountAudit::kActionCreate, "");
    m_securityMapper->CreateNativeUser(&auditLog, ActingUserUuid(), in.GetData(), in.GetPassword(),
                                       in.GetNativeUserData(), response->GetIdentification());
    response->SetReadOnly();
    return response;
}

std::shared_ptr<Msg::CModifyNativeUserResponse> CServerSecurityModule::ModifyNativeUser(
    IAuditLog& auditLog, const std::shared_ptr<Msg::CModifyNativeUserRequest>& request)
{
    const Msg::CModifyNativeUserRequest& in = *request;
    auto response = std::make_shared<Msg::CModifyNativeUserResponse>();
    auto notice = MakeUserContextsNotice(in);
    SecurityLog()->info("Modifying native user with uuid {}", in.GetIdentification().uuid().uuid());
    m_securityMapper->ModifyNativeUser(&auditLog, ActingUserUuid(), in.GetIdentification(), in.GetData(),
                                       in.GetNativeUserData(), response->GetIdentification(),
                                       notice->GetUserUuids());
    SendUserContextsChange(notice);
    response->SetReadOnly();
    return response;
}

std::shared_ptr<Msg::CRemoveNativeUserResponse> CServerSecurityModule::RemoveNativeUser(
    IAuditLog& auditLog, const std::shared_ptr<Msg::CRemoveNativeUserRequest>& request)
{
    const Msg::CRemoveNativeUserRequest& in = *request;
    auto notice = MakeUserContextsNotice(in);
    const std::string& uuid = in.GetIdentification().uuid().uuid();
    SecurityLog()->info("Removing native user with uuid {}", uuid);
    auditLog.AddLog(AccountAudit::kDomainNativeUser, uuid, AccountAudit::kActionRemove, "");
    // The store makes the removed user's kind of second factor through the
    // factory and drops its enrolment with it; the factor acts in the name
    // of the user who removes.
    SecondFactorInputs inputs;
    inputs.userName = CUserContext::GetCurrent()->GetUserName();
    ISecurityManagementMapper::TwoFactorHolder holder;
    m_securityMapper->RemoveNativeUser(&auditLog, ActingUserUuid(), in.GetIdentification(), holder,
                                       m_secondFactorKinds.Prepare(std::move(inputs)),
                                       notice->GetUserUuids());
    SendUserContextsChange(notice);
    auto response = std::make_shared<Msg::CRemoveNativeUserResponse>();
    response->SetReadOnly();
    return response;
}

std::shared_ptr<Msg::CChangeNativeUserPasswordResponse> CServerSecurityModule::ChangeNativeUserPassword(
    IAuditLog& auditLog, const std::shared_ptr<Msg::CChangeNativeUserPasswordRequest>& request)
{
    const Msg::CChangeNativeUserPasswordRequest& in = *request;
    const std::string& login = in.GetUserName();
    if (!login.empty() && !in.GetIdentification().uuid().uuid().empty())
        throw std::runtime_error(
            "User can be identified exclusively by login or object identification structure");
    const CMinimumDuration minimumDuration(*this);
    auditLog.AddLog(AccountAudit::kDomainNativeUser, "", AccountAudit::kActionModify, "");
    if (!login.empty())
    {
        SecurityLog()->info("Changing password for native user with login {}", login);
        try
        {
            m_accessLimiter.CheckAccess(login, in.GetConnectedFrom());
        }
        catch (...)
        {
            auditLog.AddDetailToLastLog(LocalizedReference(kPasswordChangeDetail, {login}));
            throw;
        }
    }
    else
    {
        SecurityLog()->info("Changing password for native user with uuid {}",
                            in.GetIdentification().uuid().uuid());
    }
    auto response = std::make_shared<Msg::CChangeNativeUserPasswordResponse>();

    // The store replaces the factor by the user's own kind before it asks
    // for it; both carry what the user typed.
    SecondFactorInputs inputs;
    inputs.userName = login;
    inputs.otp = in.GetOneTimePassword();
    inputs.requestProvisionSms = in.GetRequestProvisionSms();
    inputs.mobilePhoneNumber = in.GetMobilePhoneNumber();
    ISecurityManagementMapper::TwoFactorHolder holder =
        m_secondFactorKinds.Make(static_cast<std::int32_t>(SecondFactorKind::Service), inputs);
    m_securityMapper->ChangeNativeUserPassword(
        &auditLog, ActingUserUuid(), in.GetIdentification(), login, in.GetActualPassword(),
        in.GetNewPassword(), holder, m_secondFactorKinds.Prepare(inputs), response->GetIdentification());

    // Also while the second factor is outstanding: remembered devices no
    // longer stand in for it, and the attempts of the pair start again.
    m_tokens.RemoveDeviceTokensOfUser(login);
    m_accessLimiter.ClearAccess(login, in.GetConnectedFrom());
    if (const ISecondFactor* factor = AsSecondFactor(holder))
    {
        response->SetSecondFactorRequired(factor->SecondFactorRequired);
        response->SetProvisionedMobileAppUrl(factor->ProvisionedMobileAppUrl);
        response->SetMobilePhoneNumber(factor->DisplayedPhoneNumber);
        response->SetTwoFactorAuthType(
            static_cast<Brix::Common::DataDefinition::Security::TwoFactorAuthType>(factor->GetType()));
    }
    response->SetReadOnly();
    return response;
}

std::shared_ptr<Msg::CModifyHomeGroupResponse> CServerSecurityModule::ModifyHomeGroup(
    IAuditLog& auditLog, const std::shared_ptr<Msg::CModifyHomeGroupRequest>& request)
{
    const Msg::CModifyHomeGroupRequest& in = *request;
    auto response = std::make_shared<Msg::CModifyHomeGroupResponse>();
    const std::string& uuid = in.GetUserOrGroupUuid().uuid();
    if (in.GetIsDomainGroup())
    {
        SecurityLog()->info("Modifying home group for domain group with uuid {}", uuid);
        RefuseWithoutMappedDomainGroups();
        auditLog.AddLog(AccountAudit::kDomainGroup, uuid, AccountAudit::kActionModify, "");
    }
    else
    {
        SecurityLog()->info("Modifying home group for user with uuid {}", uuid);
        auditLog.AddLog(AccountAudit::kDomainNativeUser, uuid, AccountAudit::kActionModify, "");
    }
    m_securityMapper->ModifyHomeGroup(&auditLog, ActingUserUuid(), in.GetIsDomainGroup(),
                                      in.GetUserOrGroupUuid(), in.GetNewHomeGroupUuid(),
                                      response->GetIdentification());
    response->SetReadOnly();
    return response;
}

}  // namespace Brix::Security::Server
