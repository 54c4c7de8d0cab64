// The agent-facing module in a test kernel: its settings from the server
// configuration over an in-memory settings store, the TLS provider's
// stand-in module, the security module's stand-in and bus responders; agents
// connect over real loopback TLS with the openssl-made test certificates.
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include "DataDefinition/Settings/server_settings_proto.pb.h"
#include "Services/Authentication/rpc_enrollment.grpc.pb.h"
#include "Services/HealthCheck/rpc_server_healthcheck.grpc.pb.h"
#include "Services/ServerInfo/rpc_get_server_info.grpc.pb.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/logging/StatusLogger.h"
#include "infrastructure/utilities/base64/Base64.h"
#include "infrastructure/utilities/crypto/XorScrambler.h"
#include "kernel/metrics/Registry.h"
#include "kernel/metrics/TextSerializer.h"
#include "kernel/resources/PrometheusMetricsResource.h"
#include "kernel/resources/ServerConfigurationResourceImpl.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/SettingsDatabase.h"
#include "kernel/testing/StatusCapture.h"
#include "kernel/testing/TempDirectory.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "kernel/testing/TestResources.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/catalogue/Authentication.h"
#include "messages/catalogue/NetworkGrpc.h"
#include "messages/catalogue/Scheduler.h"
#include "messages/catalogue/ServerInfo.h"
#include "messages/logs/EventLogReceived.h"
#include "network/agentserver/ServerGrpcVanillaModule.h"
#include "network/agentserver/testing/ResponderModule.h"
#include "network/agentserver/testing/SecurityResponder.h"
#include "network/grpc-framework/FrameworkLog.h"
#include "pki/testing/ProjectScrambleKeyTable.h"
#include "pki/tls/testing/TestTlsProvider.h"

