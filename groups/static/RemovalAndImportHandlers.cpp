// Removal of a static group and import of computers from text.
// The import waits for the deduplication of computers, which it runs after
// a MOVE import; until that is written its row stays disabled.
#include <memory>
#include <string>

#include "database/groups/StaticGroupsManagementMapper.h"
#include "groups/static/NotImplemented.h"
#include "groups/static/ServerStaticGroupsModule.h"
#include "groups/static/StaticGroupsLog.h"
#include "groups/static/StoreCall.h"
#include "kernel/module/AuditLog.h"

namespace Brix::StaticGroups::Server
{

namespace Msg = Brix::Common::Message::StaticGroups;

CServerStaticGroupsModule::Ptr<Msg::CRemoveStaticGroupResponse> CServerStaticGroupsModule::RemoveStaticGroup(
    IAuditLog& auditLog, const Ptr<Msg::CRemoveStaticGroupRequest>& request)
{
    const Msg::CRemoveStaticGroupRequest& in = *request;
    const std::string& group = in.GetStaticObjectIdentification().uuid().uuid();
    StaticGroupsLog()->info("Removing static group with uuid {}", group);
    // Started before the store is asked, so a refused removal is audited too.
    auditLog.AddLog(kStaticGroupDomain, group, kRemoveAction, "");
    Store(m_groupsStore).RemoveStaticGroup(&auditLog, ActingUser(), in.GetStaticObjectIdentification());
    auto response = std::make_shared<Msg::CRemoveStaticGroupResponse>();
    response->GetStaticObjectIdentification() = in.GetStaticObjectIdentification();
    response->SetReadOnly();
    return response;
}

CServerStaticGroupsModule::Ptr<Msg::CImportComputersResponse> CServerStaticGroupsModule::ImportComputers(
    IAuditLog&, const Ptr<Msg::CImportComputersRequest>&)
{
    ThrowNotImplemented("ImportComputers");
}

}  // namespace Brix::StaticGroups::Server
