#include "network/grpc-framework/FrameworkLog.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Microservices::Grpc
{

std::shared_ptr<spdlog::logger> GetGrpcLogger()
{
    namespace TraceLog = Brix::Common::TraceLog;
    try
    {
        return TraceLog::LoggersModuleState::GetLoggerForScope(TraceLog::LoggerScope::gRPC);
    }
    catch (const std::exception&)
    {
        // Logging is not set up (tools, tests) or already shut down: servers
        // keep working and their lines go nowhere.
        static const auto nullLogger = TraceLog::CreateNullLogger();
        return nullLogger;
    }
}

void FailFatally(const std::string& text)
{
    const auto logger = GetGrpcLogger();
    logger->error("{}", text);
    logger->flush();
    // The trace log may not be set up; the reason of the end also goes to
    // the standard error stream.
    std::fprintf(stderr, "%s\n", text.c_str());
    std::abort();
}

}  // namespace Brix::Microservices::Grpc
