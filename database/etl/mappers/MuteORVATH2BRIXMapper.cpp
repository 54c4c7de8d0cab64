/*
 * Links mute decisions to the CSNs of the detections they refer to, loads threat facts and mute
 * decisions in CSN order, and deletes mute decisions by CSN. CSNs serve as positions: the loads
 * take rows above a given CSN and report the last one they read, and GetLastCSN supplies the
 * highest one stored. Database work runs in attempts that may be repeated, so each attempt opens
 * its own transaction and resets whatever an earlier one left in the results.
 */
#include "database/etl/mappers/MuteORVATH2BRIXMapper.h"

#include <spdlog/logger.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "database/dal/TemporaryTable.h"
#include "database/dal/TemporaryTableBatch.h"
#include "database/dialect/SqlHelpers.h"
#include "database/etl/mappers/ETLSqlHelpers.h"
#include "database/etl/mappers/UuidColumn.h"
#include "database/interfaces/ConnectionPool.h"
#include "database/odbc/OtlStream.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/logging/Stopwatch.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using Brix::Common::Database::CsnRange;
using Brix::Common::Database::MuteLogRow;
using Brix::Common::Database::ThreatFactRow;
using Brix::Common::TraceLog::CStopwatch;

// Rows fetched per round trip by the two loads; it does not limit how many rows they return.
constexpr int kFetchRows = 1000;
constexpr const char* kMuteTable = "tblf_threatsmuteorvathtobrix_event";

/// The detection table of a detection log type; throws for another type.
const char* DetectionTable(std::int32_t logType)
{
    switch (logType)
    {
        case 88:
            return "tblf_firewallagregated_event";
        case 93:
            return "tblf_threat_event";
        case 102:
            return "tblf_hipsagregated_event";
        case 162:
            return "tblf_trondalealert_event";
        case 166:
            return "tblf_blockedfiles_event";
        case 222:
            return "tblf_filteredwebsites_event";
        default:
            throw std::runtime_error("CMuteORVATH2BRIXMapper::UpdateThreatMuteFromThreat: log type " +
                                     std::to_string(logType) + " has no detection table");
    }
}

/// A 64-bit column; `otherwise` when NULL.
std::int64_t ReadInt64(otl_nocommit_stream& stream, std::int64_t otherwise)
{
    // is_null tells about the value read last, so it must be asked right after the read.
    long long value = 0;
    stream >> value;
    return stream.is_null() ? otherwise : value;
}

/// Appends the rows of a statement whose first column is the CSN, in their
/// order, the rest read by `read`; `position` takes each row's CSN. A
/// repeated attempt starts again from what the caller had. Answers the rows
/// appended.
template <class Row, class ReadRow>
std::size_t LoadByCsn(DatabaseType databaseType,
                      const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                      const char* transactionName, const std::string& sql, std::vector<Row>& rows,
                      std::int64_t& position, ReadRow read)
{
    // The caller's list may already hold rows. Both the length and the position are remembered so
    // that an attempt can be undone without losing them.
    const std::size_t before = rows.size();
    const std::int64_t positionBefore = position;
    ExecuteWithTransactionRetry(databaseType,
                                [&]
                                {
                                    // If the caller had 10 rows and an attempt failed after adding
                                    // 400, this cuts the list back to 10 before reading again;
                                    // otherwise those 400 would appear twice.
                                    rows.resize(before);
                                    position = positionBefore;
                                    CTransaction transaction(pool, transactionName);
                                    {
                                        // The stream lives in its own scope so that it is closed
                                        // before the transaction commits.
                                        otl_nocommit_stream stream(kFetchRows, sql.c_str(),
                                                                   transaction.GetConnection());
                                        while (!stream.eof())
                                        {
                                            Row row;
                                            long long csn = 0;
                                            // The CSN must come first in the select list; the
                                            // callback then reads the other columns in the order
                                            // they were selected.
                                            stream >> csn;
                                            row.csn = csn;
                                            read(stream, row);
                                            // The statements sort by CSN, so after the loop this
                                            // holds the highest CSN read. With no rows the
                                            // caller's value stays as it was.
                                            position = row.csn;
                                            rows.push_back(row);
                                        }
                                    }
                                    transaction.Commit();
                                });
    return rows.size() - before;
}

}  // namespace

