// The server holder: handler spreading, a real start on the loopback
// interface with TLS, a failed start and repeated stops.
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include "Services/HealthCheck/rpc_server_healthcheck.grpc.pb.h"
#include "infrastructure/net/testing/TestCertificates.h"
#include "network/grpc-server/GrpcServer.h"

namespace
{

namespace Grpc = Brix::Microservices::Grpc;
namespace HealthCheck = Brix::Common::Services::HealthCheck;
using Brix::NetworkGrpc::Server::GrpcServer;
using Brix::NetworkGrpc::Server::IBaseHandler;
using Brix::Testing::ReadCertificateFile;

// A named array with static storage, because a string literal cannot be a template argument.
constexpr char kHealthcheck[] = "ServerHealthcheck";
using HealthcheckMethod = Grpc::UnaryMethod<kHealthcheck, HealthCheck::ServerHealthcheckRequest,
                                            HealthCheck::ServerHealthcheckResponse>;

// Answers at once with a default response, on the thread that delivers the call.
class CAnswering : public IBaseHandler
{
public:
    void ServerHealthcheck(
        Grpc::Internal::ServerContext&, const HealthCheck::ServerHealthcheckRequest&,
        Grpc::ResultCallback<HealthCheck::ServerHealthcheckResponse, Grpc::CGrpcException>&& result)
    {
        result(HealthCheck::ServerHealthcheckResponse());
    }
};

class CService : public Grpc::Service
{
public:
    // The handler is taken by reference and not owned here, so it has to outlive the service's use
    // of it.
    explicit CService(CAnswering& handler)
    {
        AddUnaryMethod<HealthcheckMethod>(m_service, HealthCheck::ServerHealthcheck::service_full_name(),
                                          handler, &CAnswering::ServerHealthcheck);
    }
    // Points into this object, so the service must stay alive as long as the server uses the
    // pointer.
    grpc::Service* GetGrpcService() override { return &m_service; }

private:
    HealthCheck::ServerHealthcheck::AsyncService m_service;
};

std::shared_ptr<grpc::ServerCredentials> ServerCredentials()
{
    grpc::SslServerCredentialsOptions tls;
    // The pair takes the private key first, then the certificate.
    tls.pem_key_cert_pairs.push_back({ReadCertificateFile("server.key"), ReadCertificateFile("server.pem")});
    return grpc::SslServerCredentials(tls);
}

// The local handler pointer ends with this function; AddHandler is what keeps the object alive for
// the service that refers to it.
void Fill(GrpcServer& server, const std::string& address)
{
    auto handler = std::make_shared<CAnswering>();
    server.SetListeningAddress(address);
    server.SetCredentials(ServerCredentials());
    server.AddService(std::make_shared<CService>(*handler));
    server.AddHandler(handler);
}

TEST(GrpcServerTest, HandlersPerQueue)
{
    const struct
    {
        // The row {3, 100, 34} shows the rounding up, as 100 / 3 leaves a remainder; the rows with
        // one worker expect the handler count unchanged.
        std::uint32_t workers, handlers, perQueue;
    } cases[] = {{4, 600, 150}, {2, 100, 50}, {3, 100, 34}, {1, 5, 5}, {1, 1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(GrpcServer::HandlersPerQueue(c.workers, c.handlers), c.perQueue)
            << c.workers << "/" << c.handlers;
}

TEST(GrpcServerTest, StartsServesAndStopsTwice)
{
    GrpcServer server("VanillaGrpcServer");
    // Port 0 lets the system choose, so the client has to ask GetSelectedPort for the real one.
    Fill(server, "127.0.0.1:0");
    // Two workers share four handlers, which makes two per queue; the idle limit of 600 s is far
    // longer than the test.
    server.Start(2, 4, 600);
    ASSERT_TRUE(server.IsRunning());
    grpc::SslCredentialsOptions client;
    client.pem_root_certs = ReadCertificateFile("ca.pem");
    auto channel = grpc::CreateChannel("127.0.0.1:" + std::to_string(server.GetSelectedPort()),
                                       grpc::SslCredentials(client));
    grpc::ClientContext context;
    HealthCheck::ServerHealthcheckResponse response;
    // A blocking call, so the response has arrived before Stop runs.
    EXPECT_TRUE(
        HealthCheck::ServerHealthcheck::NewStub(channel)->ServerHealthcheck(&context, {}, &response).ok());
    server.Stop();
    // The second call finds the lists already empty and must still return normally.
    server.Stop();
}

TEST(GrpcServerTest, FailedStartLeavesNoServer)
{
    GrpcServer first("first");
    Fill(first, "127.0.0.1:0");
    first.Start(1, 1, 0);
    ASSERT_TRUE(first.IsRunning());
    GrpcServer second("second");
    // Asks for the port that the first server holds. Start turns port reuse off, so this bind
    // fails instead of sharing the port.
    Fill(second, "127.0.0.1:" + std::to_string(first.GetSelectedPort()));
    second.Start(1, 1, 0);
    EXPECT_FALSE(second.IsRunning());
    second.Stop();
    GrpcServer neverStarted("idle");
    // Without a preceding Start there is no server object, and Stop has just empty lists to clear.
    neverStarted.Stop();
}

}  // namespace
