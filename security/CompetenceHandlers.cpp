// The permission set requests: create, modify and remove permission sets,
// grant them to and revoke them from a native user or a mapped domain group,
// and move objects to another group. The security store checks the rights
// and writes its own audit details; every change of what users hold is told
// to the other modules with a user-contexts notice.
#include <utility>
#include <vector>

#include "database/security/SecurityManagementMapper.h"
#include "kernel/module/interfaces/AuditLog.h"
#include "messages/catalogue/Security.h"
#include "security/AccountHandlerSupport.h"
#include "security/CertificateHandlerSupport.h"
#include "security/SecurityLog.h"
#include "security/ServerSecurityModule.h"

namespace Brix::Security::Server
{

namespace
{
namespace Msg = Brix::Common::Message::Security;
using Brix::Common::Database::ISecurityManagementMapper;
using Brix::Common::Module::IAuditLog;
}  // namespace

std::shared_ptr<Msg::CCreateCompetenceResponse> CServerSecurityModule::CreateCompetence(
    IAuditLog& auditLog, const std::shared_ptr<Msg::CCreateCompetenceRequest>& request)
{
    const Msg::CCreateCompetenceRequest& in = *request;
    auto response = std::make_shared<Msg::CCreateCompetenceResponse>();
    SecurityLog()->info("Creating competence {}", in.GetData().name());
    // The UUID is empty because the store assigns the identification in the call below.
    auditLog.AddLog(AccountAudit::kDomainPermissionSet, "", AccountAudit::kActionCreate, "");
    // Nobody holds a new permission set yet: no user context changes.
    m_securityMapper->CreateCompetence(&auditLog, ActingUserUuid(), in.GetData(), in.GetAccessRights(),
                                       response->GetIdentification());
    response->SetReadOnly();
    return response;
}

std::shared_ptr<Msg::CModifyCompetenceResponse> CServerSecurityModule::ModifyCompetence(
    IAuditLog& auditLog, const std::shared_ptr<Msg::CModifyCompetenceRequest>& request)
{
    const Msg::CModifyCompetenceRequest& in = *request;
    auto response = std::make_shared<Msg::CModifyCompetenceResponse>();
    // Made before the store call, which receives the notice's own user list as its last argument.
    // The users named there are the ones the notice carries when it is sent.
    auto notice = MakeUserContextsNotice(in);
    SecurityLog()->info("Modifying competence with uuid {}", in.GetIdentification().uuid().uuid());
    // The handler adds no audit entry of its own here, unlike creation and removal; the audit log
    // is handed to the store for that. The response's identification is passed along for the store
    // to fill.
    m_securityMapper->ModifyCompetence(&auditLog, ActingUserUuid(), in.GetIdentification(), in.GetData(),
                                       in.GetAccessRights(), response->GetIdentification(),
                                       notice->GetUserUuids());
    // Sent only once the store call has returned. Sent earlier, it could make other modules read
    // the old rights again and keep them; if the store throws, no notice goes out, as nothing is
    // known to have changed.
    SendUserContextsChange(notice);
    response->SetReadOnly();
    return response;
}

std::shared_ptr<Msg::CRemoveCompetenceResponse> CServerSecurityModule::RemoveCompetence(
    IAuditLog& auditLog, const std::shared_ptr<Msg::CRemoveCompetenceRequest>& request)
{
    const Msg::CRemoveCompetenceRequest& in = *request;
    // A removal also takes rights away from those who held the set, so it needs the notice just as
    // a modification does.
    auto notice = MakeUserContextsNotice(in);
    const std::string& uuid = in.GetIdentification().uuid().uuid();
    SecurityLog()->info("Removing competence with uuid {}", uuid);
    auditLog.AddLog(AccountAudit::kDomainPermissionSet, uuid, AccountAudit::kActionRemove, "");
    // The affected users have to be collected by this very call: once the set is gone, there is no
    // longer a record of who held it to ask for.
    m_securityMapper->RemoveCompetence(&auditLog, ActingUserUuid(), in.GetIdentification(),
                                       notice->GetUserUuids());
    SendUserContextsChange(notice);
    auto response = std::make_shared<Msg::CRemoveCompetenceResponse>();
    response->SetReadOnly();
    return response;
}

std::shared_ptr<Msg::CGrantCompetencesToUserResponse> CServerSecurityModule::GrantCompetencesToUser(
    IAuditLog& auditLog, const std::shared_ptr<Msg::CGrantCompetencesToUserRequest>& request)
{
    const Msg::CGrantCompetencesToUserRequest& in = *request;
    auto notice = MakeUserContextsNotice(in);
    // A native user and a domain group arrive in the same UUID field, so the UUID alone does not
    // tell which is meant; the flag must go with it wherever it is used.
    const auto& target = in.GetUserOrGroupUuid();
    // The branch changes only the log text. The choice that matters is made by the flag passed to
    // the store below.
    if (in.GetIsDomainGroup())
        SecurityLog()->info("Granting competences for domain group with uuid {}", target.uuid());
    else
        SecurityLog()->info("Granting competences for native user with uuid {}", target.uuid());
    // All permission sets go to the store in one call, so one notice covers the whole grant
    // however many sets it holds.
    m_securityMapper->GrantCompetencesToUser(&auditLog, ActingUserUuid(), in.GetIsDomainGroup(), target,
                                             in.GetCompetenceUuids(), notice->GetUserUuids());
    SendUserContextsChange(notice);
    auto response = std::make_shared<Msg::CGrantCompetencesToUserResponse>();
    // The target is echoed so that the caller can tell whose grant this response answers.
    response->SetUserOrGroupUuid(target);
    response->SetReadOnly();
    return response;
}

std::shared_ptr<Msg::CRevokeCompetencesFromUserResponse> CServerSecurityModule::RevokeCompetencesFromUser(
    IAuditLog& auditLog, const std::shared_ptr<Msg::CRevokeCompetencesFromUserRequest>& request)
{
    const Msg::CRevokeCompetencesFromUserRequest& in = *request;
    auto notice = MakeUserContextsNotice(in);
    const auto& target = in.GetUserOrGroupUuid();
    if (in.GetIsDomainGroup())
        SecurityLog()->info("Revoking competences from domain group with uuid {}", target.uuid());
    else
        SecurityLog()->info("Revoking competences from native user with uuid {}", target.uuid());
    // Mirrors the grant: same flag, same target and the same list to collect users in, so both
    // directions notify in the same way.
    m_securityMapper->RevokeCompetencesFromUser(&auditLog, ActingUserUuid(), in.GetIsDomainGroup(), target,
                                                in.GetCompetenceUuids(), notice->GetUserUuids());
    // Without this notice, other modules could go on working with user contexts that still hold
    // the revoked rights.
    SendUserContextsChange(notice);
    auto response = std::make_shared<Msg::CRevokeCompetencesFromUserResponse>();
    response->SetUserOrGroupUuid(target);
    response->SetReadOnly();
    return response;
}

// No user-contexts notice is made here: the move changes where objects are placed, not which
// permission sets a user holds.
std::shared_ptr<Msg::CModifyObjectPlacementResponse> CServerSecurityModule::ModifyObjectPlacement(
    IAuditLog& auditLog, const std::shared_ptr<Msg::CModifyObjectPlacementRequest>& request)
{
    const Msg::CModifyObjectPlacementRequest& in = *request;
    const std::string& group = in.GetNewGroupUuid().uuid();
    // The store names objects and the group by identification; only their
    // UUIDs take part in a move.
    std::vector<ISecurityManagementMapper::StaticObjectIdentification> objects;
    // The final size is known, so the vector grows once and the identifications are not moved
    // while it fills.
    objects.reserve(in.GetObjectUuids().size());
    for (const auto& object : in.GetObjectUuids())
    {
        SecurityLog()->info("Modifying object placement with uuid {} to group with uuid {}", object.uuid(),
                            group);
        // emplace_back returns the new element, so the UUID is copied straight into its place; the
        // other fields keep their defaults.
        objects.emplace_back().mutable_uuid()->CopyFrom(object);
    }
    ISecurityManagementMapper::StaticObjectIdentification target;
    target.mutable_uuid()->CopyFrom(in.GetNewGroupUuid());
    // The whole list goes over in one call, so a move that fails partway is for the store to
    // settle. An empty request still reaches it, with an empty list.
    m_securityMapper->ModifyObjectPlacement(&auditLog, ActingUserUuid(), objects, target);
    auto response = std::make_shared<Msg::CModifyObjectPlacementResponse>();
    response->SetReadOnly();
    return response;
}

}  // namespace Brix::Security::Server
