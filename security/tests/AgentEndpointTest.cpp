// The security module judges the agents of the agent-facing endpoint in one
// kernel: certificates made by the module itself are presented by a client
// built from the generated stubs over loopback TLS.
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "DataDefinition/Settings/server_settings_proto.pb.h"
#include "Services/ServerInfo/rpc_get_server_info.grpc.pb.h"
#include "database/dialect/SqlHelpers.h"
#include "database/installer/ServerCertificate.h"
#include "database/mappers/ConfigMapper.h"
#include "database/mappers/KeyValuePairs.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/ScratchDatabase.h"
#include "kernel/ResourceCollection.h"
#include "kernel/resources/PrometheusMetricsResource.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/TempDirectory.h"
#include "messages/catalogue/ServerInfo.h"
#include "network/agentserver/ServerGrpcVanillaModule.h"
#include "network/agentserver/testing/ResponderModule.h"
#include "network/grpc-framework/FrameworkLog.h"
#include "pki/certauthority/CertificationAuthorityManager.h"
#include "pki/certauthority/PemKeyAndChain.h"
#include "pki/tls/testing/TestTlsProvider.h"
#include "security/tests/CertificateRequests.h"

namespace Brix::Testing
{
namespace
{

namespace CA = Brix::Common::Library::CertificationAuthority;
namespace Info = Brix::Common::Services::ServerInfo;
using Brix::Common::DataDefinition::Common::Product;
using DatabaseType = Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using MessagePtr = std::shared_ptr<Brix::Common::Kernel::IMessage>;
constexpr const char* kSystemUser = "00000000-0000-0000-7002-000000000001";

// Binary mode keeps the PKCS#12 bytes unchanged. A file that cannot be opened yields an empty
// string rather than an error.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

/// Gives the scratch database what the installer gives a new installation:
/// the server certificate signed by an authority of its own, kept in the
/// program data directory; and an agent port the system picks.
void InstallServerCertificate(const std::string& connectionString, const std::string& programData)
{
    namespace Server = Brix::Database::Common::DAL::OdbcOtl::Server;
    otl_connect connection;
    connection.rlogon(connectionString.c_str(), 0);
    ASSERT_TRUE(
        Brix::Database::Installer::EnsureServerCertificate(connection, DatabaseType::MySQL, programData));
    // Read back only after the certificate has been stored, so that changing the port rewrites the
    // message with the certificate still in it.
    Brix::Common::DataDefinition::Settings::ServerSettings settings;
    ASSERT_TRUE(settings.ParseFromString(Brix::Database::Common::DAL::OdbcOtl::ReadKeyValue(
        connection, DatabaseType::MySQL, Server::CConfigMapper::kKey)));
    settings.mutable_network()->set_port(0);
    Brix::Database::Common::DAL::OdbcOtl::UpsertKeyValue(
        connection, DatabaseType::MySQL, Server::CConfigMapper::kKey, settings.SerializeAsString());
    connection.commit();
    connection.logoff();
}

// Each test gets a fresh database, a security module that judges client certificates, the real
// agent endpoint, and a responder standing in for the module that answers GetServerInfo. A call
// that gets through the handshake raises the responder's count; a refused one leaves it alone. The
// tests tell admission from refusal by that count together with the gRPC status.
class AgentEndpointTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_temp.Dir("logs");
        const std::filesystem::path certificates = m_temp.Path() / "data" / "Certificates";
        // Has to run before the kernel starts, since the modules work from the stored settings.
        // The authority's files are also read at this point because the PKCS#12 file is gone once
        // the server is up, as the last test checks.
        InstallServerCertificate(m_kernel.ConnectionString(), (m_temp.Path() / "data").string() + "/");
        // The client verifies the server against the installer's authority.
        m_installerAuthority = CA::ConvertToPemKeyAndChain(ReadFile(certificates / "ServerAuthority.p12"),
                                                           ReadFile(certificates / "ServerAuthority.pass"), 2)
                                   .chain;
        // The server acts as the system user; the access hierarchy knows it
        // as a member of the administrators.
        const auto administrators = m_kernel.seed.memberships.front().groupUuid;
        const auto system = Brix::Database::Common::DAL::OdbcOtl::ParseUuid(kSystemUser);
        // The id 12 and the uuid must be the same in this row and in the membership below, which
        // ties the user to the group of the first seeded membership.
        m_kernel.seed.users.push_back({12, system, "system-user", {}});
        m_kernel.seed.memberships.push_back({21, administrators, 12, system});
        // Both resources go into the collection before anything is initialised from it, so that
        // modules can find them there.
        m_kernel.collection->AddResource(MakeStandInTlsProvider(), false);
        m_kernel.collection->AddResource(m_metrics, false);
        ASSERT_NO_THROW(m_kernel.Start());
        m_client.SignIn();
        // Set before the responder starts, so no request can arrive without an answer. The
        // request's identifier is copied into the response, which is how the waiting side matches
        // the two.
        m_serverInfo->answer = [](const MessagePtr& request)
        {
            auto response = std::make_shared<Brix::Common::Message::ServerInfo::CRpcGetServerInfoResponse>();
            response->SetRequestId(
                dynamic_cast<const Brix::Common::Module::CRequest&>(*request).GetRequestId());
            return response;
        };
        m_serverInfo->Initialize(m_kernel.collection);
        m_serverInfo->Start();
        // The endpoint comes last, when the security module and the responder are already running,
        // so the first agent to connect finds both. The port was stored as 0, and the real one is
        // known only after Start.
        ASSERT_NO_THROW(m_endpoint->Initialize(m_kernel.collection));
        m_endpoint->Start();
        ASSERT_NE(m_endpoint->GetSelectedPort(), 0);
    }
    void TearDown() override
    {
        // Reverse of the start order: the endpoint stops taking calls before the responder that
        // answers them goes away.
        m_endpoint->PrepareStop();
        m_endpoint->Stop(true);
        m_serverInfo->Stop(true);
    }

