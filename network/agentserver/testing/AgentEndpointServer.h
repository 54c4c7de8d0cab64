#pragma once

#include <grpcpp/grpcpp.h>

#include <memory>

#include "kernel/ResourceCollection.h"
#include "network/agentserver/testing/EndpointModule.h"
#include "network/grpc-server/GrpcServer.h"

namespace Brix::Testing
{

/// The agent-facing endpoint on 127.0.0.1 with the test certificates: its
/// bus side initialised and started on the given resources, the services
/// registered and the server running on a port of its own with `workers`
/// threads and `handlers` handlers per method.
class CAgentEndpointServer
{
public:
    explicit CAgentEndpointServer(const Brix::Common::Kernel::CResourceCollectionPtr& resources,
                                  std::uint32_t handlers = 8, std::uint32_t workers = 2);
    ~CAgentEndpointServer();
    CAgentEndpointServer(const CAgentEndpointServer&) = delete;
    CAgentEndpointServer& operator=(const CAgentEndpointServer&) = delete;

    /// A TLS channel of its own with the test agent's client certificate.
    std::shared_ptr<grpc::Channel> AgentChannel(int number = 1) const;

    std::shared_ptr<CEndpointModule> endpoint;
    Brix::NetworkGrpc::Server::GrpcServer server{"VanillaGrpcServer"};
};

}  // namespace Brix::Testing
