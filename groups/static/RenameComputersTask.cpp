// The server task that renames computers after their reported names.
// Not written yet: each handler throws and its row stays disabled.
#include "groups/static/NotImplemented.h"
#include "groups/static/ServerStaticGroupsModule.h"

namespace Brix::StaticGroups::Server
{

namespace Msg = Brix::Common::Message::StaticGroups;

void CServerStaticGroupsModule::RenameComputersTask(IAuditLog&, const Ptr<Msg::CRenameComputers>&)
{
    ThrowNotImplemented("RenameComputersTask");
}

}  // namespace Brix::StaticGroups::Server
