/*
 * Looks the security logger up by its scope on each call, so no logger is kept in this module.
 */
#include "security/SecurityLog.h"

#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Security::Server
{

std::shared_ptr<spdlog::logger> SecurityLog()
{
    using Brix::Common::TraceLog::LoggerScope;
    using Brix::Common::TraceLog::LoggersModuleState;
    return LoggersModuleState::GetLoggerForScope(LoggerScope::ServerSecurity);
}

}  // namespace Brix::Security::Server
