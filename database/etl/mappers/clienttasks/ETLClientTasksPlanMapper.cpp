/*
 * Runs one stored procedure, usp_etl_client_trigger_finished, per call and commits it. The whole
 * body is a lambda given to the retry wrapper, so each attempt opens its own transaction and
 * builds and sends the call again.
 */
#include "database/etl/mappers/clienttasks/ETLClientTasksPlanMapper.h"

#include <spdlog/logger.h>

#include <string>

#include "database/dialect/SqlHelpers.h"
#include "database/odbc/OtlStream.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"
#include "infrastructure/logging/Stopwatch.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::int32_t CETLClientTasksPlanMapper::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::ETLClientTasksPlanMapper);
}

bool CETLClientTasksPlanMapper::ProcessETLData()
{
    ExecuteWithTransactionRetry(
        GetDatabaseType(),
        [&]
        {
            CTransaction transaction(GetPool(), "ProcessETLData");
            GetLogger()->trace("ETL ClientTasks: task_client_trigger_notification_event...");
            const Brix::Common::TraceLog::CStopwatch stopwatch;
            const std::string call =
                GetProcedureCallSql(GetDatabaseType(), "usp_etl_client_trigger_finished", "");
            GetLogger()->trace("ETL ClientTasks: {}", call);
            {
                // Without parameters the call runs as the stream opens.
                otl_nocommit_stream stream(1, call.c_str(), transaction.GetConnection());
                stream.close();
            }
            // The nocommit stream leaves the transaction open when it closes, so the procedure's
            // changes become permanent here. An exception from the call skips this line, and the
            // attempt then commits nothing.
            transaction.Commit();
            GetLogger()->trace("ETL ClientTasks: task_client_trigger_notification_event, duration: {:w}",
                               stopwatch);
        });
    return true;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
