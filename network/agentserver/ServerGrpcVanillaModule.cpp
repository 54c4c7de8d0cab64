/*
 * Runs a TLS gRPC server as a kernel module. OnInitialize builds the parts and subscribes to the
 * bus, OnStart opens the server, and OnStop closes it again. Bus messages arrive through
 * m_processor in OnAsyncMessage, which hands responses to m_lister, shared with the proxy, and
 * treats the flush status as a timer tick. Each tick books the next one while the server is
 * started, then writes statistics. Initialisation must come before the start, since StartServer
 * uses the objects made there without checking them.
 */
#include "network/agentserver/ServerGrpcVanillaModule.h"

#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "database/interfaces/DatabaseResource.h"
#include "infrastructure/utilities/base64/Base64.h"
#include "kernel/ResourceCollection.h"
#include "kernel/interfaces/InstallConfiguration.h"
#include "kernel/interfaces/PrometheusMetrics.h"
#include "kernel/interfaces/ServerConfiguration.h"
#include "kernel/interfaces/TLSProviderResource.h"
#include "messages/catalogue/NetworkGrpc.h"
#include "messages/catalogue/Scheduler.h"
#include "messages/catalogue/Security.h"
#include "network/agentserver/AgentServices.h"
#include "network/agentserver/AsyncMessageProcessor.h"
#include "network/agentserver/EnvironmentNumbers.h"
#include "network/agentserver/ModuleProxy.h"
#include "network/agentserver/RequestBouncerInterceptor.h"
#include "network/agentserver/ResponseLister.h"
#include "network/agentserver/ResponseTypes.h"
#include "network/agentserver/ServerMonitor.h"
#include "network/grpc-framework/FrameworkLog.h"
#include "network/grpc-server/GrpcServer.h"
#include "network/tlslayer/CertificateValidationInterceptor.h"
#include "network/tlslayer/CertificateVerifier.h"
#include "pki/certauthority/PemKeyAndChain.h"