CMuteORVATH2BRIXMapper::CMuteORVATH2BRIXMapper(DatabaseType databaseType,
                                               std::shared_ptr<Brix::Database::Common::IConnectionPool> pool)
    : m_databaseType(databaseType),
      m_pool(std::move(pool)),
      m_logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Database))
{
}

CMuteORVATH2BRIXMapper::~CMuteORVATH2BRIXMapper() = default;

std::int32_t CMuteORVATH2BRIXMapper::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::MuteOrvath2BRIXMapper);
}

// Fills in ThreatCSN for mute rows that have none yet, taking the CSN of the detection with the
// same DetectionEventID. Rows without a matching detection stay NULL and can be linked by a later
// call, once the detection has arrived.
void CMuteORVATH2BRIXMapper::UpdateThreatMuteFromThreat(const CsnRange& range, std::int32_t logType)
{
    // Looked up first, so that an unsupported log type throws before any transaction is opened.
    const std::string detections = DetectionTable(logType);
    // The two databases order an update with a join differently: MySQL names the join before SET,
    // SQL Server puts it in a FROM clause after SET. Both texts end in a WHERE condition, which
    // lets the range limits below be appended with AND.
    std::string sql =
        IsMySql() ? "update tblf_threatsmuteorvathtobrix_event L join " + detections +
                        " F on L.DetectionEventID=F.DetectionEventID set L.ThreatCSN = F.CSN where "
                        "L.ThreatCSN IS NULL"
                  : "update L set L.ThreatCSN = F.CSN from dbo.tblf_threatsmuteorvathtobrix_event L "
                    "join dbo." +
                        detections + " F on L.DetectionEventID=F.DetectionEventID where L.ThreatCSN IS NULL";
    // The value -1 leaves that side open. A range from 100 to 200 covers CSNs 101 to 200, so a
    // following range that starts at 200 neither repeats nor skips a row.
    if (range.from != -1)
        sql += " AND L.CSN > " + std::to_string(range.from);
    if (range.to != -1)
        sql += " AND L.CSN <= " + std::to_string(range.to);

    const CStopwatch stopwatch;
    long updated = 0;
    ExecuteWithTransactionRetry(m_databaseType,
                                [&]
                                {
                                    CTransaction transaction(
                                        m_pool, "CMuteORVATH2BRIXMapper::UpdateThreatMuteFromThreat");
                                    // Assigned and not added up, so after a repeated attempt the
                                    // log shows the rows of the last attempt alone.
                                    updated = transaction.GetConnection().direct_exec(sql.c_str());
                                    transaction.Commit();
                                });
    m_logger->trace(
        "Resolving threats ORVATH->BRIX: Relationship DetectionEventID vs. CSN was updated  in range "
        "[{},{}). "
        "Number of updated rows: {}. Duration: {:w}",
        range.from, range.to, updated, stopwatch);
    m_logger->trace("Update statement: {}", sql);
}

// Appends the facts above fromCsn to the rows already in the list. The start is taken from fromCsn
// alone; lastCsn is only moved to the last CSN read and keeps its value when nothing is found.
void CMuteORVATH2BRIXMapper::LoadFromThreatTable(std::vector<ThreatFactRow>& rows, std::int64_t fromCsn,
                                                 std::int64_t& lastCsn)
{
    const CStopwatch stopwatch;
    m_logger->trace("ORVATH2BRIXMuteTimeStats: Starting loading data from fact_fe_threat_event.");
    // LoadByCsn depends on both the ascending order and CSN being the first column.
    const std::string sql = "SELECT CSN, detection_event_id, product FROM " +
                            GetDecoratedTableName(m_databaseType, "fact_fe_threat_event") + " WHERE csn > " +
                            std::to_string(fromCsn) + " ORDER BY csn";
    const std::size_t loaded =
        LoadByCsn(m_databaseType, m_pool, "CMuteORVATH2BRIXMapper::LoadFromThreatTable", sql, rows, lastCsn,
                  [](otl_nocommit_stream& stream, ThreatFactRow& row)
                  {
                      row.detectionEventId = ReadUuidColumn(stream);
                      row.product = ReadInt64(stream, 0);
                  });
    m_logger->trace(
        "Resolving threats ORVATH->BRIX: LoadFromThreatTable() takes {:w}. Loaded #rows: {}. Start from CSN "
        "({},{}]",
        stopwatch, loaded, fromCsn, lastCsn);
}

