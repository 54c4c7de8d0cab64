// One real call over TLS on the loopback interface: a server implementing the health check from the
// generated service answers a client built from the generated stub; the client verifies the server's
// certificate against the test authority.
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "Services/HealthCheck/rpc_server_healthcheck.grpc.pb.h"

namespace
{
namespace HealthCheck = Brix::Common::Services::HealthCheck;

// Reads in binary mode so that the PEM text reaches gRPC byte for byte. A missing file throws with
// its path, instead of passing on an empty string that would only surface later as a TLS failure.
std::string ReadFixture(const std::string& name)
{
    const std::string path = std::string(BRIX_SCHEMAS_TLS_DIR) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot open test fixture " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CHealthcheckService final : public HealthCheck::ServerHealthcheck::Service
{
public:
    grpc::Status ServerHealthcheck(grpc::ServerContext*, const HealthCheck::ServerHealthcheckRequest*,
                                   HealthCheck::ServerHealthcheckResponse*) override
    {
        ++calls;
        return grpc::Status::OK;
    }

    // Atomic because gRPC runs the handler on its own threads while the test thread reads the
    // count.
    std::atomic<int> calls{0};
};

class HealthcheckLoopbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        grpc::SslServerCredentialsOptions options;
        // The private key comes first in the pair, then the certificate.
        options.pem_key_cert_pairs.push_back({ReadFixture("server.key"), ReadFixture("server.pem")});
        grpc::ServerBuilder builder;
        // Port 0 lets the system pick a free port; BuildAndStart writes the chosen one to m_port,
        // which Call then dials.
        builder.AddListeningPort("127.0.0.1:0", grpc::SslServerCredentials(options), &m_port);
        builder.RegisterService(&m_service);
        m_server = builder.BuildAndStart();
        // A fatal failure here skips the test body, but TearDown still runs, hence its null check.
        ASSERT_NE(m_server, nullptr);
        ASSERT_GT(m_port, 0);
    }

    void TearDown() override
    {
        if (m_server)
        {
            m_server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(5));
            m_server->Wait();
        }
    }

    // Makes one blocking call on a channel of its own. The channel connects only when the call
    // needs it, so a failed handshake comes back as the call's status and not from CreateChannel.
    grpc::Status Call(const std::shared_ptr<grpc::ChannelCredentials>& credentials)
    {
        auto channel = grpc::CreateChannel("127.0.0.1:" + std::to_string(m_port), credentials);
        auto stub = HealthCheck::ServerHealthcheck::NewStub(channel);
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
        HealthCheck::ServerHealthcheckRequest request;
        HealthCheck::ServerHealthcheckResponse response;
        return stub->ServerHealthcheck(&context, request, &response);
    }

    static std::shared_ptr<grpc::ChannelCredentials> TrustingCa(const std::string& file)
    {
        grpc::SslCredentialsOptions options;
        options.pem_root_certs = ReadFixture(file);
        return grpc::SslCredentials(options);
    }

    // Declared before m_server so that it is destroyed after it: the server does not own the
    // service registered with it.
    CHealthcheckService m_service;
    std::unique_ptr<grpc::Server> m_server;
    int m_port = 0;
};

TEST_F(HealthcheckLoopbackTest, ServerAnswersOverVerifiedTls)
{
    const grpc::Status status = Call(TrustingCa("ca.pem"));
    EXPECT_TRUE(status.ok()) << status.error_code() << " " << status.error_message();
    EXPECT_EQ(m_service.calls.load(), 1);
}

TEST_F(HealthcheckLoopbackTest, ClientRefusesAServerItsAuthorityDidNotSign)
{
    const grpc::Status status = Call(TrustingCa("other-ca.pem"));
    // A call that does not wait for readiness ends with UNAVAILABLE when the handshake fails; the
    // zero count below shows that the handler never ran.
    EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAVAILABLE) << status.error_message();
    EXPECT_EQ(m_service.calls.load(), 0);
}

TEST_F(HealthcheckLoopbackTest, PlainTextCallsDoNotReachTheService)
{
    const grpc::Status status = Call(grpc::InsecureChannelCredentials());
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(m_service.calls.load(), 0);
}
}  // namespace
