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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "Services/Authentication/rpc_enrollment.grpc.pb.h"
#include "Services/HealthCheck/rpc_server_healthcheck.grpc.pb.h"
#include "Services/ServerInfo/rpc_get_server_info.grpc.pb.h"
#include "kernel/interfaces/PrometheusMetrics.h"
#include "kernel/metrics/Registry.h"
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
    // Stops here and not in the base destructor, where OnStop below would no longer be dispatched
    // and the processor and lister would already be destroyed.
    ~CEndpoint() override { Stop(true); }
    std::string GetName() const override { return "CEndpoint"; }
    std::shared_ptr<Vanilla::CResponseLister> lister = std::make_shared<Vanilla::CResponseLister>();
    std::shared_ptr<Vanilla::CAsyncMessageProcessor> processor;
    std::shared_ptr<Vanilla::IModuleProxy> proxy;

protected:
    void OnInitialize(const Kernel::CResourceCollectionPtr&) override
    {
        // The callback captures this module and looks up the lister on each dispatch, so the
        // processor must not dispatch once the module is gone.
        processor = std::make_shared<Vanilla::CAsyncMessageProcessor>(
            4, [this](const MessagePtr& message) { lister->Dispatch(message); });
        proxy = std::make_shared<Vanilla::ModuleProxyImpl>(*this, lister, 550);
        std::vector<Kernel::MessageType> replies = {Security::CVerifyUserResponse::GetClassType()};
        SubscribeMessages(replies);
    }
    void OnStart() override { processor->Start(); }
    bool OnStop(bool) override
    {
        // The processor goes first because its callback dispatches into the lister; cleared the
        // other way round, the lister could still be handed messages.
        processor->Stop();
        lister->Clear();
        return true;
    }
};

// Holds one registry for its whole life, so the counter the verifier writes and the one Rejected()
// reads belong to the same registry.
class CMetrics : public Kernel::IPrometheusMetricsResource
{
public:
    Kernel::ResourceType GetResourceType() const override { return Kernel::ResourceType::Metrics; }
    std::shared_ptr<prometheus::Registry> GetRegistry() const override { return registry; }
    std::shared_ptr<prometheus::Registry> registry = std::make_shared<prometheus::Registry>();
};

class CertificateVerificationTest : public ::testing::Test
{
protected:
    // The modules come up before the server does: Initialize creates the proxy that
    // RegisterServices is given, and both modules must be running before the first handshake asks
    // for a verdict.
    void SetUp() override
    {
        m_endpoint->Initialize(m_resources.collection);
        m_security->Initialize(m_resources.collection);
        m_endpoint->Start();
        m_security->Start();
        // The accepted product types are {1}, so a valid agent certificate passes, while a valid
        // server certificate, product 3, is refused for its type.
        auto interceptor = std::make_shared<TLSLayer::CCertificateValidationInterceptor>(
            *m_endpoint, Brix::Microservices::Grpc::GetGrpcLogger(), std::set<std::int32_t>{1});
        Brix::Common::DataDefinition::Network::Connection listening;
        listening.set_host("127.0.0.1");
        // Port 0 lets the system choose a free port; Channel() asks the server for the chosen one.
        m_server.SetListeningAddress("127.0.0.1:0");
        // The limits are read here, once. A derived fixture has to set m_limits in its
        // constructor, since a change made in a test body comes too late.
        m_server.SetCredentials(TLSLayer::MakeBrixGrpcSslCredentials(
            ReadFile("server.key"), ReadFile("server.pem"), interceptor, listening, m_limits, m_metrics));
        Vanilla::RegisterServices(m_server, m_endpoint->proxy);
        m_server.Start(1, 4, 0);
        ASSERT_TRUE(m_server.IsRunning());
    }
    void TearDown() override
    {
        // Held answers are let go before the server stops, so a test that ends while holding them
        // does not leave certificate checks waiting during the shutdown.
        m_security->ReleaseAnswers();
        m_server.Stop();
        m_endpoint->Stop(true);
        m_security->Stop(true);
    }

