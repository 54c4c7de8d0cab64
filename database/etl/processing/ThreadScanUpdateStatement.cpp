/*
 * Builds one joined UPDATE in the syntax of the database type and runs it at construction. The
 * text is made once, before the retry helper starts; each attempt then opens a transaction,
 * executes the text, logs the row count and commits. The object keeps no state afterwards.
 */
#include "database/etl/processing/ThreadScanUpdateStatement.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <stdexcept>

#include "database/logs/LogTypeRegistry.h"
#include "database/odbc/OtlConnect.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

namespace
{

constexpr std::int32_t kThreatEvent = 93;
constexpr std::int32_t kScanEvent = 94;

}  // namespace

std::string CThreadScanUpdateStatement::StatementText(std::int32_t databaseType, std::int64_t first,
                                                      std::int32_t logType)
{
    std::string sql;
    switch (databaseType)
    {
        case static_cast<std::int32_t>(DatabaseType::MySQL):
            // The joins lead from the fact to its threat event by csn, and from there to the scan
            // with the same ScanId and the same source. MySQL wants the joins before SET.
            sql = fmt::format(
                "UPDATE fact_fe_threat_event F JOIN tblf_threat_event T ON F.csn=T.csn JOIN tblf_scan_event "
                "S ON "
                "T.ScanId=S.ScanId AND T.SourceUuid_id=S.SourceUuid_id SET F.csn_scan=S.csn WHERE F.product "
                "= {}",
                kThreatProduct);
            break;
        case static_cast<std::int32_t>(DatabaseType::MSSQL):
            // The same joins in Transact-SQL form, where they follow SET in a FROM clause.
            sql = fmt::format(
                "UPDATE F SET F.csn_scan=S.csn FROM fact_fe_threat_event F JOIN tblf_threat_event T ON "
                "F.csn=T.csn "
                "JOIN tblf_scan_event S ON T.ScanId=S.ScanId AND T.SourceUuid_id=S.SourceUuid_id WHERE "
                "F.product = "
                "{}",
                kThreatProduct);
            break;
        default:
            throw std::runtime_error(fmt::format(
                "CThreadScanUpdateStatement::CThreadScanUpdateStatement(): Unknown database type {}",
                databaseType));
    }
    // A new threat looks for older scans, a new scan for older threats.
    if (logType == kThreatEvent)
        sql += fmt::format(" AND T.csn >= {}", first);
    else if (logType == kScanEvent)
        sql += fmt::format(" AND S.csn >= {}", first);
    // Other log types get no csn bound, so their update covers every threat fact that has a
    // matching scan.
    return sql;
}

CThreadScanUpdateStatement::CThreadScanUpdateStatement(
    std::int32_t databaseType, const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
    const std::shared_ptr<spdlog::logger>& logger, const std::vector<std::int32_t>& /*sourceIds*/,
    std::int64_t first, std::int64_t next, std::int32_t logType)
{
    const std::string sql = StatementText(databaseType, first, logType);
    ExecuteWithTransactionRetry(
        static_cast<DatabaseType>(databaseType),
        [&]
        {
            // Created inside the lambda so that a retry begins with a new transaction instead of
            // the failed one.
            CTransaction transaction(pool, "UpdateFEFromThreatOrScan");
            const long updated = otl_cursor::direct_exec(transaction.GetConnection(), sql.c_str());
            // `next` appears only in this message; the UPDATE itself has no upper bound.
            logger->info(
                "Relationship threat-scan was updated from {} in range [{},{}]. Number of "
                "updated rows: {}.",
                Brix::Common::Logs::GetLogTypeName(logType), first, next, updated);
            // Without the commit the transaction would roll the update back when it goes.
            transaction.Commit();
        });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