    /// GetServerInfo over a connection of its own (so a handshake of its
    /// own) that presents `client`.
    grpc::Status GetServerInfo(const CA::PemKeyAndChain& client)
    {
        grpc::SslCredentialsOptions options;
        options.pem_root_certs = m_installerAuthority;
        options.pem_private_key = client.key;
        options.pem_cert_chain = client.chain;
        grpc::ChannelArguments arguments;
        // gRPC lets channels with the same target, credentials and arguments share a connection. A
        // number that differs per call (1, 2, 3, ...) makes the arguments differ, so each call
        // does its own handshake and the certificate is judged again.
        arguments.SetInt("brix.test.connection", ++m_connections);
        auto stub = Info::GetServerInfo::NewStub(
            grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(m_endpoint->GetSelectedPort()),
                                      grpc::SslCredentials(options), arguments));
        grpc::ClientContext context;
        // Bounds a hanging call. A refused handshake normally ends sooner, with UNAVAILABLE,
        // because the call does not ask to wait until the channel is ready.
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
        Info::GetServerInfoResponse response;
        return stub->GetServerInfo(&context, {}, &response);
    }

    // Members are destroyed in reverse order, so the log capture, declared first, covers the
    // kernel's construction and outlives all the modules.
    CLogCapture m_log;
    // Keeps the crypto library and its providers loaded for the PKCS#12
    // reading of the test itself.
    std::unique_ptr<CA::CCertificationAuthorityManager> m_manager = CA::CreateCertificationAuthorityManager();
    CTempDirectory m_temp;
    // The install root must end in a slash. The directory is declared before the kernel and so is
    // removed only after the kernel is gone.
    CSecurityKernel m_kernel{m_temp.Path().string() + "/"};
    CertificateClient m_client{m_kernel, nullptr};
    std::shared_ptr<Brix::Kernel::CPrometheusMetricsResource> m_metrics =
        std::make_shared<Brix::Kernel::CPrometheusMetricsResource>(
            Brix::Microservices::Grpc::GetGrpcLogger());
    std::shared_ptr<CResponderModule> m_serverInfo =
        std::make_shared<CResponderModule>(std::vector<Brix::Common::Kernel::MessageType>{
            Brix::Common::Message::ServerInfo::CRpcGetServerInfoRequest::GetClassType()});
    std::shared_ptr<Brix::NetworkGrpc::ServerGrpcVanilla::CServerGrpcVanillaModule> m_endpoint =
        std::make_shared<Brix::NetworkGrpc::ServerGrpcVanilla::CServerGrpcVanillaModule>();
    std::string m_installerAuthority;
    int m_connections = 0;
};

TEST_F(AgentEndpointTest, AgentsOfTheServersAuthoritiesAreAdmittedUntilRevoked)
{
    const std::string authority = m_client.CreateAuthority("Agents Authority", "authority pass");
    const std::string agent = m_client.CreatePeer(authority, "authority pass", Product::AGENT, "test agent 1",
                                                  "127.0.0.1", "agent pass");
    const auto agentPem = m_client.ExportPem(agent, "agent pass");

    ASSERT_TRUE(GetServerInfo(agentPem).ok());
    EXPECT_EQ(m_serverInfo->ReceivedCount(), 1u);
    // A second connection with the same chain is judged from the cache.
    ASSERT_TRUE(GetServerInfo(agentPem).ok());
    EXPECT_EQ(m_serverInfo->ReceivedCount(), 2u);
    // Two handshakes have taken place, and each logs the first line; only the first one had to
    // verify the chain. The counts are taken before the revocation, because the next attempt is a
    // further handshake.
    EXPECT_EQ(m_log.Count("Verifying certificated user from host"), 2);
    EXPECT_EQ(m_log.Count("Verifying certificate chain of certificated user from host"), 1);

    // The same certificate was admitted twice and its chain verdict cached, so a refusal now shows
    // that a revocation takes effect despite the cache. The responder's count stays at 2 because
    // the call ends in the handshake.
    m_client.Revoke(agent);
    EXPECT_EQ(GetServerInfo(agentPem).error_code(), grpc::StatusCode::UNAVAILABLE);
    EXPECT_TRUE(m_log.Contains("Certificated user verification failed with: "));
    EXPECT_EQ(m_serverInfo->ReceivedCount(), 2u);
}