    std::shared_ptr<grpc::Channel> Channel(const std::string& certificate)
    {
        return Brix::Testing::EndpointChannel(m_server.GetSelectedPort(), certificate);
    }

    // Makes one call over a channel requested for it and returns its status. The deadline turns a
    // handshake that never ends into a failed comparison instead of a hanging test.
    grpc::Status Healthcheck(const std::string& certificate)
    {
        auto channel = Channel(certificate);
        auto stub = Brix::Common::Services::HealthCheck::ServerHealthcheck::NewStub(channel);
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
        Brix::Common::Services::HealthCheck::ServerHealthcheckResponse response;
        return stub->ServerHealthcheck(&context, {}, &response);
    }

    // Reads the counter by registering the same name with the same empty label set again, and so
    // depends on the registry returning the existing counter. A label added on the verifier's side
    // would have to be added here too.
    std::uint64_t Rejected() const
    {
        return m_metrics->registry
            ->AddCounterFamily<std::uint64_t>(TLSLayer::kCertificateChecksRejectedMetric, "", {})
            .Add({})
            .Value();
    }

    TLSLayer::CertificateCheckLimits m_limits;
    std::shared_ptr<CMetrics> m_metrics = std::make_shared<CMetrics>();
    Brix::Testing::CLogCapture m_log;
    Brix::Testing::TestResources m_resources;
    std::shared_ptr<CEndpoint> m_endpoint = std::make_shared<CEndpoint>();
    std::shared_ptr<CSecurityResponder> m_security = std::make_shared<CSecurityResponder>();
    // Declared last and therefore destroyed first, while the endpoint module that its services
    // reach through the proxy still exists.
    Brix::NetworkGrpc::Server::GrpcServer m_server{"VanillaGrpcServer"};
};

TEST_F(CertificateVerificationTest, OnlyAgentCertificatesOfTheTrustedAuthorityAreAdmitted)
{
    for (const auto& c : Brix::Testing::HandshakeCases())
    {
        SCOPED_TRACE(c.certificate);
        EXPECT_EQ(Healthcheck(c.certificate).error_code(), c.code);
    }
    // Counts the verdicts of the responder over the whole table, so a case that starts or stops
    // asking the security module changes it even if its status code stays the same.
    EXPECT_EQ(m_security->answered.load(), 3);
    // The status code does not tell which product type was refused, so the log is checked for both
    // types outside the accepted set {1}.
    EXPECT_TRUE(m_log.Contains("VerifyCertificate: received certificate for unaccepted product type: 3"));
    EXPECT_TRUE(m_log.Contains("VerifyCertificate: received certificate for unaccepted product type: 0"));
}

// The handshake succeeds in both cases, so the difference comes from the call itself. A refused
// handshake would show as UNAVAILABLE instead, as in the flood test below.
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
        // rfind with position 0 can match only at the start, so this compares a prefix and leaves
        // the rest of the message free to vary.
        EXPECT_EQ(status.error_message().rfind(c.text, 0), 0u) << status.error_message();
    }
}

// The number of threads of this process.
int ThreadCount()
{
    // Linux lists one entry per thread in this directory. The walk is not atomic, so threads that
    // start or end meanwhile may or may not be counted.
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                          std::filesystem::directory_iterator()));
}