namespace
{

namespace Kernel = Brix::Common::Kernel;
namespace Message = Brix::Common::Message;
namespace Settings = Brix::Common::DataDefinition::Settings;
namespace Vanilla = Brix::NetworkGrpc::ServerGrpcVanilla;
using MessagePtr = std::shared_ptr<Kernel::IMessage>;
using Brix::Testing::ReadEndpointCertificate;

using Brix::Testing::CStatusCapture;

// The stored settings: agent port 0 (the system picks one) and the server
// certificate of the test CA in the given stored type.
Settings::ServerSettings SettingsWithCertificate(int type)
{
    // The caller must pass a type that fits the content chosen below: 1 is PEM text with the key
    // before the certificate, 2 is a password-protected PKCS#12 file, and other values take the
    // DER branch, where the certificate comes before the key.
    Settings::ServerSettings settings;
    auto* network = settings.mutable_network();
    network->set_port(0);
    auto* certificate = network->mutable_signingcertificate();
    std::string content;
    if (type == 1)
        content = ReadEndpointCertificate("server.key") + ReadEndpointCertificate("server.pem");
    else if (type == 2)
    {
        content = ReadEndpointCertificate("server.p12");
        // The password is stored in scrambled form, not as read from the file. SetUp therefore
        // installs the scramble key table before it calls this function with type 2.
        certificate->set_password(
            Brix::Common::Library::XorScrambleString(ReadEndpointCertificate("server.p12.pass"), false));
    }
    else
        content = ReadEndpointCertificate("server.der") + ReadEndpointCertificate("server.key.der");
    // Two of the forms are binary, so the content is base64-encoded before it goes into the
    // settings; the PEM text takes the same path.
    certificate->set_blob(Brix::Common::Library::EncodeBase64(content));
    certificate->set_certificatetype(
        static_cast<Brix::Common::DataDefinition::Common::SSLCertificate::Type>(type));
    return settings;
}

class ServerGrpcVanillaModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Brix::Testing::InstallProjectScrambleKeyTable();
        // The status logger is process-wide state, so the capture installed here has to be taken
        // out again in TearDown.
        Brix::Common::TraceLog::LoggersModuleState::SetLogger(m_status);
        // The logs directory is created under the same temporary path that the install
        // configuration receives below.
        m_temp.Dir("logs");
        m_configuration = std::make_shared<Brix::Kernel::CServerConfigurationResourceImpl>(
            std::make_shared<Brix::Testing::CTestInstallConfiguration>(m_temp.Path().string() + "/"));
        // The settings are stored before the database is attached and before a module starts, so
        // the port and certificate are already there when the endpoint is built.
        m_database->mapper->Store(SettingsWithCertificate(2));
        m_configuration->AttachDatabase(m_database);
        auto& collection = *m_resources.collection;
        collection.AddResource(m_configuration, true);
        collection.AddResource(m_database, false);
        collection.AddResource(Brix::Testing::MakeStandInTlsProvider(), false);
        collection.AddResource(m_metrics, false);
        // The bus carries many requests at once, so a response is tied to its caller by request
        // id. Both branches copy the id from the request; without it the waiting call would not be
        // completed. The reference cast throws if a message that is not a request arrives.
        m_responder->answer = [](const MessagePtr& request) -> MessagePtr
        {
            const auto id = dynamic_cast<const Brix::Common::Module::CRequest&>(*request).GetRequestId();
            if (request->GetType() == Message::Authentication::CRpcEnrollmentRequest::GetClassType())
            {
                auto response = std::make_shared<Message::Authentication::CRpcEnrollmentResponse>();
                response->SetRequestId(id);
                return response;
            }
            auto response =
                std::make_shared<Message::Authentication::CRpcGenerateDeviceFingerprintSaltResponse>();
            response->SetRequestId(id);
            return response;
        };
        m_scheduler->answer = [](const MessagePtr&) { return MessagePtr(); };
        m_eventLogs->answer = [](const MessagePtr&) { return MessagePtr(); };
        for (const auto& module : Modules())
            module->Initialize(m_resources.collection);
        for (const auto& module : Modules())
            module->Start();
        // Port 0 in the settings means the real port is known only after the start. A zero here
        // means no endpoint is listening, and a fatal failure in SetUp keeps the test body from
        // running.
        ASSERT_NE(m_module->GetSelectedPort(), 0);
    }
    void TearDown() override
    {
        for (const auto& module : Modules())
        {
            module->PrepareStop();
            module->Stop(true);
        }
        // Puts a null logger in place of the capture, so status written after this test does not
        // land in its m_status.
        Brix::Common::TraceLog::LoggersModuleState::SetLogger(
            std::make_shared<Products::Common::Brix::TraceLog::CNullStatusLogger>());
    }

    // The order matters: m_module comes last, so the modules it talks to are initialized and
    // started before it. TearDown walks the same list.
    std::vector<std::shared_ptr<Brix::Common::Module::CCommonModule>> Modules()
    {
        return {m_security, m_responder, m_scheduler, m_eventLogs, m_module};
    }

    // The certificate name picks the client certificate of the connection; the empty string
    // connects without one. The port is read at call time, so the module must be running.
    std::shared_ptr<grpc::Channel> Channel(const std::string& certificate)
    {
        return Brix::Testing::EndpointChannel(m_module->GetSelectedPort(), certificate);
    }

    // Makes one blocking call on a new stub and returns just its status; the response body is
    // dropped. The first three template arguments must be named by the caller, while the type of
    // the call is deduced from the lambda.
    template <class Service, class Request, class Response, class Call>
    grpc::Status Invoke(const std::string& certificate, Call call)
    {
        auto stub = Service::NewStub(Channel(certificate));
        // A gRPC client context serves a single call, so a new one is made here. The deadline
        // turns a call that is never answered into an error status after 20 seconds, where the
        // test would otherwise hang.
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
        Request request;
        Response response;
        return call(*stub, &context, request, &response);
    }

    // Calls without a client certificate, as an agent that is not yet enrolled would. The request
    // is empty, and m_responder supplies the answer over the bus.
    grpc::Status EnrollEntity()
    {
        namespace Auth = Brix::Common::Services::Authentication;
        return Invoke<Auth::EnrollmentService, Auth::RPCEnrollmentRequest, Auth::RPCEnrollmentResponse>(
            "", [](auto& stub, auto* context, auto& request, auto* response)
            { return stub.EnrollEntity(context, request, response); });
    }

    // The second call that works without a certificate. It reaches the last branch of
    // m_responder's answer, which handles whatever is not an enrollment request.
    grpc::Status GenerateDeviceFingerprintSalt()
    {
        namespace Auth = Brix::Common::Services::Authentication;
        return Invoke<Auth::EnrollmentService, Auth::RPCGenerateDeviceFingerprintSaltRequest,
                      Auth::RPCGenerateDeviceFingerprintSaltResponse>(
            "", [](auto& stub, auto* context, auto& request, auto* response)
            { return stub.GenerateDeviceFingerprintSalt(context, request, response); });
    }

    // Takes the certificate as a parameter so that one call can probe the handshake with different
    // client certificates.
    grpc::Status Healthcheck(const std::string& certificate)
    {
        namespace HealthCheck = Brix::Common::Services::HealthCheck;
        return Invoke<HealthCheck::ServerHealthcheck, HealthCheck::ServerHealthcheckRequest,
                      HealthCheck::ServerHealthcheckResponse>(
            certificate, [](auto& stub, auto* context, auto& request, auto* response)
            { return stub.ServerHealthcheck(context, request, response); });
    }

    // Members are destroyed in reverse order of declaration, so the modules at the end go before
    // the resources, the temporary directory and this log capture that they may still use.
    Brix::Testing::CLogCapture m_log;
    std::shared_ptr<CStatusCapture> m_status = std::make_shared<CStatusCapture>();
    Brix::Testing::CTempDirectory m_temp;
    Brix::Testing::TestResources m_resources;
    std::shared_ptr<Brix::Testing::CSettingsDatabase> m_database =
        std::make_shared<Brix::Testing::CSettingsDatabase>();
    // Left empty here because it needs the temporary path; SetUp creates it.
    std::shared_ptr<Brix::Kernel::CServerConfigurationResourceImpl> m_configuration;
    std::shared_ptr<Brix::Kernel::CPrometheusMetricsResource> m_metrics =
        std::make_shared<Brix::Kernel::CPrometheusMetricsResource>(
            Brix::Microservices::Grpc::GetGrpcLogger());
    std::shared_ptr<Brix::Testing::CSecurityResponder> m_security =
        std::make_shared<Brix::Testing::CSecurityResponder>();
    // Subscribed to the two enrollment message types, so its received count tells how many
    // enrollment calls got as far as the bus.
    std::shared_ptr<Brix::Testing::CResponderModule> m_responder =
        std::make_shared<Brix::Testing::CResponderModule>(std::vector<Kernel::MessageType>{
            Message::Authentication::CRpcEnrollmentRequest::GetClassType(),
            Message::Authentication::CRpcGenerateDeviceFingerprintSaltRequest::GetClassType()});
    // Receives the sleep registrations with which m_module asks for its next tick. The count grows
    // by one at the start and by one after a tick.
    std::shared_ptr<Brix::Testing::CResponderModule> m_scheduler =
        std::make_shared<Brix::Testing::CResponderModule>(
            std::vector<Kernel::MessageType>{Message::Scheduler::CRegisterSleepEvent::GetClassType()});
    std::shared_ptr<Brix::Testing::CResponderModule> m_eventLogs =
        std::make_shared<Brix::Testing::CResponderModule>(
            std::vector<Kernel::MessageType>{Message::Logs::CEventLogReceived::GetClassType()});
    std::shared_ptr<Vanilla::CServerGrpcVanillaModule> m_module =
        std::make_shared<Vanilla::CServerGrpcVanillaModule>();
};

