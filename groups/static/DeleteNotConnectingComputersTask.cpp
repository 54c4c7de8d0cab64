// The server task that deletes computers which stopped connecting.
// Not written yet: each handler throws and its row stays disabled.
#include "groups/static/NotImplemented.h"
#include "groups/static/ServerStaticGroupsModule.h"

namespace Brix::StaticGroups::Server
{

namespace Msg = Brix::Common::Message::StaticGroups;

void CServerStaticGroupsModule::DeleteNotConnectingComputersTask(
    IAuditLog&, const Ptr<Msg::CDeleteNotConnectingComputers>&)
{
    ThrowNotImplemented("DeleteNotConnectingComputersTask");
}

}  // namespace Brix::StaticGroups::Server
