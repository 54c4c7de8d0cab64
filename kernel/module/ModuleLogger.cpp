#include "kernel/module/ModuleLogger.h"

#include <exception>

#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Common::Module
{

std::shared_ptr<spdlog::logger> GetModuleLogger()
{
    try
    {
        return TraceLog::LoggersModuleState::GetLoggerForScope(TraceLog::LoggerScope::Common);
    }
    catch (const std::exception&)
    {
        // Logging is not set up (tools, tests) or already shut down: modules
        // keep working and their lines go nowhere.
        static const auto nullLogger = TraceLog::CreateNullLogger();
        return nullLogger;
    }
}

}  // namespace Brix::Common::Module
