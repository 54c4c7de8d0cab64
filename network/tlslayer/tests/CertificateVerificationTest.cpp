// Client certificates judged by the security module over a real TLS
// loopback: a test responder answers the verify-user requests by checking
// the chain against the test CA with OpenSSL and taking the product from
// the leaf's common name ("agent" 1, "server" 3).
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "Services/Authentication/rpc_enrollment.grpc.pb.h"
#include "Services/HealthCheck/rpc_server_healthcheck.grpc.pb.h"
#include "Services/ServerInfo/rpc_get_server_info.grpc.pb.h"
#include "kernel/module/CommonModule.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/TestResources.h"
#include "messages/catalogue/Security.h"
#include "network/agentserver/AgentServices.h"
#include "network/agentserver/AsyncMessageProcessor.h"
#include "network/agentserver/ModuleProxy.h"
#include "network/agentserver/ResponseLister.h"
#include "network/agentserver/testing/SecurityResponder.h"
#include "network/grpc-framework/FrameworkLog.h"
#include "network/tlslayer/CertificateVerifier.h"

namespace
{

namespace Kernel = Brix::Common::Kernel;
namespace Module = Brix::Common::Module;
namespace Security = Brix::Common::Message::Security;
namespace TLSLayer = Brix::NetworkGrpc::Common::TLSLayer;
namespace Vanilla = Brix::NetworkGrpc::ServerGrpcVanilla;
using MessagePtr = std::shared_ptr<Kernel::IMessage>;

using Brix::Testing::CSecurityResponder;
using Brix::Testing::JudgeChain;
using Brix::Testing::ReadEndpointCertificate;

std::string ReadFile(const std::string& name)
{
    return ReadEndpointCertificate(name);
}

// The endpoint's module: sends the verification requests and forwards the
// enrolment calls.
class CEndpoint : public Module::CCommonModule
{
public:
    ~CEndpoint() override { Stop(true); }
    std::string GetName() const override { return "CEndpoint"; }
    std::shared_ptr<Vanilla::CResponseLister> lister = std::make_shared<Vanilla::CResponseLister>();
    std::shared_ptr<Vanilla::CAsyncMessageProcessor> processor;
    std::shared_ptr<Vanilla::IModuleProxy> proxy;

protected:
    void OnInitialize(const Kernel::CResourceCollectionPtr&) override
    {
        processor = std::make_shared<Vanilla::CAsyncMessageProcessor>(
            4, [this](const MessagePtr& message) { lister->Dispatch(message); });
        proxy = std::make_shared<Vanilla::ModuleProxyImpl>(*this, lister, 550);
        std::vector<Kernel::MessageType> replies = {Security::CVerifyUserResponse::GetClassType()};
        SubscribeMessages(replies);
    }
    void OnStart() override { processor->Start(); }
    bool OnStop(bool) override
    {
        processor->Stop();
        lister->Clear();
        return true;
    }
};

class CertificateVerificationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_endpoint->Initialize(m_resources.collection);
        m_security->Initialize(m_resources.collection);
        m_endpoint->Start();
        m_security->Start();
        auto interceptor = std::make_shared<TLSLayer::CCertificateValidationInterceptor>(
            *m_endpoint, Brix::Microservices::Grpc::GetGrpcLogger(), std::set<std::int32_t>{1});
        Brix::Common::DataDefinition::Network::Connection listening;
        listening.set_host("127.0.0.1");
        m_server.SetListeningAddress("127.0.0.1:0");
        m_server.SetCredentials(TLSLayer::MakeBrixGrpcSslCredentials(
            ReadFile("server.key"), ReadFile("server.pem"), interceptor, listening));
        Vanilla::RegisterServices(m_server, m_endpoint->proxy);
        m_server.Start(1, 4, 0);
        ASSERT_TRUE(m_server.IsRunning());
    }
    void TearDown() override
    {
        m_server.Stop();
        m_endpoint->Stop(true);
        m_security->Stop(true);
    }

    std::shared_ptr<grpc::Channel> Channel(const std::string& certificate)
    {
        return Brix::Testing::EndpointChannel(m_server.GetSelectedPort(), certificate);
    }

    grpc::Status Healthcheck(const std::string& certificate)
    {
        auto channel = Channel(certificate);
        auto stub = Brix::Common::Services::HealthCheck::ServerHealthcheck::NewStub(channel);
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
        Brix::Common::Services::HealthCheck::ServerHealthcheckResponse response;
        return stub->ServerHealthcheck(&context, {}, &response);
    }

    Brix::Testing::CLogCapture m_log;
    Brix::Testing::TestResources m_resources;
    std::shared_ptr<CEndpoint> m_endpoint = std::make_shared<CEndpoint>();
    std::shared_ptr<CSecurityResponder> m_security = std::make_shared<CSecurityResponder>();
    Brix::NetworkGrpc::Server::GrpcServer m_server{"VanillaGrpcServer"};
};

