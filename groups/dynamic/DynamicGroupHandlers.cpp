// The requests on dynamic groups: each logs what it does, starts its audit
// entry where the store does not, and hands the request to the store.
#include "database/groups/GroupevalManagementMapper.h"
#include "groups/dynamic/GroupevalLog.h"
#include "groups/dynamic/GroupevalModule.h"
#include "kernel/module/AuditLog.h"

namespace Brix::Groupeval::Server
{

namespace Msg = Brix::Common::Message::Groupeval;

// Starts the audit entry, then lets the store create the group and write the new identification
// straight into the response. The trace line and the entry come before the store call, so both
// exist even when the store throws.
CGroupevalModule::Ptr<Msg::CCreateDynamicGroupResponse> CGroupevalModule::CreateDynamicGroup(
    IAuditLog& auditLog, const Ptr<Msg::CCreateDynamicGroupRequest>& request)
{
    auto response = std::make_shared<Msg::CCreateDynamicGroupResponse>();
    const Msg::CCreateDynamicGroupRequest& in = *request;
    GroupevalLog()->info("Creating dynamic group {} with template uuid {}", in.GetStaticObjectData().name(),
                         in.GetGroupTemplateUuid().uuid());
    // The object uuid is empty because the group has no identification until the store has created
    // it.
    auditLog.AddLog(kDynamicGroupDomain, "", kCreateAction, "");
    Store().CreateDynamicGroup(&auditLog, ActingUser(), in.GetStaticObjectData(), in.GetParentGroupUuid(),
                               in.GetGroupTemplateUuid(), response->GetStaticObjectIdentification());
    // Has to follow the store call, which still writes into the response.
    response->SetReadOnly();
    return response;
}

// Takes no audit log and so starts no entry. One store call fills four parts of the response:
// identification, data, template uuid and relations.
CGroupevalModule::Ptr<Msg::CGetDynamicGroupResponse> CGroupevalModule::GetDynamicGroup(
    const Ptr<Msg::CGetDynamicGroupRequest>& request)
{
    auto response = std::make_shared<Msg::CGetDynamicGroupResponse>();
    const Msg::CGetDynamicGroupRequest& in = *request;
    GroupevalLog()->info("Retrieving dynamic group with uuid {}", in.GetGroupUuid().uuid());
    Store().GetDynamicGroup(ActingUser(), in.GetGroupUuid(), response->GetStaticObjectIdentification(),
                            response->GetStaticObjectData(), response->GetGroupTemplateUuid(),
                            response->GetDynamicGroupRelations());
    response->SetReadOnly();
    return response;
}

// Passes the identification, order, data and template uuid on as the caller sent them. The store
// writes the resulting identification into the response, apart from the one in the request.
CGroupevalModule::Ptr<Msg::CModifyDynamicGroupResponse> CGroupevalModule::ModifyDynamicGroup(
    IAuditLog& auditLog, const Ptr<Msg::CModifyDynamicGroupRequest>& request)
{
    auto response = std::make_shared<Msg::CModifyDynamicGroupResponse>();
    const Msg::CModifyDynamicGroupRequest& in = *request;
    GroupevalLog()->info("Modifying dynamic group with uuid {}",
                         in.GetStaticObjectIdentification().uuid().uuid());
    // The store starts one entry per changed property.
    Store().ModifyDynamicGroup(&auditLog, ActingUser(), in.GetStaticObjectIdentification(), in.GetOrder(),
                               in.GetStaticObjectData(), in.GetGroupTemplateUuid(),
                               response->GetStaticObjectIdentification());
    response->SetReadOnly();
    return response;
}

// The store gets the whole identification of the group, not just its uuid, and returns the one
// valid after the move through the response.
CGroupevalModule::Ptr<Msg::CMoveDynamicGroupResponse> CGroupevalModule::MoveDynamicGroup(
    IAuditLog& auditLog, const Ptr<Msg::CMoveDynamicGroupRequest>& request)
{
    auto response = std::make_shared<Msg::CMoveDynamicGroupResponse>();
    const Msg::CMoveDynamicGroupRequest& in = *request;
    const std::string& group = in.GetStaticObjectIdentification().uuid().uuid();
    GroupevalLog()->info("Moving dynamic group with uuid {} into group {}", group,
                         in.GetNewParentGroupUuid().uuid());
    // The entry names the moved group only. The new parent appears in the trace line above and in
    // the store call, not in this entry.
    auditLog.AddLog(kDynamicGroupDomain, group, kMoveAction, "");
    Store().MoveDynamicGroup(&auditLog, ActingUser(), in.GetStaticObjectIdentification(),
                             in.GetNewParentGroupUuid(), response->GetStaticObjectIdentification());
    response->SetReadOnly();
    return response;
}

// The store call has no output here, unlike those of the other handlers that change a group, so
// there is no new identification to report.
CGroupevalModule::Ptr<Msg::CRemoveDynamicGroupResponse> CGroupevalModule::RemoveDynamicGroup(
    IAuditLog& auditLog, const Ptr<Msg::CRemoveDynamicGroupRequest>& request)
{
    auto response = std::make_shared<Msg::CRemoveDynamicGroupResponse>();
    const Msg::CRemoveDynamicGroupRequest& in = *request;
    const std::string& group = in.GetStaticObjectIdentification().uuid().uuid();
    GroupevalLog()->info("Removing dynamic group with uuid {}", group);
    // Started before the removal with the uuid from the request, so a removal that throws has its
    // entry too.
    auditLog.AddLog(kDynamicGroupDomain, group, kRemoveAction, "");
    Store().RemoveDynamicGroup(&auditLog, ActingUser(), in.GetStaticObjectIdentification());
    // The answer carries the identification the caller sent.
    response->SetStaticObjectIdentification(in.GetStaticObjectIdentification());
    return response;
}

}  // namespace Brix::Groupeval::Server
