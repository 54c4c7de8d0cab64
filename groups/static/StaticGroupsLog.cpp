/*
 * Fetches the logger of the module's scope from the shared logger state on each call and caches
 * nothing here.
 */
#include "groups/static/StaticGroupsLog.h"

#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::StaticGroups::Server
{

std::shared_ptr<spdlog::logger> StaticGroupsLog()
{
    using Brix::Common::TraceLog::LoggerScope;
    using Brix::Common::TraceLog::LoggersModuleState;
    return LoggersModuleState::GetLoggerForScope(LoggerScope::StaticGroups);
}

}  // namespace Brix::StaticGroups::Server
