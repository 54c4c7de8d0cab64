#include "automation/scheduler/SchedulerLogger.h"

#include <exception>

#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Scheduler
{

std::shared_ptr<spdlog::logger> GetSchedulerLogger()
{
    try
    {
        return Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
            Brix::Common::TraceLog::LoggerScope::Scheduler);
    }
    catch (const std::exception&)
    {
        // Logging is not set up (tools, tests) or already shut down.
        static const auto nullLogger = Brix::Common::TraceLog::CreateNullLogger();
        return nullLogger;
    }
}

}  // namespace Brix::Scheduler
