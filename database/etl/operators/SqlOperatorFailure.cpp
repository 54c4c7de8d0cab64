#include "database/etl/operators/SqlOperatorFailure.h"

#include <memory>
#include <stdexcept>

#include <spdlog/spdlog.h>

#include "database/odbc/OtlTypes.h"
#include "database/odbc/TextConversion.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void LogOperatorFailure(const std::string& nodeName, const std::exception& error)
{
    std::shared_ptr<spdlog::logger> logger;
    try
    {
        logger = ::Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
            ::Brix::Common::TraceLog::LoggerScope::Etl);
    }
    catch (const std::runtime_error&)
    {
        // Without a trace log there is nowhere to write; the caller throws
        // the operator's error on, which must not be replaced by this one.
        return;
    }
    if (!logger->should_log(spdlog::level::warn))
        return;
    if (const auto* database = dynamic_cast<const otl_exception*>(&error))
        logger->warn("Operator {} failed: {}, {}, {}.", nodeName, DropInvalidUtf8(database->what()),
                     DropInvalidUtf8(database->stm_text), DropInvalidUtf8(database->msg));
    else
        logger->warn("Operator {} failed: {}.", nodeName, DropInvalidUtf8(error.what()));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
