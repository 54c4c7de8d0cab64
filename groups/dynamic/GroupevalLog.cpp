/*
 * Looks the Groupeval logger up in the shared logging state on each call and keeps no copy here.
 */
#include "groups/dynamic/GroupevalLog.h"

#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Groupeval::Server
{

std::shared_ptr<spdlog::logger> GroupevalLog()
{
    using Brix::Common::TraceLog::LoggerScope;
    using Brix::Common::TraceLog::LoggersModuleState;
    return LoggersModuleState::GetLoggerForScope(LoggerScope::Groupeval);
}

}  // namespace Brix::Groupeval::Server