namespace Brix::NetworkGrpc::ServerGrpcVanilla
{

namespace
{

namespace Kernel = Brix::Common::Kernel;
namespace Message = Brix::Common::Message;

constexpr std::uint32_t kDefaultWorkers = 4;
constexpr std::uint32_t kDefaultHandlers = 600;
constexpr std::uint32_t kDefaultIdleSeconds = 600;
constexpr std::uint32_t kFlushSeconds = 60;
constexpr std::int64_t kStatisticsWindowMinutes = 120;
constexpr std::int32_t kAgentProduct = 1;

// A worker or handler count of 0 cannot make a working server; the builder
// would end the process.
std::uint32_t ReadCount(const char* name, std::uint32_t defaultValue)
{
    const auto value = ReadUnsignedFromEnvironment(name, defaultValue);
    const char* text = std::getenv(name);
    // The sign is checked in the text itself because the value is unsigned and cannot show it. For
    // the worker count, both "0" and "-5" give the default of 4, while "8" is kept.
    if (value == 0 || (text != nullptr && text[0] == '-'))
    {
        Brix::Microservices::Grpc::GetGrpcLogger()->warn(
            "Calling CServerGrpcVanillaModule::StartServer. {} is not a usable count, using {}", name,
            defaultValue);
        return defaultValue;
    }
    return value;
}

}  // namespace

CServerGrpcVanillaModule::CServerGrpcVanillaModule() = default;

CServerGrpcVanillaModule::~CServerGrpcVanillaModule()
{
    // Stopping belongs in this destructor: here virtual calls still reach this class's OnStop and
    // the members still exist, which is no longer so in the base destructor.
    Stop(true);
}

int CServerGrpcVanillaModule::GetSelectedPort() const
{
    return m_server ? m_server->GetSelectedPort() : 0;
}

void CServerGrpcVanillaModule::OnInitialize(const Kernel::CResourceCollectionPtr& resources)
{
    const auto logger = Brix::Microservices::Grpc::GetGrpcLogger();
    logger->info("Calling CServerGrpcVanillaModule::OnInitialize");
    resources->GetResourceAs<Kernel::IInstallConfigurationResource>(
        Kernel::ResourceType::InstallConfiguration);
    const auto tls =
        resources->GetResourceAs<Kernel::ITLSProviderResource>(Kernel::ResourceType::TLSProvider);
    m_serverConfiguration = resources->GetResourceAs<Kernel::IServerConfigurationResource>(
        Kernel::ResourceType::ServerConfiguration);

    const auto certificate = m_serverConfiguration->GetSslCertificate();
    const bool forceSha2 = m_serverConfiguration->GetForceSha2();
    // The setting decides nothing here but the profile name under which the credential is
    // requested.
    const char* profile =
        forceSha2 ? "QuorReplicationAdvancedSecurity_10_1" : "QuorReplicationStandardSecurity";
    Kernel::TlsCertificateRecord record;
    record.password = certificate.password;
    record.certificate = certificate.blob;
    record.certificateType = certificate.type;
    const auto [status, credential] = tls->CreateCertificateCredential(record, profile, 1024);
    // Either a non-zero status or an empty credential ends initialisation, before any subscription
    // is made or the server object exists.
    if (status != 0 || !credential)
        throw std::runtime_error(
            "CServerGrpcVanillaModule::OnInitialize: TLS credential could not be "
            "created, status " +
            std::to_string(status));

    // Metrics are optional. Without the resource m_metrics stays null, and the monitor still keeps
    // its own statistics.
    if (resources->HasResource(Kernel::ResourceType::Metrics))
        m_metrics =
            resources->GetResourceAs<Kernel::IPrometheusMetricsResource>(Kernel::ResourceType::Metrics);
    m_monitor = std::make_shared<CServerMonitor>(GetProductInstanceId(), kStatisticsWindowMinutes, m_metrics);
    resources->GetResourceAs<Kernel::IDatabaseResource>(Kernel::ResourceType::Database);

    // The order follows the dependencies: the processor's handler uses m_lister, and the proxy
    // takes the lister, the monitor and the configuration. All of them must exist before the
    // subscriptions below can deliver a message.
    m_lister = std::make_shared<CResponseLister>();
    m_processor = std::make_shared<CAsyncMessageProcessor>(
        4, [this](const std::shared_ptr<Kernel::IMessage>& message) { OnAsyncMessage(message); });
    m_proxy = std::make_shared<ModuleProxyImpl>(*this, m_lister, TicketLimit(ReadHandlerCount()), m_monitor,
                                                m_serverConfiguration);
    m_server = std::make_unique<Server::GrpcServer>("VanillaGrpcServer");

    auto asyncTypes = AgentResponseTypes();
    // The flush status shares the processor with the responses, so OnAsyncMessage has to tell them
    // apart by type.
    asyncTypes.push_back(Message::NetworkGrpc::CNetworkGrpcFlushStatus::GetClassType());
    SubscribeWithProcessor(asyncTypes, m_processor);
    // This reply is subscribed without m_processor, so it does not take the path through
    // OnAsyncMessage and the lister.
    std::vector<Kernel::MessageType> replyTypes{Message::Security::CVerifyUserResponse::GetClassType()};
    SubscribeMessages(replyTypes);

    const auto port = m_serverConfiguration->GetPort();
    m_server->SetListeningAddress("0.0.0.0:" + std::to_string(port));
    m_interceptor = std::make_shared<Common::TLSLayer::CCertificateValidationInterceptor>(
        *this, logger, std::set<std::int32_t>{kAgentProduct});
    const auto pem = Brix::Common::Library::CertificationAuthority::ConvertToPemKeyAndChain(
        Brix::Common::Library::DecodeBase64(certificate.blob), certificate.password, certificate.type);
    Brix::Common::DataDefinition::Network::Connection listening;
    // Repeats the host and port of the listening address above; the two must be changed together.
    listening.set_host("0.0.0.0");
    listening.set_port(port);
    Common::TLSLayer::CertificateCheckLimits checks;
    // The limits' own initial values serve as defaults, so a count of 0 in the environment leaves
    // them as they were.
    checks.threads = ReadCount("QUOR_VANILLA_GRPC_CERTIFICATE_CHECK_THREADS", checks.threads);
    checks.queueLength = ReadCount("QUOR_VANILLA_GRPC_CERTIFICATE_CHECK_QUEUE", checks.queueLength);
    m_server->SetCredentials(Common::TLSLayer::MakeBrixGrpcSslCredentials(pem.key, pem.chain, m_interceptor,
                                                                          listening, checks, m_metrics));
    RegisterServices(*m_server, m_proxy);
}

void CServerGrpcVanillaModule::OnStart()
{
    const auto logger = Brix::Microservices::Grpc::GetGrpcLogger();
    logger->info("Calling CServerGrpcVanillaModule::OnStart");
    if (IsStopping())
    {
        logger->info("Calling CServerGrpcVanillaModule::OnStart. Not starting server because shutting down");
        return;
    }
    // A repeated start must not reach StartServer, which would add a second set of bouncers and
    // start the running server again.
    if (m_started)
        return;
    logger->info("Calling CServerGrpcVanillaModule::OnStart. Starting server.");
    StartServer();
    // Set before the first sleep event is booked, because OnTick books a following one only while
    // this flag is true.
    m_started = true;
    RegisterFlushSleepEvent();
}

void CServerGrpcVanillaModule::OnPrepareStop()
{
    // Does the whole stop already at this stage. A later OnStop finds m_started false and just
    // returns true.
    OnStop(false);
}

bool CServerGrpcVanillaModule::OnStop(bool)
{
    Brix::Microservices::Grpc::GetGrpcLogger()->info("Calling CServerGrpcVanillaModule::OnStop");
    if (m_started)
    {
        StopServer();
        m_started = false;
    }
    return true;
}

void CServerGrpcVanillaModule::StartServer()
{
    Brix::Microservices::Grpc::GetGrpcLogger()->info("Calling CServerGrpcVanillaModule::StartServer");
    // Everything a call relies on is ready before the server opens: an empty table, a running
    // processor for the responses, and the bouncers on the ticket counter.
    m_lister->Clear();
    m_processor->Start();
    AddRequestBouncers();
    const auto workers = ReadCount("QUOR_VANILLA_GRPC_WORKER_COUNT", kDefaultWorkers);
    const auto handlers = ReadCount("QUOR_VANILLA_GRPC_HANDLER_COUNT", kDefaultHandlers);
    // With the variable unset, 0 is passed and not the 600 of kDefaultIdleSeconds; that default
    // comes into play only when the variable exists.
    const auto idleSeconds = std::getenv("QUOR_CONNECTION_TIMEOUT") != nullptr
                                 ? ReadUnsignedFromEnvironment("QUOR_CONNECTION_TIMEOUT", kDefaultIdleSeconds)
                                 : 0;
    m_server->Start(workers, handlers, idleSeconds);
}

void CServerGrpcVanillaModule::StopServer()
{
    Brix::Microservices::Grpc::GetGrpcLogger()->info("Calling CServerGrpcVanillaModule::StopServer");
    // The reverse of the start: the server goes first so that no call is left to wait on the
    // processor, and the table is emptied once neither is running.
    m_server->Stop();
    m_processor->Stop();
    // Pending requests are dropped without their completion: the calls they
    // belong to ended with the server.
    m_lister->Clear();
    // Destroying the bouncers takes their hooks off the counter manager. Left in place, they would
    // be joined by a second set at the next start.
    m_bouncers.clear();
}

void CServerGrpcVanillaModule::AddRequestBouncers()
{
    m_bouncers.push_back(MakeStaticObjectsBouncer(m_proxy->GetRequestCounterManager()));
}

void CServerGrpcVanillaModule::RegisterFlushSleepEvent()
{
    // The flush status travels as the sleep event's user data and is what OnAsyncMessage
    // recognises as the tick. Both messages are filled before being set read-only. One event is
    // booked per call, so the cycle lasts only as long as OnTick calls this again.
    auto flush = std::make_shared<Message::NetworkGrpc::CNetworkGrpcFlushStatus>();
    flush->SetReadOnly();
    auto sleep = std::make_shared<Message::Scheduler::CRegisterSleepEvent>();
    sleep->SetSleepTime(kFlushSeconds);
    sleep->SetUserData(flush);
    sleep->SetReadOnly();
    SendMessage(sleep);
}

void CServerGrpcVanillaModule::OnAsyncMessage(const std::shared_ptr<Kernel::IMessage>& message)
{
    if (message->GetType() != Message::NetworkGrpc::CNetworkGrpcFlushStatus::GetClassType())
    {
        m_lister->Dispatch(message);
        return;
    }
    // A failing tick (the status log shut down, no module for the sleep
    // event or the quality event) is logged; the next tick tries again.
    try
    {
        OnTick();
    }
    catch (const std::exception& error)
    {
        Brix::Microservices::Grpc::GetGrpcLogger()->error(
            "Calling CServerGrpcVanillaModule::OnAsyncMessage. Statistics tick failed: {}", error.what());
    }
}

void CServerGrpcVanillaModule::OnTick()
{
    // Booked first, so that an exception in the steps below does not cost the next tick. After a
    // stop the flag is false and the cycle runs out.
    if (m_started)
        RegisterFlushSleepEvent();
    // Read once, so the status entry and the quality event of this tick show the same number.
    const auto pending = static_cast<std::uint64_t>(m_lister->PendingCount());
    m_monitor->LogRequestMapSize(pending);
    try
    {
        m_monitor->FlushStatistics(*m_proxy, pending);
    }
    catch (const std::exception& error)
    {
        // Without a module that takes event logs the quality event of this
        // period is dropped; the counts below are reported all the same.
        Brix::Microservices::Grpc::GetGrpcLogger()->info(
            "Calling CServerGrpcVanillaModule::OnAsyncMessage. Statistics not sent: {}", error.what());
    }
    // These are running totals since the lister was made, not counts of this period; the monitor
    // works out the increase itself.
    const auto [registered, delivered] = m_lister->GetCounts();
    m_monitor->ReportRequestCounts(registered, delivered);
    m_proxy->GetRequestCounterManager()->ReportStatus();
}

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla
