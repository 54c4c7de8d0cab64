// Outside directories: the listing of their nodes and the server task that
// mirrors one into a static group.
// Not written yet: each handler throws and its row stays disabled.
#include "groups/static/NotImplemented.h"
#include "groups/static/ServerStaticGroupsModule.h"

namespace Brix::StaticGroups::Server
{

namespace Msg = Brix::Common::Message::StaticGroups;

CServerStaticGroupsModule::Ptr<Msg::CListSynchronizationNodesResponse>
CServerStaticGroupsModule::ListSynchronizationNodes(const Ptr<Msg::CListSynchronizationNodesRequest>&)
{
    ThrowNotImplemented("ListSynchronizationNodes");
}

void CServerStaticGroupsModule::StaticGroupThirdPartyResourceSynchronization(
    IAuditLog&, const Ptr<Msg::CStaticGroupThirdPartyResourceSynchronization>&)
{
    ThrowNotImplemented("StaticGroupThirdPartyResourceSynchronization");
}

}  // namespace Brix::StaticGroups::Server
