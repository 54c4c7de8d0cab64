/*
 * Reduces a batch of computer-connected logs to one row per computer and writes these rows to
 * tbl_computers_aggr in place of the batch's plan. OnProcessETLDataOne claims the batch,
 * AggregateByUuid fills a map keyed by uuid, and WriteAggregatedData turns the map into database
 * values and joins them to the target through a temporary table. The aggregation touches no
 * database, and the conversion is finished before a transaction is opened. The write may be
 * repeated as a whole by the retry helper, so what belongs to one attempt is created inside the
 * lambda.
 */
#include "database/etl/plugins/ETLInvokerComputerConnectedPlugin.h"

#include <spdlog/spdlog.h>
#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/format.hpp>

#include <chrono>
#include <ctime>
#include <stdexcept>

#include "database/dal/TemporaryTable.h"
#include "database/dal/TemporaryTableBatch.h"
#include "database/dialect/SqlHelpers.h"
#include "database/logs/SymbolContainer.h"
#include "database/logs/SymbolValues.h"
#include "database/odbc/OtlConnect.h"
#include "database/odbc/OtlStream.h"
#include "database/reportexec/PtimeToUtcTimeChecked.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"
#include "infrastructure/logging/Stopwatch.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

namespace
{

// Built from calendar parts, so the result has no fraction of a second. tm_year counts from 1900
// and tm_mon from 0: May 2026 arrives as 126 and 4 and is passed on as 2026 and 5.
std::int64_t CurrentTimePoint()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    // gmtime_r fills the caller's own buffer, so threads do not share a result. It returns null
    // when the year does not fit into the tm structure.
    if (gmtime_r(&now, &parts) == nullptr)
        throw std::runtime_error("could not convert calendar time to UTC time");
    return Brix::Common::Logs::CalendarToTimePoint(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                                                   parts.tm_hour, parts.tm_min, parts.tm_sec);
}

// The time point as the database's date-time to the second. A year outside
// 1400 to 9999 fails with the calendar's range error (bad_year) when the date
// is formed.
otl_datetime TimePointToOtlDateTimeChecked(std::int64_t timePoint)
{
    const auto time = Brix::Common::Logs::TimePointToUtcTime(timePoint);
    // The year is checked before it is narrowed to the calendar's year type.
    if (time.year() < 1400 || time.year() > 9999)
        throw boost::gregorian::bad_year();
    // Without the check above, the cast could turn a wrong year into a plausible one: 67562 less
    // 65536 gives 2026.
    const boost::gregorian::date date(static_cast<unsigned short>(time.year()),
                                      static_cast<unsigned short>(time.month()),
                                      static_cast<unsigned short>(time.day()));
    // Only hours, minutes and seconds are added to the date, so a fraction of a second in the time
    // point is dropped, not rounded.
    return PtimeToUtcTimeChecked(boost::posix_time::ptime(
        date, boost::posix_time::hours(time.hour()) + boost::posix_time::minutes(time.minute()) +
                  boost::posix_time::seconds(time.second())));
}

// One row of the temporary table: the uuid's 16 bytes, the time to the
// second and the remote host or NULL.
struct TemporaryRow
{
    std::string uuid;
    otl_datetime occurred;
    otl_value<std::string> remoteHost;
};

// The values must go out in the order of the INSERT's columns and placeholders: uuid, time, host.
// A missing host is written as an explicit null, because the stream expects a value for each
// placeholder.
otl_nocommit_stream& operator<<(otl_nocommit_stream& stream, const TemporaryRow& row)
{
    stream << row.uuid << row.occurred;
    if (row.remoteHost.is_null())
        stream << otl_null();
    else
        stream << row.remoteHost.v;
    return stream;
}

