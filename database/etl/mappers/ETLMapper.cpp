/*
 * Stores what the derived mappers share and fetches their logger once, at construction, so a
 * logging system that is not running shows up there and not during a run.
 */
#include "database/etl/mappers/ETLMapper.h"

#include <spdlog/logger.h>

#include "database/interfaces/ConnectionPool.h"
#include "database/odbc/ModuleFeatureToggling.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// The pool and the toggles are moved in, so the mapper co-owns both.
CETLMapper::CETLMapper(DatabaseType databaseType,
                       std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                       std::shared_ptr<CModuleFeatureToggling> featureToggling)
    : m_databaseType(databaseType),
      m_pool(std::move(pool)),
      m_featureToggling(std::move(featureToggling)),
      m_logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Database))
{
}

CETLMapper::~CETLMapper() = default;

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
