// Removal of a static group and import of computers from text.
// Not written yet: each handler throws and its row stays disabled.
#include "groups/static/NotImplemented.h"
#include "groups/static/ServerStaticGroupsModule.h"

namespace Brix::StaticGroups::Server
{

namespace Msg = Brix::Common::Message::StaticGroups;

CServerStaticGroupsModule::Ptr<Msg::CRemoveStaticGroupResponse> CServerStaticGroupsModule::RemoveStaticGroup(
    IAuditLog&, const Ptr<Msg::CRemoveStaticGroupRequest>&)
{
    ThrowNotImplemented("RemoveStaticGroup");
}

CServerStaticGroupsModule::Ptr<Msg::CImportComputersResponse> CServerStaticGroupsModule::ImportComputers(
    IAuditLog&, const Ptr<Msg::CImportComputersRequest>&)
{
    ThrowNotImplemented("ImportComputers");
}

}  // namespace Brix::StaticGroups::Server
