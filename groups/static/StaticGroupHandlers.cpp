// Static group requests: create, read and move static groups, reset the tree.
// Not written yet: each handler throws and its row stays disabled.
#include "groups/static/NotImplemented.h"
#include "groups/static/ServerStaticGroupsModule.h"

namespace Brix::StaticGroups::Server
{

namespace Msg = Brix::Common::Message::StaticGroups;

CServerStaticGroupsModule::Ptr<Msg::CCreateStaticGroupResponse> CServerStaticGroupsModule::CreateStaticGroup(
    IAuditLog&, const Ptr<Msg::CCreateStaticGroupRequest>&)
{
    ThrowNotImplemented("CreateStaticGroup");
}

CServerStaticGroupsModule::Ptr<Msg::CGetStaticGroupResponse> CServerStaticGroupsModule::GetStaticGroup(
    const Ptr<Msg::CGetStaticGroupRequest>&)
{
    ThrowNotImplemented("GetStaticGroup");
}

CServerStaticGroupsModule::Ptr<Msg::CMoveStaticGroupResponse> CServerStaticGroupsModule::MoveStaticGroup(
    IAuditLog&, const Ptr<Msg::CMoveStaticGroupRequest>&)
{
    ThrowNotImplemented("MoveStaticGroup");
}

CServerStaticGroupsModule::Ptr<Msg::CResetStaticGroupsResponse> CServerStaticGroupsModule::ResetStaticGroups(
    IAuditLog&, const Ptr<Msg::CResetStaticGroupsRequest>&)
{
    ThrowNotImplemented("ResetStaticGroups");
}

}  // namespace Brix::StaticGroups::Server
