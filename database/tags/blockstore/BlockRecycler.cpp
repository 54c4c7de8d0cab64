/*
 * Fetches the database-scope logger once at construction, so that derived recyclers can log
 * through m_logger without looking it up.
 */
#include "database/tags/blockstore/BlockRecycler.h"

#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CBlockRecycler::CBlockRecycler()
    : m_logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Database))
{
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
