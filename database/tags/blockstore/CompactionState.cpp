/*
 * Tracks a compaction from its start mark to its outcome. A run marks its start, then ends either
 * in ChangeToSuccess, which copies that start into the last success and clears the error, or in
 * one of the error setters, which leave the last success alone. An error set through
 * RequestErrorChange stays until a success or a direct ChangeError replaces it.
 */
#include "database/tags/blockstore/CompactionState.h"

#include <spdlog/spdlog.h>

#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CCompactionState::CCompactionState()
    : m_logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Database))
{
}

void CCompactionState::MarkNewCompactionStart()
{
    m_logger->info("Tags::CExecutor::CCompactionState: Mark new compaction start time.");
    m_compactionStart = CompactionClockNow();
}

void CCompactionState::ChangeToSuccess()
{
    m_logger->info("Changing to success.");
    if (m_compactionStart)
    {
        // The start is recorded, not the finish: a run from 10:00 to 10:20 counts as a success at
        // 10:00.
        m_lastSuccessStart = m_compactionStart;
    }
    else
    {
        m_logger->info("Tags::CExecutor::CCompactionState: Compaction start time unknown.");
        m_lastSuccessStart = CompactionClockNow();
    }
    m_error = CompactionError::NoError;
}

void CCompactionState::ChangeError(CompactionError error)
{
    m_logger->info("Tags::CExecutor::CCompactionState: Changing error from {} to {}.",
                   CompactionErrorToString(m_error), CompactionErrorToString(error));
    m_error = error;
}

void CCompactionState::RequestErrorChange(CompactionError error)
{
    if (IsNoError())
    {
        ChangeError(error);
        return;
    }
    m_logger->info(
        "Tags::CExecutor::CCompactionState: Request to change error from {} to {} ignored. Another error "
        "allready "
        "set.",
        CompactionErrorToString(m_error), CompactionErrorToString(error));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
