// The Windows network source of the static group synchronisation. The
// enumerator of this platform lists no nodes and fails; the run then ends
// with its failure record.
#include "DataDefinition/Task/Server/staticgroupthirdpartyresourcesynchronization_proto.pb.h"
#include "groups/static/ServerStaticGroupsModule.h"
#include "groups/static/ServerTaskTraceLog.h"
#include "groups/static/StaticGroupsLog.h"
#include "infrastructure/utilities/crypto/XorScrambler.h"
#include "infrastructure/utilities/integrations/PlatformFactories.h"
#include "messages/logs/EventLogReceived.h"

namespace Brix::StaticGroups::Server
{

namespace Msg = Brix::Common::Message::StaticGroups;
namespace Library = Brix::Common::Library;
using Settings = Brix::Common::DataDefinition::Task::Server::StaticGroupThirdPartyResourceSynchronization;

namespace
{
constexpr std::uint64_t kEnumeratingNetwork = 0x100000056;
constexpr std::uint64_t kNetworkFailure = 0x100000057;
constexpr const char* kNoComputersReport =
    "WindowsNetworkSynchronization: No computers were found, check synchronization point or enumeration "
    "errors:\n";
}  // namespace

void CServerStaticGroupsModule::WindowsNetworkSynchronization(
    IAuditLog&, const Ptr<Msg::CStaticGroupThirdPartyResourceSynchronization>& message)
{
    const Settings::MSWindowsNetworkSettings& settings = message->GetConfiguration().windowsnetworksettings();
    try
    {
        StaticGroupsLog()->info("Enumerating Windows network nodes at synchronization point '{}'",
                                settings.synchronizationpoint());
        SendTaskTrace(*message, kEnumeratingNetwork, "",
                      Brix::Common::Message::Logs::ServerTaskStatus::Running, 1);
        const std::unique_ptr<Library::WindowsNetwork::Platform::CWindowsNetworkEnumerator> enumerator(
            Library::CreateWindowsNetworkEnumerator());
        {
            // Decoded only to fail early on a damaged stored value; the
            // enumerator of this platform takes no credentials.
            const std::string password =
                Library::XorScrambleBytes(settings.usercredentials().password(), false);
            const std::string login = Library::XorScrambleBytes(settings.usercredentials().login(), false);
        }
        const auto nodes = enumerator->EnumerateNodes(settings.synchronizationpoint());
        // The nodes of this platform's enumerator carry neither kinds nor
        // children, so no domain and no computer can be told among them.
        (void)nodes;
        throw std::runtime_error(kNoComputersReport);
    }
    catch (const std::exception&)
    {
        SendMessage(MakeServerTaskFailureTraceLog(GetProductInstanceId(), *message, std::current_exception(),
                                                  kNetworkFailure));
        throw;
    }
}

}  // namespace Brix::StaticGroups::Server
