/*
 * Brings the agent endpoint up for tests and takes it down again, bus side first on the way up and
 * last on the way down, so that the server never runs without a started module behind it.
 */
#include "network/agentserver/testing/AgentEndpointServer.h"

#include "network/agentserver/AgentServices.h"
#include "network/agentserver/testing/LoopbackTls.h"

namespace Brix::Testing
{

// Initialize must precede RegisterServices, because the module creates `proxy` while initialising
// and it is null before.
CAgentEndpointServer::CAgentEndpointServer(const Brix::Common::Kernel::CResourceCollectionPtr& resources,
                                           std::uint32_t handlers, std::uint32_t workers)
    : endpoint(std::make_shared<CEndpointModule>(AgentResponseTypes(), 550))
{
    endpoint->Initialize(resources);
    endpoint->Start();
    // Port 0 lets the system choose a free port, so parallel tests do not collide; GetSelectedPort
    // reports it later.
    server.SetListeningAddress("127.0.0.1:0");
    server.SetCredentials(LoopbackServerCredentials());
    Brix::NetworkGrpc::ServerGrpcVanilla::RegisterServices(server, endpoint->proxy);
    // Start takes the workers first, the reverse of this constructor's parameter order.
    server.Start(workers, handlers, 0);
}

CAgentEndpointServer::~CAgentEndpointServer()
{
    // Stopping the server first ends incoming calls before the module stops its processor and
    // clears the pending requests.
    server.Stop();
    endpoint->Stop(true);
}

std::shared_ptr<grpc::Channel> CAgentEndpointServer::AgentChannel(int number) const
{
    return LoopbackChannel(server.GetSelectedPort(), true, number);
}

}  // namespace Brix::Testing