TEST_F(AgentEndpointTest, CertificatesOfOtherAuthoritiesAndOtherProductsAreRefused)
{
    const std::string authority = m_client.CreateAuthority("Agents Authority", "authority pass");
    // A proxy's certificate is the server's own make but names no agent.
    const std::string proxy =
        m_client.CreatePeer(authority, "authority pass", Product::PROXY, "proxy", "127.0.0.1", "proxy pass");
    // The chain leads to the same kind of authority as in the admitted case, so the refusal rests
    // on the product named in the common name, which the log text below confirms.
    EXPECT_EQ(GetServerInfo(m_client.ExportPem(proxy, "proxy pass")).error_code(),
              grpc::StatusCode::UNAVAILABLE);
    EXPECT_TRUE(
        m_log.Contains("Certificated user verification failed with: Authenticate: Certificate common name "
                       "contains ambiguous or no product string"));

    // An agent of an authority the server does not trust: signed from a
    // PKCS#12 blob that was never stored.
    CA::ByteVector foreignPkcs12, foreignDer;
    std::string subject;
    const auto now = boost::posix_time::second_clock::universal_time();
    CA::CreateCertificationAuthorityManager()->CreateCertificationAuthority(
        "Foreign Authority", "", "", "", "", "", now - boost::posix_time::hours(24),
        now + boost::posix_time::hours(24 * 3650), "foreign pass", true, subject, foreignPkcs12, foreignDer);
    auto request =
        PeerRequest("", "foreign pass", Product::AGENT, "stranger agent", "127.0.0.1", "stranger pass");
    // The request signs from the blob instead of a stored authority, so the empty identifier is
    // cleared first. The pass phrase given to PeerRequest must be the one that protects the blob.
    request->GetCreationAttributes().clear_certificationauthorityuuid();
    request->GetCreationAttributes().set_certificationauthoritypfxblob(
        std::string(foreignPkcs12.begin(), foreignPkcs12.end()));
    // The module itself issues this certificate and it names an agent, so what sets it apart from
    // the admitted one is its authority.
    const std::string stranger = m_client.CreatePeer(request);
    EXPECT_EQ(GetServerInfo(m_client.ExportPem(stranger, "stranger pass")).error_code(),
              grpc::StatusCode::UNAVAILABLE);
    // Neither refused call reached the responder.
    EXPECT_EQ(m_serverInfo->ReceivedCount(), 0u);
}

// Makes no requests of its own; it checks what SetUp and the server's start left on disk, in the
// database and in the log.
TEST_F(AgentEndpointTest, TheInstallersAuthorityIsStoredOnceAndItsFileRemoved)
{
    const std::filesystem::path certificates = m_temp.Path() / "data" / "Certificates";
    EXPECT_FALSE(std::filesystem::exists(certificates / "ServerAuthority.p12"));
    ASSERT_TRUE(std::filesystem::exists(certificates / "ServerAuthority.pass"));
    // The comparison is exact: read and write for the owner, and a single extra bit for group or
    // others fails it.
    EXPECT_EQ(std::filesystem::status(certificates / "ServerAuthority.pass").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // No test authority is created here, so the single row is the installer's. The cast gives the
    // count as text for QueryText.
    EXPECT_EQ(QueryText(m_kernel.ConnectionString(),
                        "SELECT CAST(COUNT(*) AS CHAR) FROM tbl_certification_authorities"),
              "1");
    EXPECT_EQ(
        QueryText(m_kernel.ConnectionString(),
                  "SELECT CAST(COUNT(*) AS CHAR) FROM tbl_certificates WHERE certificate_product = 'Server'"),
        "1");
    // The pass phrase is never written to the log.
    const std::string passPhrase = ReadFile(certificates / "ServerAuthority.pass");
    // Were the file unreadable, the empty phrase would be found at position 0 of every line, so
    // the check would fail rather than pass unnoticed.
    for (const auto& line : m_log.Lines())
        EXPECT_EQ(line.find(passPhrase), std::string::npos) << line;
}

}  // namespace
}  // namespace Brix::Testing
