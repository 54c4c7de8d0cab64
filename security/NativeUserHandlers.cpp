// The native user requests: create, modify and remove the console's own
// accounts, and move a native user or a mapped domain group to another home
// group. The security store checks the rights, refuses what the root user
// must keep and writes its own audit details; a modified or removed user is
// told to the other modules with a user-contexts notice.
#include <utility>

#include "database/security/SecurityManagementMapper.h"
#include "kernel/module/interfaces/AuditLog.h"
#include "kernel/module/security/UserContext.h"
#include "messages/catalogue/Security.h"
#include "security/AccountHandlerSupport.h"
#include "security/CertificateHandlerSupport.h"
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
