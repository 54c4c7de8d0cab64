/*
 * Runs a gRPC server from parts collected beforehand. The setters and Add methods merely store an
 * address, credentials, services and handler objects; Start turns them into a builder
 * configuration and keeps the resulting server and port if the build succeeds. The lists must stay
 * filled while the server runs, because the builder is given raw service pointers. Stop and a
 * failed Start empty both lists, so they need filling again before another Start, whereas the
 * address and credentials remain.
 */
#include "network/grpc-server/GrpcServer.h"

#include <grpc/support/log.h>
#include <grpcpp/health_check_service_interface.h>
#include <openssl/err.h>

#include <cstring>

#include "infrastructure/logging/LoggersModuleState.h"
#include "network/grpc-framework/FrameworkLog.h"
#include "network/grpc-framework/ServerBuilder.h"

namespace Brix::NetworkGrpc::Server
{

namespace
{

namespace TraceLog = Brix::Common::TraceLog;

std::shared_ptr<spdlog::logger> FrontEndLogger()
{
    try
    {
        return TraceLog::LoggersModuleState::GetLoggerForScope(TraceLog::LoggerScope::GrpcConsoleApi);
    }
    catch (const std::exception&)
    {
        // Callers use the result without a null check, so a failed lookup yields a stand-by
        // logger, created once on the first failure.
        static const auto nullLogger = TraceLog::CreateNullLogger();
        return nullLogger;
    }
}

// gRPC's own log lines, on the front end's logger; the keep-alive watchdog's
// closing of a transport is routine, whatever gRPC's severity.
void LogFromGrpc(gpr_log_func_args* args)
{
    const auto logger = FrontEndLogger();
    const char* message = args->message == nullptr ? "" : args->message;
    const bool error = args->severity == GPR_LOG_SEVERITY_ERROR &&
                       std::strstr(message, "Keepalive watchdog fired. Closing transport.") == nullptr;
    const auto level = error ? spdlog::level::err : spdlog::level::info;
    logger->log(level, "[{}: {}]: {}", args->file == nullptr ? "" : args->file, args->line, message);
}

std::string LastTlsError()
{
    char text[256] = {};
    // Peeking leaves the entry in the calling thread's OpenSSL error queue.
    const unsigned long error = ERR_peek_last_error();
    ERR_error_string_n(error, text, sizeof(text));
    return text;
}

}  // namespace

GrpcServer::GrpcServer(std::string name) : m_name(std::move(name)) {}

GrpcServer::~GrpcServer()
{
    Stop();
}

void GrpcServer::SetListeningAddress(const std::string& address)
{
    m_address = address;
}

void GrpcServer::SetCredentials(std::shared_ptr<grpc::ServerCredentials> credentials)
{
    m_credentials = std::move(credentials);
}

void GrpcServer::AddHandler(std::shared_ptr<IBaseHandler> handler)
{
    m_handlers.push_back(std::move(handler));
}

void GrpcServer::AddService(std::shared_ptr<Brix::Microservices::Grpc::Service> service)
{
    m_services.push_back(std::move(service));
}

// Rounds up by adding workers - 1 before dividing: 100 handlers on 3 workers give 102 / 3 = 34.
// With 0 or 1 workers the count is returned unchanged, which also avoids dividing by zero.
std::uint32_t GrpcServer::HandlersPerQueue(std::uint32_t workers, std::uint32_t handlers)
{
    if (workers > 1)
        return (handlers + workers - 1) / workers;
    return handlers;
}

void GrpcServer::Start(std::uint32_t workers, std::uint32_t handlers, std::uint32_t idleSeconds)
{
    const auto logger = FrontEndLogger();
    logger->info("new CGrpcConsoleApi Server - Starting");
    gpr_set_log_function(&LogFromGrpc);
    grpc::EnableDefaultHealthCheckService(true);

    Brix::Microservices::Grpc::ServerBuilder builder;
    builder.SetNumOfWorkerThreads(workers);
    // A port that another process already listens on fails the start
    // instead of being shared with it.
    builder.GetGrpcBuilder().AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    // Pings go out even without active calls: after 200 s of silence, with 20 s to answer. The
    // zeros below lift the limit on pings without data and keep frequent client pings from closing
    // the connection.
    builder.GetGrpcBuilder().AddChannelArgument("grpc.keepalive_permit_without_calls", 1);
    builder.GetGrpcBuilder().AddChannelArgument("grpc.keepalive_time_ms", 200000);
    builder.GetGrpcBuilder().AddChannelArgument("grpc.keepalive_timeout_ms", 20000);
    builder.GetGrpcBuilder().AddChannelArgument("grpc.http2.max_pings_without_data", 0);
    builder.GetGrpcBuilder().AddChannelArgument("grpc.http2.min_ping_interval_without_data_ms", 100);
    builder.GetGrpcBuilder().AddChannelArgument("grpc.http2.max_ping_strikes", 0);
    if (idleSeconds != 0)
        builder.GetGrpcBuilder().AddChannelArgument("grpc.max_connection_idle_ms",
                                                    static_cast<int>(idleSeconds * 1000ULL));
    logger->info("CGrpcServer::Start: Going to listen on host {}", m_address);
    int selectedPort = 0;
    builder.AddListeningPort(m_address, m_credentials, &selectedPort);
    // 1073741824 bytes is 1 GiB; gRPC's default receive limit is 4 MB.
    builder.GetGrpcBuilder().SetMaxReceiveMessageSize(1073741824);
    builder.GetGrpcBuilder().SetMaxSendMessageSize(1073741824);
    for (const auto& service : m_services)
        builder.RegisterService(service.get());
    logger->info("CGrpcServer::Start: Going to build and start");
    builder.SetNumOfHandlerPerCompletionQueue(HandlersPerQueue(workers, handlers));
    auto server = builder.BuildAndStart();
    // A port still at 0 means that nothing was bound, so it counts as a failure even if a server
    // object came back.
    if (!server || selectedPort == 0)
    {
        // The server goes first, since it was built with raw pointers to the services cleared
        // below.
        server.reset();
        logger->error(
            "CGrpcServer::Start: Build and start failed. For troubleshooting set GRPC_TRACE=all and "
            "GRPC_VERBOSITY = debug and restart.");
        Brix::Microservices::Grpc::GetGrpcLogger()->info("{}", LastTlsError());
        m_services.clear();
        m_handlers.clear();
        return;
    }
    m_server = std::move(server);
    m_selectedPort = selectedPort;
    logger->info("CGrpcConsoleApiModule::Start: Server is listening for connections");
}

void GrpcServer::Stop()
{
    // Shutdown comes before the lists are emptied, so that running calls still find their services
    // and handlers. After a failed or omitted Start there is no server to shut down.
    if (m_server)
        m_server->Shutdown();
    m_selectedPort = 0;
    m_services.clear();
    m_handlers.clear();
}

}  // namespace Brix::NetworkGrpc::Server
