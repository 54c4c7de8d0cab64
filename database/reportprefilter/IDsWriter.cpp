/*
 * Creates an empty one-column table by running a drop and then a create statement on the caller's
 * connection, logging, recording and timing both.
 */
#include "database/reportprefilter/IDsWriter.h"

#include <spdlog/spdlog.h>

#include "database/odbc/OtlConnect.h"
#include "database/reportprefilter/PrefilterTimers.h"
#include "database/reportprefilter/TableStatementsCreator.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void CIDsWriter::WriteIdsToTempTable(const std::string& tableName, DatabaseType databaseType,
                                     CPrefilterTimers& timers, otl_connect& connection)
{
    const SmallTableDef table{tableName, {{"id", "INT"}}, {"id"}};
    const CTableStatementsCreator statements(table, databaseType);
    const auto logger = Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
        Brix::Common::TraceLog::LoggerScope::Reports);
    // Both statements are timed on this one accumulator.
    auto& timer = timers.accumulators[CPrefilterTimers::kTableStatements];
    // The drop must come first, or the create would clash with an existing table of that name.
    for (const auto* text : {&statements.GetDropStatement(), &statements.GetCreateStatement()})
    {
        logger->info("Reports: {}", *text);
        // Recorded before execution, so a failing statement is listed too.
        timers.statements.push_back(*text);
        timer.Start();
        try
        {
            connection.direct_exec(text->c_str());
        }
        catch (...)
        {
            // Stops the timer on failure as well; the rethrow then skips any remaining statement.
            timer.Stop();
            throw;
        }
        timer.Stop();
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