// Here toCsn works both ways: it is the upper limit of the query and afterwards the CSN of the
// last row read. With fromCsn 10, toCsn 50 and a last row at 47 it comes back as 47; with no row
// in the range it stays 50.
void CMuteORVATH2BRIXMapper::LoadFromMuteTable(std::vector<MuteLogRow>& rows, std::int64_t fromCsn,
                                               std::int64_t& toCsn)
{
    const CStopwatch stopwatch;
    m_logger->trace(
        "ORVATH2BRIXMuteTimeStats: Starting loading data from tblf_threatsmuteorvathtobrix_event.");
    // The limits are written into the text before the load starts, so the load can move toCsn, and
    // a repeated attempt still queries the original range.
    const std::string sql = "SELECT CSN, DetectionEventID, ThreatCSN, Muted, LogId_Product, UserUuid FROM " +
                            GetDecoratedTableName(m_databaseType, kMuteTable) + " WHERE csn > " +
                            std::to_string(fromCsn) + " AND csn <= " + std::to_string(toCsn) +
                            " ORDER BY csn";
    const std::size_t loaded =
        LoadByCsn(m_databaseType, m_pool, "CMuteORVATH2BRIXMapper::LoadFromMuteTable", sql, rows, toCsn,
                  [](otl_nocommit_stream& stream, MuteLogRow& row)
                  {
                      row.detectionEventId = ReadUuidColumn(stream);
                      // A NULL ThreatCSN, a decision not yet linked to a detection, is handed on
                      // as -1.
                      row.threatCsn = ReadInt64(stream, -1);
                      row.muted = ReadInt64(stream, 0) != 0;
                      row.product = ReadInt64(stream, 0);
                      row.userUuid = ReadUuidColumn(stream);
                      // A decision without a detection names no threat.
                      if (row.detectionEventId.is_nil())
                          row.threatCsn = -1;
                  });
    m_logger->trace(
        "Resolving threats ORVATH->BRIX: LoadFromMuteTable() takes {:w}. Loaded #rows: {}. CSN range ({},{}]",
        stopwatch, loaded, fromCsn, toCsn);
}

std::int64_t CMuteORVATH2BRIXMapper::GetLastThreatCSN()
{
    return GetLastCSN("fact_fe_threat_event");
}

std::int64_t CMuteORVATH2BRIXMapper::GetLastMuteCSN()
{
    return GetLastCSN(kMuteTable);
}

// An empty table gives 0, because max over no rows still returns one row, holding NULL. The -1
// remains only if the query returns no row at all.
std::int64_t CMuteORVATH2BRIXMapper::GetLastCSN(const std::string& table)
{
    const CStopwatch stopwatch;
    const std::string sql = "SELECT max(CSN) FROM " + GetDecoratedTableName(m_databaseType, table);
    std::int64_t last = -1;
    ExecuteWithTransactionRetry(m_databaseType,
                                [&]
                                {
                                    // Resets the result so that a repeated attempt does not keep a
                                    // value from a failed one.
                                    last = -1;
                                    CTransaction transaction(m_pool, "CMuteORVATH2BRIXMapper::GetLastCSN");
                                    {
                                        otl_nocommit_stream stream(1, sql.c_str(),
                                                                   transaction.GetConnection());
                                        if (!stream.eof())
                                            last = ReadInt64(stream, 0);
                                    }
                                    transaction.Commit();
                                });
    m_logger->trace("Resolving threats ORVATH->BRIX: GetLastCSN() from table {} takes {:w}. Last CSN: {}",
                    table, stopwatch, last);
    return last;
}