// Samples the thread count of the process until stopped and keeps the
// highest.
class CThreadPeak
{
public:
    CThreadPeak() : m_sampler([this] { Sample(); }) {}
    ~CThreadPeak() { Stop(); }
    // May be called again, as the destructor does after the test has stopped the sampler: the
    // second call finds nothing to join and returns the same peak.
    int Stop()
    {
        m_running = false;
        if (m_sampler.joinable())
            m_sampler.join();
        return m_peak;
    }

private:
    void Sample()
    {
        while (m_running)
        {
            // Only the sampler writes the peak, so the separate load and store cannot lose an
            // update. A thread that lives for less than the pause between two samples can be
            // missed.
            m_peak = std::max(m_peak.load(), ThreadCount());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::atomic<bool> m_running{true};
    std::atomic<int> m_peak{0};
    // Declared after the two atomics because the thread starts in the constructor's initialiser
    // list and uses both at once.
    std::thread m_sampler;
};

// The condition is tested before the clock, so one that already holds succeeds whatever the limit.
// It runs on the calling thread, and the wait can exceed the limit by about one pause.
bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Concurrent health checks, each over a channel of its own that presents the
// agent certificate, so each makes one TLS handshake of its own. One thread
// collects the results; a call's channel is dropped when the call ends, so a
// refused one never connects again.
class CHandshakeFlood
{
public:
    // The vector gets its full size here and is never resized: gRPC keeps pointers to each call's
    // context, response and status, and the call's address serves as its tag.
    CHandshakeFlood(int port, int count, std::chrono::seconds limit) : m_calls(count)
    {
        const auto deadline = std::chrono::system_clock::now() + limit;
        for (int i = 0; i < count; ++i)
        {
            grpc::ChannelArguments arguments;
            // gRPC lets channels with equal target, credentials and arguments share a connection.
            // A different number per channel keeps them apart, so 1000 calls mean 1000 handshakes.
            arguments.SetInt("brix.test.channel", i);
            // Ten minutes, far beyond the calls' deadline, so a refused channel does not try again
            // and each refusal is counted once.
            arguments.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, 600000);
            arguments.SetInt(GRPC_ARG_MIN_RECONNECT_BACKOFF_MS, 600000);
            auto& call = m_calls[i];
            call.channel = Brix::Testing::EndpointChannel(port, "agent", arguments);
            call.stub = Brix::Common::Services::HealthCheck::ServerHealthcheck::NewStub(call.channel);
            call.context.set_deadline(deadline);
            call.reader = call.stub->AsyncServerHealthcheck(&call.context, {}, &m_queue);
            call.reader->Finish(&call.response, &call.status, &call);
        }
        // Started after the loop, so the collector does not touch a call that is still being set
        // up.
        m_collector = std::thread([this] { Collect(); });
    }
    // The calls must have ended before the queue is shut down, and gRPC requires a queue to be
    // drained, until Next returns false, before it is destroyed.
    ~CHandshakeFlood()
    {
        Wait();
        m_queue.Shutdown();
        void* tag = nullptr;
        bool ok = false;
        while (m_queue.Next(&tag, &ok))
        {
        }
    }

    /// Waits for every call to end; the number of calls per status code.
    const std::map<grpc::StatusCode, int>& Wait()
    {
        // The join also makes the collector's writes to m_codes visible here, so the map needs no
        // lock. A second Wait skips the join and returns the same counts.
        if (m_collector.joinable())
            m_collector.join();
        return m_codes;
    }

private:
    struct Call
    {
        std::shared_ptr<grpc::Channel> channel;
        std::unique_ptr<Brix::Common::Services::HealthCheck::ServerHealthcheck::Stub> stub;
        grpc::ClientContext context;
        Brix::Common::Services::HealthCheck::ServerHealthcheckResponse response;
        grpc::Status status;
        std::unique_ptr<
            grpc::ClientAsyncResponseReader<Brix::Common::Services::HealthCheck::ServerHealthcheckResponse>>
            reader;
    };

    void Collect()
    {
        // Each call has exactly one Finish and so yields one tag; the shared deadline ensures that
        // each of them arrives.
        for (std::size_t ended = 0; ended < m_calls.size(); ++ended)
        {
            void* tag = nullptr;
            bool ok = false;
            if (!m_queue.Next(&tag, &ok))
                return;
            auto& call = *static_cast<Call*>(tag);
            ++m_codes[call.status.error_code()];
            call.stub.reset();
            call.channel.reset();
        }
    }

    grpc::CompletionQueue m_queue;
    std::vector<Call> m_calls;
    std::map<grpc::StatusCode, int> m_codes;
    std::thread m_collector;
};

class CertificateCheckFloodTest : public CertificateVerificationTest
{
protected:
    // Two threads and a queue of 8 admit 10 handshakes. The constructor runs before SetUp, which
    // passes the limits on.
    CertificateCheckFloodTest() { m_limits = {2, 8}; }
};

TEST_F(CertificateCheckFloodTest, AFloodWhileTheSecurityModuleHoldsItsAnswersIsBoundedAndEnds)
{
    constexpr int kHandshakes = 1000;
    // 2 + 8 = 10 admitted, which leaves 990 of the 1000 handshakes to be refused.
    const int admitted = static_cast<int>(m_limits.threads + m_limits.queueLength);
    // What the test itself starts: the sampler and the collector.
    constexpr int kTestThreads = 2;
    // gRPC's default executor grows under load, up to two threads per core,
    // and its timer manager may add one or two.
    const int grpcSlack = 2 * static_cast<int>(std::thread::hardware_concurrency()) + 4;

    // One admitted handshake first, so that gRPC's lazily started threads
    // are counted before the flood.
    ASSERT_EQ(Healthcheck("agent").error_code(), grpc::StatusCode::OK);
    // The first handshake has already been received, so later checks compare the growth since this
    // point. Answers are held only from here on, because that handshake needed its own.
    const int receivedBefore = m_security->received;
    m_security->HoldAnswers();
    const int threadsBefore = ThreadCount();
    CThreadPeak peak;
    CHandshakeFlood flood(m_server.GetSelectedPort(), kHandshakes, std::chrono::seconds(20));

    // Every handshake is either waiting for a check or refused.
    const auto settled = WaitUntil(
        [&]
        {
            // Only the chains on the two threads have reached the security module; the 8 queued
            // ones appear in neither count. The sum therefore settles at 990 + 2 = 992, which is
            // 1000 - 8.
            return static_cast<int>(Rejected()) + (m_security->received - receivedBefore) >=
                   kHandshakes - static_cast<int>(m_limits.queueLength);
        },
        std::chrono::seconds(20));
    EXPECT_TRUE(settled) << "rejected " << Rejected() << ", received "
                         << m_security->received - receivedBefore;
    // With every judge held and the queue full, a peer without a certificate still gets through,
    // as it needs no judge.
    EXPECT_EQ(Healthcheck("").error_code(), grpc::StatusCode::OK);
    const int peakThreads = peak.Stop();
    EXPECT_LE(peakThreads, threadsBefore + kTestThreads + grpcSlack) << "before the flood: " << threadsBefore;

    m_security->ReleaseAnswers();
    const auto& codes = flood.Wait();
    const std::map<grpc::StatusCode, int> expected = {
        {grpc::StatusCode::OK, admitted},
        {grpc::StatusCode::UNAVAILABLE, kHandshakes - admitted},
    };
    // A client sees a refused handshake as UNAVAILABLE. Any other code here, such as
    // DEADLINE_EXCEEDED, would mean that a handshake was left waiting.
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(Rejected(), static_cast<std::uint64_t>(kHandshakes - admitted));
    // After the release the 8 queued chains are sent as well, so the growth goes from 2 to 10. The
    // refused ones never reach the module.
    EXPECT_EQ(m_security->received - receivedBefore, admitted);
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
    // Text without a PEM block gives an empty blob, whereas a block with an unreadable body
    // throws, as the last check shows.
    EXPECT_EQ(TLSLayer::MakeChainBlob("no certificate here"), "");
    // The server side's chain leaves the leaf out; the peer's blob puts it
    // first and drops a repeated copy.
    EXPECT_EQ(TLSLayer::MakePeerChainBlob(ReadFile("agent.pem"), ReadFile("ca.pem")), blob);
    // Here the second argument contains the leaf again, and the blob must still equal the one with
    // a single copy.
    EXPECT_EQ(TLSLayer::MakePeerChainBlob(ReadFile("agent.pem"), pem), blob);
    EXPECT_THROW(TLSLayer::MakeChainBlob("-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n"),
                 std::runtime_error);
}

}  // namespace
