#include "database/etl/operators/SqlOperatorFailure.h"

#include <spdlog/spdlog.h>

#include "database/odbc/OtlTypes.h"
#include "database/odbc/TextConversion.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void LogOperatorFailure(const std::string& nodeName, const std::exception& error)
{
    const auto logger = ::Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
        ::Brix::Common::TraceLog::LoggerScope::Etl);
    if (!logger->should_log(spdlog::level::warn))
        return;
    if (const auto* database = dynamic_cast<const otl_exception*>(&error))
        logger->warn("Operator {} failed: {}, {}, {}.", nodeName, DropInvalidUtf8(database->what()),
                     DropInvalidUtf8(database->stm_text), DropInvalidUtf8(database->msg));
    else
        logger->warn("Operator {} failed: {}.", nodeName, DropInvalidUtf8(error.what()));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
