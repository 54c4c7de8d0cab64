// The statistics of failed session-token requests: agents that cannot log in
// retry often, so each failure is logged at debug level only and counted per
// entity; the daily flush reports the entities with many failures in one
// warning line each.
#include <spdlog/spdlog.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "infrastructure/logging/LoggersModuleState.h"
#include "security/authentication/AuthenticationAgentService.h"

namespace Brix::Authentication::Server
{

void CAuthenticationAgentService::RecordRequestError(const std::string& entityUuid,
                                                     const std::string& message)
{
    const auto log = Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
        Brix::Common::TraceLog::LoggerScope::Authentication);
    std::lock_guard lock(m_errorsMutex);
    log->debug("Request failed for entity [{}] with error message [{}]", entityUuid, message);
    auto& grouping = m_errors[entityUuid];
    if (!grouping)
        grouping = std::make_shared<CErrorMessageGrouping>();
    if (grouping->messages.size() < kKeptMessages)
        grouping->messages.push_back(message);
    ++grouping->count;
}

void CAuthenticationAgentService::FlushErrors()
{
    const auto log = Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
        Brix::Common::TraceLog::LoggerScope::Authentication);
    std::lock_guard lock(m_errorsMutex);
    for (const auto& [entityUuid, grouping] : m_errors)
    {
        const auto threshold = entityUuid == kNilUuid ? kNilReportThreshold : kReportThreshold;
        if (grouping->count < threshold)
            continue;
        const auto details = fmt::format("error count=[{}], top error messages=[[{}]]", grouping->count,
                                         fmt::join(grouping->messages, "],["));
        log->warn("Auhentication errors occurred, entity uuid = [{}], details: {}", entityUuid, details);
    }
    m_errors.clear();
}

}  // namespace Brix::Authentication::Server