// Short lists are deleted with the values written into the statement, longer ones through a join
// with a temporary table. An empty list returns early, before any transaction is opened.
void CMuteORVATH2BRIXMapper::DeleteProcessedLogs(const std::vector<std::int64_t>& csns)
{
    if (csns.empty())
        return;
    // The caller's list is constant, so a copy is sorted. The order also makes the first and last
    // elements the lowest and highest CSN, which the value list path logs as its range.
    std::vector<std::int64_t> sorted = csns;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.size() < kTemporaryTableFrom)
        DeleteByValueLists(sorted);
    else
        DeleteThroughTemporaryTable(sorted);
}

// Each value list is deleted in a transaction of its own. A failure therefore leaves the earlier
// lists deleted, and a retry repeats just the current one.
void CMuteORVATH2BRIXMapper::DeleteByValueLists(const std::vector<std::int64_t>& sorted)
{
    for (std::size_t begin = 0; begin < sorted.size(); begin += kCsnsPerValueList)
    {
        const CStopwatch stopwatch;
        const auto first = sorted.begin() + static_cast<std::ptrdiff_t>(begin);
        // The minimum keeps the last slice inside the list: if a value list held 100 CSNs, 250 of
        // them would be cut at 0, 100, 200 and 250.
        const auto last =
            sorted.begin() + static_cast<std::ptrdiff_t>(std::min(sorted.size(), begin + kCsnsPerValueList));
        const std::string sql = std::string("DELETE FROM ") + kMuteTable + " WHERE CSN IN (" +
                                JoinNumbers(first, last, ", ") + ")";
        ExecuteWithTransactionRetry(m_databaseType,
                                    [&]
                                    {
                                        CTransaction transaction(
                                            m_pool, "CMuteORVATH2BRIXMapper::DeleteProcessedLogs");
                                        transaction.GetConnection().direct_exec(sql.c_str());
                                        transaction.Commit();
                                    });
        m_logger->trace(
            "Resolving threats ORVATH->BRIX: DeleteProcessedLogs() takes {:w}. Loaded #rows: {}. CSN range "
            "[{},{}]",
            stopwatch, last - first, sorted.front(), sorted.back());
    }
}

// Removes the whole list in a single transaction: either every matching row is gone after the
// commit or none is.
void CMuteORVATH2BRIXMapper::DeleteThroughTemporaryTable(const std::vector<std::int64_t>& sorted)
{
    const CStopwatch stopwatch;
    // The batch gets its values as long long, which need not be the same type as std::int64_t, so
    // the elements are converted one by one. This happens outside the attempt because the values
    // do not change between attempts.
    std::vector<long long> rows(sorted.begin(), sorted.end());
    ExecuteWithTransactionRetry(
        m_databaseType,
        [&]
        {
            CTransaction transaction(m_pool, "CMuteORVATH2BRIXMapper::DeleteProcessedLogs");
            otl_connect& connection = transaction.GetConnection();
            // Created within the attempt because the table belongs to the connection of this
            // transaction, and a repeated attempt opens a new one.
            CTemporaryTable table(connection, m_databaseType, "tbl_del");
            // The primary key requires the CSNs to be distinct; a duplicate would make the insert
            // fail.
            table.Create("(csn BIGINT, PRIMARY KEY (csn))");
            CTemporaryTableBatch(connection, m_databaseType, kRowsPerInsert)
                .InsertRows(rows, rows.size(), "INSERT INTO " + table.GetName() + " (csn) VALUES ",
                            {"<bigint>"});
            // Naming the alias L after DELETE limits the removal to the mute table, while the
            // joined rows of the temporary table only select. Both SQL Server and MySQL accept
            // this form, so no dialect switch is needed.
            const std::string remove = std::string("delete L from ") + kMuteTable + " L join " +
                                       table.GetName() + " R on L.csn = R.csn";
            // Must come after the batch insert, since the join finds only CSNs already in the
            // temporary table.
            connection.direct_exec(remove.c_str());
            transaction.Commit();
        });
    m_logger->trace(
        "Resolving threats ORVATH->BRIX: DeleteProcessedLogs() by TEMP table takes {:w}. Deleted #rows: {}",
        stopwatch, sorted.size());
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