TEST_F(ServerGrpcVanillaModuleTest, AgentsAreAdmittedAndOtherCertificatesRefusedInTheHandshake)
{
    for (const auto& c : Brix::Testing::HandshakeCases())
    {
        // Names the certificate in a failure message, as the cases share one assertion.
        SCOPED_TRACE(c.certificate);
        EXPECT_EQ(Healthcheck(c.certificate).error_code(), c.code);
    }
    // The status code alone does not say why a handshake failed; the log line shows that a
    // certificate was turned down for its product type.
    EXPECT_TRUE(m_log.Contains("VerifyCertificate: received certificate for unaccepted product type: 3"));
}

TEST_F(ServerGrpcVanillaModuleTest, WithoutACertificateOnlyEnrolmentReachesTheBus)
{
    namespace Info = Brix::Common::Services::ServerInfo;
    EXPECT_TRUE(EnrollEntity().ok());
    EXPECT_TRUE(GenerateDeviceFingerprintSalt().ok());
    // Two successful calls, two messages: the answers came from the bus and not from the endpoint
    // itself.
    EXPECT_EQ(m_responder->ReceivedCount(), 2u);
    const auto status = Invoke<Info::GetServerInfo, Info::GetServerInfoRequest, Info::GetServerInfoResponse>(
        "", [](auto& stub, auto* context, auto& request, auto* response)
        { return stub.GetServerInfo(context, request, response); });
    // The handshake itself succeeds without a certificate. The refusal is a status given to this
    // one call, so the client sees UNAUTHENTICATED and a text instead of a connection failure.
    EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAUTHENTICATED);
    EXPECT_EQ(status.error_message(), "Certificate validation failed");
    EXPECT_EQ(m_responder->ReceivedCount(), 2u);
}

