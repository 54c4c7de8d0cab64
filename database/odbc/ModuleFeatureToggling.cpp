/*
 * Reads one environment variable at construction and sets a feature flag from it, logging only
 * when the flag goes on.
 */
#include "database/odbc/ModuleFeatureToggling.h"

#include <spdlog/spdlog.h>

#include <cstdlib>
#include <cstring>

#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CModuleFeatureToggling::CModuleFeatureToggling()
{
    const char* value = std::getenv("QUOR_ENABLE_DIMENSION_IMPRINTS_OPTIMIZATION");
    // The comparison is exact: unset, empty, "true" or "01" leaves the flag at its default of
    // false.
    if (value == nullptr || std::strcmp(value, "1") != 0)
        return;
    dimensionImprintsOptimization = true;
    Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(Brix::Common::TraceLog::LoggerScope::Common)
        ->info("CModuleFeatureToggling::ctor DimensionImprintsOptimization enabled by getenv toggle");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
