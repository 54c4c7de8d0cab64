/*
 * Runs SQL and built-in ETL plans on one connection and makes the log items those plans read. A
 * test builds items with Log or MuteLog, hands them to RunPlan, then checks the tables through
 * Scalar or Rows. Sharing the connection lets these reads see rows that are not committed.
 */
#include "database/etl/plans/tests/PlanDatabase.h"

#include "database/etl/engine/ExecutorEngine.h"
#include "database/etl/plans/EtlPlanManager.h"
#include "database/etl/testing/LogValues.h"
#include "database/etl/testing/PlanRun.h"
#include "database/logs/SymbolContainer.h"
#include "database/testing/ResultRows.h"
#include "database/testing/ScratchDatabase.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{

long long CPlanDatabase::Scalar(const std::string& sql)
{
    return Brix::Testing::QueryScalarOn(connection, sql);
}

std::string CPlanDatabase::Rows(const std::string& sql)
{
    return Brix::Testing::RowsText(Brix::Testing::ResultRows(connection, sql));
}

void CPlanDatabase::Exec(const std::string& sql)
{
    connection.direct_exec(sql.c_str());
}

void CPlanDatabase::RunPlan(std::int32_t logType, const std::vector<ETLUtils::CETLInternalLogItem>& logs)
{
    // The 0 picks the MySQL text; runOptions is a member, so its imprints carry over from one
    // batch to the next.
    Brix::Testing::RunPlan(connection, EtlPlanManager().GetPlan(logType, 0), logs, runOptions);
}

ETLUtils::CETLInternalLogItem CPlanDatabase::Log(std::int32_t logType, int number, std::int32_t source,
                                                 std::int64_t keyFrame, std::int64_t csn)
{
    // MakeLogItem takes the key frame before the source, the reverse of Log; swapped integers
    // would still compile.
    auto log = Brix::Testing::MakeLogItem(logType, number, 10 + number, keyFrame, source);
    log.csn = csn;
    return log;
}

ETLUtils::CETLInternalLogItem CPlanDatabase::MuteLog(std::int32_t logType, std::int64_t threatCsn, bool muted,
                                                     std::int64_t csn)
{
    auto log = Log(logType, 1, 71, -1, csn);
    log.data->SetInt64(Brix::Testing::ScannedSymbol(logType, "ThreatCSN"), threatCsn);
    log.data->SetBool(Brix::Testing::ScannedSymbol(logType, "Muted"), muted);
    return log;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