TEST_F(ServerGrpcVanillaModuleTest, ATickWritesTheStatisticsTheQualityEventAndTheMetrics)
{
    // The start armed the first tick with the scheduler.
    ASSERT_TRUE(Brix::Testing::WaitUntil([&] { return m_scheduler->ReceivedCount() == 1; }));
    const auto sleep =
        std::dynamic_pointer_cast<Message::Scheduler::CRegisterSleepEvent>(m_scheduler->received[0]);
    ASSERT_TRUE(sleep);
    EXPECT_EQ(sleep->GetSleepTime(), 60u);
    EXPECT_TRUE(sleep->IsReadOnly());
    // The tick message travels inside the registration as user data, and this test later sends
    // that same object back.
    ASSERT_TRUE(
        std::dynamic_pointer_cast<Message::NetworkGrpc::CNetworkGrpcFlushStatus>(sleep->GetUserData()));

    // One finished call before the tick gives the report, the event and the counters a known
    // content: one success.
    ASSERT_TRUE(EnrollEntity().ok());

    // The scheduler posts the tick back.
    m_scheduler->SendMessage(sleep->GetUserData());
    ASSERT_TRUE(Brix::Testing::WaitUntil([&] { return m_eventLogs->ReceivedCount() == 1; }));
    // A second registration shows that handling a tick arms the next one; without it the
    // statistics would be written once and then stop.
    ASSERT_TRUE(Brix::Testing::WaitUntil([&] { return m_scheduler->ReceivedCount() == 2; }));
    // The status entries are read without waiting further down, so the test first waits until the
    // pending tickets entry has been written.
    ASSERT_TRUE(Brix::Testing::WaitUntil(
        [&] { return !m_status->Entry("Grpc server pending request tickets").empty(); }));

    const auto statistics = m_status->Entry("Grpc server statistics");
    // A search from the back limited to position 0 matches only at the start, so this checks the
    // prefix of the text.
    EXPECT_EQ(statistics.rfind("Grpc server statistics per 120 minute(s): ", 0), 0u) << statistics;
    // The average time differs from run to run, so the expected text ends just before the number.
    EXPECT_NE(statistics.find("\nMessage RpcEnrollmentRequest: Success count: 1 | Success average time: "),
              std::string::npos)
        << statistics;
    // The enrollment call has ended by now, and no request is left in the map.
    EXPECT_EQ(m_status->Entry("Grpc server request map size"), "0");

    const auto event = std::dynamic_pointer_cast<Message::Logs::CEventLogReceived>(m_eventLogs->received[0]);
    ASSERT_TRUE(event);
    // The event is shared with its receivers on the bus, so it must be closed to changes before it
    // is posted. Validate reports a bad event by throwing.
    EXPECT_TRUE(event->IsReadOnly());
    EXPECT_NO_THROW(event->Validate());

    // The byte counters are looked up by name because the sizes depend on the encoding, whereas
    // the request counters must show the single enrollment call.
    const std::string text = prometheus::SerializeFamilies(m_metrics->GetRegistry()->Collect());
    for (const char* family : {"quor_monitor_grpc_bytes_recieved", "quor_monitor_grpc_bytes_sent",
                               "quor_monitor_grpc_request_succeeded_count{name=\"RpcEnrollmentRequest\"} 1",
                               "quor_monitor_grpc_request_count 1", "quor_monitor_grpc_response_count 1"})
        EXPECT_NE(text.find(family), std::string::npos) << family << "\n" << text;
}