// The rows come out in the map's unspecified order. That does not matter, since each uuid occurs
// once and the UPDATE joins on it. A single time that cannot be converted throws and so stops the
// whole batch.
std::vector<TemporaryRow> TemporaryRows(const CETLInvokerComputerConnectedPlugin::ComputerConnectedRows& rows)
{
    std::vector<TemporaryRow> result;
    result.reserve(rows.size());
    for (const auto& [uuid, row] : rows)
    {
        TemporaryRow temporary{UuidToBinary(uuid), TimePointToOtlDateTimeChecked(row.occurred), {}};
        if (row.hasRemoteHost)
            temporary.remoteHost = row.remoteHost;
        else
            temporary.remoteHost.set_null();
        result.push_back(std::move(temporary));
    }
    return result;
}

}  // namespace

CETLInvokerComputerConnectedPlugin::CETLInvokerComputerConnectedPlugin()
    : ETLPlugin("CETLInvokerComputerConnectedPlugin")
{
}

void CETLInvokerComputerConnectedPlugin::OnProcessETLDataOne(bool& skipPlan, IProcessCallbacks& callbacks,
                                                             std::vector<CETLInternalLogItem>& items,
                                                             LogType logType)
{
    // A batch that is already taken, or one of another log type, is left as it is and skipPlan
    // keeps its value.
    if (skipPlan || static_cast<std::int32_t>(logType) != kComputerConnectedLogType)
        return;
    // Set before anything else: the plan must not run even when what follows fails.
    skipPlan = true;
    const Brix::Common::TraceLog::CStopwatch stopwatch;
    ComputerConnectedRows rows;
    ComputerConnectedStatistics statistics;
    AggregateByUuid(items, rows, statistics);
    // Logs without a computer uuid are part of input-count but have no counter of their own. With
    // 5 logs, 3 results and 1 duplicate, one log was skipped. The two missing counts are per log
    // and include logs that lost to another of the same computer.
    callbacks.GetLogger()->info(
        "CETLInvokerComputerConnectedPlugin::AggregateByUuid: Done. input-count:{}, result-count:{}, "
        "takes:{:w}, duplicates-count:{}, missing-occured-count:{}, missing-remote-host-count:{}",
        items.size(), rows.size(), stopwatch, statistics.duplicates, statistics.missingOccurred,
        statistics.missingRemoteHost);
    WriteAggregatedData(callbacks, rows);
}

void CETLInvokerComputerConnectedPlugin::AggregateByUuid(const std::vector<CETLInternalLogItem>& items,
                                                         ComputerConnectedRows& rows,
                                                         ComputerConnectedStatistics& statistics)
{
    // The clock is read once per batch, so logs without a time get equal times, and among those
    // the first one stays.
    AggregateByUuid(items, rows, statistics, CurrentTimePoint());
}

// Adds to the rows and statistics it is given and does not clear them. A caller that passes filled
// ones merges the new logs into them.
void CETLInvokerComputerConnectedPlugin::AggregateByUuid(const std::vector<CETLInternalLogItem>& items,
                                                         ComputerConnectedRows& rows,
                                                         ComputerConnectedStatistics& statistics,
                                                         std::int64_t now)
{
    for (const CETLInternalLogItem& item : items)
    {
        const auto& data = *item.data;
        if (!data.Contains(kComputerUuidSymbol))
            continue;
        const std::string uuid = data.GetUuid(kComputerUuidSymbol).uuid();
        ComputerConnectedRow row;
        if (data.Contains(kOccurredSymbol))
        {
            row.occurred = data.GetTimePoint(kOccurredSymbol);
        }
        else
        {
            // The substitute competes like a real time, so such a log replaces a stored row whose
            // connection lies before now.
            row.occurred = now;
            ++statistics.missingOccurred;
        }
        if (data.Contains(kRemoteHostSymbol))
        {
            row.remoteHost = data.GetString(kRemoteHostSymbol);
            row.hasRemoteHost = true;
        }
        else
        {
            // The host belongs to its log and is not carried over. If the latest connection names
            // no host, the computer's row ends with NULL even when an earlier log had one.
            ++statistics.missingRemoteHost;
        }
        // The row is passed as an lvalue and is copied on insertion, so it is still intact for the
        // comparison below when the uuid was already there.
        const auto [stored, inserted] = rows.try_emplace(uuid, row);
        if (inserted)
            continue;
        // For one computer with the times 100, 300, 300 and 200, the second log's row is kept and
        // three duplicates are counted.
        ++statistics.duplicates;
        // A later connection wins; on equal times the first log of the batch stays.
        if (stored->second.occurred < row.occurred)
            stored->second = std::move(row);
    }
}

