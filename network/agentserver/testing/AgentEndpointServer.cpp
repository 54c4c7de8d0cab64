#include "network/agentserver/testing/AgentEndpointServer.h"

#include "infrastructure/net/testing/TestCertificates.h"
#include "network/agentserver/AgentServices.h"

namespace Brix::Testing
{

CAgentEndpointServer::CAgentEndpointServer(const Brix::Common::Kernel::CResourceCollectionPtr& resources,
                                           std::uint32_t handlers)
    : endpoint(std::make_shared<CEndpointModule>(AgentResponseTypes(), 550))
{
    endpoint->Initialize(resources);
    endpoint->Start();
    grpc::SslServerCredentialsOptions tls(GRPC_SSL_REQUEST_CLIENT_CERTIFICATE_AND_VERIFY);
    tls.pem_root_certs = ReadCertificateFile("ca.pem");
    tls.pem_key_cert_pairs.push_back({ReadCertificateFile("server.key"), ReadCertificateFile("server.pem")});
    server.SetListeningAddress("127.0.0.1:0");
    server.SetCredentials(grpc::SslServerCredentials(tls));
    Brix::NetworkGrpc::ServerGrpcVanilla::RegisterServices(server, endpoint->proxy);
    server.Start(2, handlers, 0);
}

CAgentEndpointServer::~CAgentEndpointServer()
{
    server.Stop();
    endpoint->Stop(true);
}

std::shared_ptr<grpc::Channel> CAgentEndpointServer::AgentChannel(int number) const
{
    grpc::SslCredentialsOptions client;
    client.pem_root_certs = ReadCertificateFile("ca.pem");
    client.pem_private_key = ReadCertificateFile("clientonly.key");
    client.pem_cert_chain = ReadCertificateFile("clientonly.pem");
    grpc::ChannelArguments arguments;
    // A channel of its own per test client, not shared through gRPC's pool.
    arguments.SetInt("brix.test.channel", number);
    return grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(server.GetSelectedPort()),
                                     grpc::SslCredentials(client), arguments);
}

}  // namespace Brix::Testing