TEST_F(CertificateVerificationTest, OnlyAgentCertificatesOfTheTrustedAuthorityAreAdmitted)
{
    for (const auto& c : Brix::Testing::HandshakeCases())
    {
        SCOPED_TRACE(c.certificate);
        EXPECT_EQ(Healthcheck(c.certificate).error_code(), c.code);
    }
    EXPECT_EQ(m_security->answered.load(), 3);
    EXPECT_TRUE(m_log.Contains("VerifyCertificate: received certificate for unaccepted product type: 3"));
    EXPECT_TRUE(m_log.Contains("VerifyCertificate: received certificate for unaccepted product type: 0"));
}

TEST_F(CertificateVerificationTest, CallsTellWhetherTheConnectionPresentedACertificate)
{
    const struct
    {
        std::string certificate;
        grpc::StatusCode code;
        std::string text;
    } cases[] = {
        {"", grpc::StatusCode::UNAUTHENTICATED, "Certificate validation failed"},
        // Admitted, so the call goes on the bus, where nothing answers it.
        {"agent", grpc::StatusCode::INTERNAL,
         "ServiceHandlers::ProcessRequest: Error occured while handling RpcGetServerInfoRequest: "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.certificate);
        auto stub = Brix::Common::Services::ServerInfo::GetServerInfo::NewStub(Channel(c.certificate));
        grpc::ClientContext context;
        Brix::Common::Services::ServerInfo::GetServerInfoResponse response;
        const auto status = stub->GetServerInfo(&context, {}, &response);
        EXPECT_EQ(status.error_code(), c.code);
        EXPECT_EQ(status.error_message().rfind(c.text, 0), 0u) << status.error_message();
    }
}

TEST(ChainBlobTest, RecordsOfLengthAndDerLeafFirst)
{
    const std::string pem = ReadFile("agent.pem") + ReadFile("ca.pem");
    const std::string blob = TLSLayer::MakeChainBlob(pem);
    ASSERT_GT(blob.size(), 8u);
    std::vector<std::uint8_t> bytes(blob.begin(), blob.end());
    const auto [verified, product] = JudgeChain(bytes);
    EXPECT_TRUE(verified);
    EXPECT_EQ(product, 1);
    EXPECT_EQ(TLSLayer::MakeChainBlob("no certificate here"), "");
    // The server side's chain leaves the leaf out; the peer's blob puts it
    // first and drops a repeated copy.
    EXPECT_EQ(TLSLayer::MakePeerChainBlob(ReadFile("agent.pem"), ReadFile("ca.pem")), blob);
    EXPECT_EQ(TLSLayer::MakePeerChainBlob(ReadFile("agent.pem"), pem), blob);
    EXPECT_THROW(TLSLayer::MakeChainBlob("-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n"),
                 std::runtime_error);
}

}  // namespace