// MySQL puts the join before SET, the other dialect names the alias first and joins in a FROM
// clause. Both are inner joins, so a uuid without a computer row changes nothing and adds no row.
// The table name is inserted as text, since it cannot be a bound parameter.
std::string CETLInvokerComputerConnectedPlugin::UpdateStatement(DatabaseType databaseType,
                                                                const std::string& temporaryTable)
{
    const char* text =
        databaseType == DatabaseType::MySQL
            ? "UPDATE tbl_computers_aggr AS C JOIN %1% AS Tmp ON C.computer_Uuid=Tmp.Uuid SET "
              "C.computer_connected=Tmp.Occurred, C.remote_host=Tmp.remote_host, C.mccel=1"
            : "UPDATE C SET C.computer_connected=Tmp.Occurred, C.remote_host=Tmp.remote_host, C.mccel=1 FROM "
              "tbl_computers_aggr AS C JOIN %1% AS Tmp ON C.computer_Uuid=Tmp.Uuid";
    return (boost::format(text) % temporaryTable).str();
}

void CETLInvokerComputerConnectedPlugin::WriteAggregatedData(IProcessCallbacks& callbacks,
                                                             const ComputerConnectedRows& rows)
{
    const Brix::Common::TraceLog::CStopwatch stopwatch;
    const DatabaseType databaseType = callbacks.GetDatabaseType();
    const std::string columns = databaseType == DatabaseType::MySQL
                                    ? "(Uuid binary(16), Occurred datetime, remote_host varchar(512))"
                                    : "(Uuid binary(16), Occurred datetime, remote_host nvarchar(512))";
    // Converted once: a time that cannot be stored fails before any transaction.
    const std::vector<TemporaryRow> temporaryRows = TemporaryRows(rows);
    const auto pool = callbacks.GetConnectionPool();
    // The lambda can run more than once. It only reads the converted rows, and it makes a new
    // transaction and temporary table for each attempt.
    ExecuteWithTransactionRetry(
        databaseType,
        [&]
        {
            // Declared before the table, so it is destroyed after it and the connection that the
            // table refers to is still there.
            CTransaction transaction(pool, "CETLInvokerComputerConnectedPlugin::OnProcessETLDataOne");
            otl_connect& connection = transaction.GetConnection();
            CTemporaryTable table(connection, databaseType, "computer_connected");
            table.Create(columns);
            // The three placeholders stand in the order in which the row's stream operator writes
            // its values. Changing one place means changing the column list and the operator too.
            CTemporaryTableBatch(connection, databaseType, kRowsPerInsert)
                .InsertRows(
                    temporaryRows, temporaryRows.size(),
                    (boost::format("INSERT INTO %1% (Uuid, Occurred, remote_host) VALUES") % table.GetName())
                        .str(),
                    {"<raw[16]>", "<timestamp>", "<char[512]>"});
            // Must use the connection that filled the table, since other sessions cannot see a
            // temporary table.
            connection.direct_exec(UpdateStatement(databaseType, table.GetName()).c_str());
            // A temporary table lives as long as its session, and this connection comes from a
            // pool. It is dropped while the transaction still holds the connection, so it does not
            // stay behind for the next user.
            table.Drop();
            transaction.Commit();
        });
    // The count is that of the aggregated computers, which can be higher than the number of table
    // rows updated. The time includes the conversion and repeated attempts.
    callbacks.GetLogger()->info(
        "CETLInvokerComputerConnectedPlugin::WriteAggregatedData: Done. rows-count:{}, "
        "takes:{:w}",
        rows.size(), stopwatch);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