TEST_F(ServerGrpcVanillaModuleTest, StopsOnceAndStartsNothingAfterPrepareStop)
{
    m_module->PrepareStop();
    // PrepareStop alone already takes the endpoint down, and the port goes back to 0.
    EXPECT_EQ(m_module->GetSelectedPort(), 0);
    EXPECT_TRUE(m_module->Stop(true));
    // Stop after PrepareStop succeeds but does not shut the server down again, hence a single log
    // entry for both calls.
    EXPECT_EQ(m_log.Count("Calling CServerGrpcVanillaModule::StopServer"), 1);
    // A start that arrives during shutdown must not open a port again; the module logs this and
    // returns.
    m_module->Start();
    EXPECT_TRUE(m_log.Contains(
        "Calling CServerGrpcVanillaModule::OnStart. Not starting server because shutting down"));
    EXPECT_EQ(m_module->GetSelectedPort(), 0);
}

// Every stored form of the server certificate gives a working endpoint.
TEST(ServerCertificateFormsTest, PemPfxAndDerSettingsServeTls)
{
    // Type 2 is left out because the fixture above runs its tests with it.
    for (int type : {1, 3})
    {
        SCOPED_TRACE(type);
        Brix::Testing::CLogCapture log;
        Brix::Testing::InstallProjectScrambleKeyTable();
        Brix::Testing::CTempDirectory temp;
        temp.Dir("logs");
        // The resources and modules are built anew in each pass, so the second certificate form
        // cannot be served by an endpoint left from the first.
        Brix::Testing::TestResources resources;
        auto database = std::make_shared<Brix::Testing::CSettingsDatabase>();
        database->mapper->Store(SettingsWithCertificate(type));
        auto configuration = std::make_shared<Brix::Kernel::CServerConfigurationResourceImpl>(
            std::make_shared<Brix::Testing::CTestInstallConfiguration>(temp.Path().string() + "/"));
        configuration->AttachDatabase(database);
        resources.collection->AddResource(configuration, true);
        resources.collection->AddResource(database, false);
        resources.collection->AddResource(Brix::Testing::MakeStandInTlsProvider(), false);
        auto scheduler = std::make_shared<Brix::Testing::CResponderModule>(
            std::vector<Kernel::MessageType>{Message::Scheduler::CRegisterSleepEvent::GetClassType()});
        scheduler->answer = [](const MessagePtr&) { return MessagePtr(); };
        auto module = std::make_shared<Vanilla::CServerGrpcVanillaModule>();
        // Both modules are initialized before either starts, and the scheduler starts first, so
        // the registration made by the module's start finds its receiver.
        scheduler->Initialize(resources.collection);
        module->Initialize(resources.collection);
        scheduler->Start();
        module->Start();
        auto stub = Brix::Common::Services::HealthCheck::ServerHealthcheck::NewStub(
            Brix::Testing::EndpointChannel(module->GetSelectedPort(), ""));
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
        Brix::Common::Services::HealthCheck::ServerHealthcheckResponse response;
        // A call over TLS completes only if the client accepts the server's certificate and the
        // server holds the matching key, so an OK status proves that the stored form was read
        // correctly.
        EXPECT_TRUE(stub->ServerHealthcheck(&context, {}, &response).ok());
        // The module is stopped before the scheduler it sends to, the reverse of the start order.
        module->PrepareStop();
        module->Stop(true);
        scheduler->Stop(true);
    }
}

}  // namespace
