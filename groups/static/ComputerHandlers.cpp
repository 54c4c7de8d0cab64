// Computer requests: create (optionally under full DNS names), read and
// remove computers.
// Not written yet: each handler throws and its row stays disabled.
#include "groups/static/NotImplemented.h"
#include "groups/static/ServerStaticGroupsModule.h"

namespace Brix::StaticGroups::Server
{

namespace Msg = Brix::Common::Message::StaticGroups;

CServerStaticGroupsModule::Ptr<Msg::CCreateComputersResponse> CServerStaticGroupsModule::CreateComputers(
    IAuditLog&, const Ptr<Msg::CCreateComputersRequest>&)
{
    ThrowNotImplemented("CreateComputers");
}

CServerStaticGroupsModule::Ptr<Msg::CGetComputerResponse> CServerStaticGroupsModule::GetComputer(
    const Ptr<Msg::CGetComputerRequest>&)
{
    ThrowNotImplemented("GetComputer");
}

CServerStaticGroupsModule::Ptr<Msg::CRemoveComputerResponse> CServerStaticGroupsModule::RemoveComputer(
    IAuditLog&, const Ptr<Msg::CRemoveComputerRequest>&)
{
    ThrowNotImplemented("RemoveComputer");
}

}  // namespace Brix::StaticGroups::Server
