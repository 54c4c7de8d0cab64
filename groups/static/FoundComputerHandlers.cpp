// Computers that agents and other sources announce: queued, then created
// in their group or in the lost-and-found group.
// Not written yet: each handler throws and its row stays disabled.
#include "groups/static/NotImplemented.h"
#include "groups/static/ServerStaticGroupsModule.h"

namespace Brix::StaticGroups::Server
{

namespace Msg = Brix::Common::Message::StaticGroups;

void CServerStaticGroupsModule::NewComputerDetected(IAuditLog&, const Ptr<Msg::CNewComputerDetected>&)
{
    ThrowNotImplemented("NewComputerDetected");
}

void CServerStaticGroupsModule::CreateFoundComputers(IAuditLog&, const Ptr<Msg::CCreateFoundComputers>&)
{
    ThrowNotImplemented("CreateFoundComputers");
}

}  // namespace Brix::StaticGroups::Server
