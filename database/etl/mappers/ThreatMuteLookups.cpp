/*
 * Both look-ups build their input first, then run inside the transaction retry: cut the caller's
 * vector back to its starting length, open a transaction, read the result stream to its end,
 * commit, and log the counts. The first writes the CSNs straight into an IN list. The second puts
 * the items into a session table and joins the named table to it, so that each result row also
 * carries the request's flag and user. Rows already in the caller's vector are kept.
 */
#include "database/etl/mappers/ThreatMuteLookups.h"

#include <spdlog/logger.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include <boost/uuid/uuid.hpp>

#include "database/dal/TemporaryTable.h"
#include "database/dal/TemporaryTableBatch.h"
#include "database/dialect/SqlHelpers.h"
#include "database/etl/mappers/UuidColumn.h"
#include "database/odbc/OtlStream.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"
#include "infrastructure/logging/Stopwatch.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using Brix::Common::Database::CsnDetectionPair;
using Brix::Common::Database::MuteInfoRow;
using Brix::Common::Database::MuteRequestItem;
using Brix::Common::TraceLog::CStopwatch;

// Buffer size of the result streams in rows, not a limit on the result: the loops read on until
// eof.
constexpr int kFetchRows = 1000;
constexpr std::uint64_t kMuteRowsPerInsert = 100;

/// One row of the session table: CSN, mute flag, user identifier bytes.
struct MuteTableRow
{
    long long csn;
    short mute;
    // Holds the 16 raw bytes, not the text form, so it can contain zero bytes and must be handled
    // by its length.
    std::string user;
};

// The field order must agree with the column list and the type list given to InsertRows: csn,
// mute, userUuid.
otl_nocommit_stream& operator<<(otl_nocommit_stream& stream, const MuteTableRow& row)
{
    stream << row.csn << row.mute << row.user;
    return stream;
}

// The cast to unsigned char is needed because isalnum is undefined for negative char values. A dot
// is refused too, so a schema-qualified name such as "dbo.t" does not pass.
bool IsPlainIdentifier(const std::string& name)
{
    return !name.empty() &&
           std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

}  // namespace

void ProcessDetectionEventIDs(DatabaseType databaseType,
                              const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                              spdlog::logger& logger, const std::vector<std::int64_t>& csns,
                              std::vector<CsnDetectionPair>& pairs)
{
    // An IN list needs at least one value.
    if (csns.empty())
        return;
    const CStopwatch stopwatch;
    std::string list = "(";
    // The separator goes before every value except the first, so the CSNs 7 and 9 give "(7, 9)".
    for (std::size_t k = 0; k < csns.size(); ++k)
        list += (k > 0 ? ", " : "") + std::to_string(csns[k]);
    list += ")";
    const std::string sql = std::string("SELECT csn,detection_event_id FROM ") +
                            (databaseType == DatabaseType::MySQL ? "" : "dbo.") +
                            "fact_fe_threat_event WHERE csn IN " + list;
    const std::size_t before = pairs.size();
    ExecuteWithTransactionRetry(databaseType,
                                [&]
                                {
                                    // Drops what a failed attempt had already read. With 3 pairs
                                    // on entry and 2 more read before the failure, the next
                                    // attempt starts again from 3.
                                    pairs.resize(before);
                                    CTransaction transaction(pool, "ProcessDetectionEventIDs");
                                    {
                                        // The inner block destroys the stream before the commit,
                                        // so no open result remains on the connection at that
                                        // point.
                                        otl_nocommit_stream stream(kFetchRows, sql.c_str(),
                                                                   transaction.GetConnection());
                                        while (!stream.eof())
                                        {
                                            CsnDetectionPair pair;
                                            // Read through a long long because std::int64_t may be
                                            // a different type, such as long, to which the
                                            // stream's reference would not bind.
                                            long long csn = 0;
                                            stream >> csn;
                                            pair.csn = csn;
                                            // Columns must be read in the order of the SELECT
                                            // list. A NULL identifier still yields a pair, with a
                                            // nil UUID.
                                            pair.detectionEventId = ReadUuidColumn(stream);
                                            pairs.push_back(pair);
                                        }
                                    }
                                    transaction.Commit();
                                });
    // The result can be smaller than the request: a CSN that is not stored gives no row, and a CSN
    // repeated in the list does not repeat its row.
    logger.info(
        "Resolving threats ORVATH->BRIX: ProcessDetectionEventIDs(): loading pairs <CSN,DetectionEventID> "
        "takes: "
        "{:w}. Requested #rows: {}. Result #rows: {}",
        stopwatch, csns.size(), pairs.size() - before);
}

void GetInfoForThreatsMuteORVATH(DatabaseType databaseType,
                                 const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                                 spdlog::logger& logger, const std::vector<MuteRequestItem>& items,
                                 const std::string& table, bool byReferenceCsn, std::int64_t tag,
                                 std::vector<MuteInfoRow>& rows)
{
    if (items.empty())
        return;
    // The name goes into the statement text: only a plain identifier passes.
    if (!IsPlainIdentifier(table))
        throw std::runtime_error("GetInfoForThreatsMuteORVATH: '" + table + "' is not a table name");
    const CStopwatch stopwatch;

    std::vector<MuteTableRow> tableRows;
    tableRows.reserve(items.size());
    for (const MuteRequestItem& item : items)
    {
        // Parsed ahead of the retry block, so a malformed user text throws before a transaction is
        // opened.
        const boost::uuids::uuid user = ParseUuid(item.userUuid);
        tableRows.push_back({static_cast<long long>(item.csn), static_cast<short>(item.muted ? 1 : 0),
                             std::string(reinterpret_cast<const char*>(user.data), user.size())});
    }
    const std::size_t before = rows.size();
    ExecuteWithTransactionRetry(
        databaseType,
        [&]
        {
            rows.resize(before);
            CTransaction transaction(pool, "GetInfoForThreatsMuteORVATH");
            otl_connect& connection = transaction.GetConnection();
            // A session table is visible only to the connection that created it, so the creation,
            // the inserts and the join all use this transaction's connection.
            CTemporaryTable temporary(connection, databaseType, "tbl_muteORVATH");
            // With csn as the primary key, the items must have distinct CSNs; a second item with
            // the same CSN makes the insert fail.
            temporary.Create("(csn BIGINT, mute tinyint, userUuid BINARY(16), PRIMARY KEY (csn))");
            // 250 items go out as inserts of 100, 100 and 50 rows.
            CTemporaryTableBatch(connection, databaseType, kMuteRowsPerInsert)
                .InsertRows(tableRows, tableRows.size(),
                            "INSERT INTO " + temporary.GetName() + " (csn, mute, userUuid) VALUES ",
                            {"<bigint>", "<short>", "<raw[16]>"});
            // The CSN returned is that of the stored row, not of the item. With byReferenceCsn, an
            // item with CSN 40 matches a row with csn 55 and reference_csn 40, and the result
            // carries 55. Several rows may share one reference_csn, so there can be more results
            // than items.
            const std::string query = "SELECT L.csn, L.DetectionEventID, T.mute, T.userUuid from " + table +
                                      " L JOIN " + temporary.GetName() + " T ON " +
                                      (byReferenceCsn ? "L.reference_csn" : "L.CSN") + " = T.csn";
            {
                otl_nocommit_stream stream(kFetchRows, query.c_str(), connection);
                while (!stream.eof())
                {
                    MuteInfoRow row;
                    row.tag = tag;
                    long long csn = 0;
                    stream >> csn;
                    row.csn = csn;
                    row.detectionEventId = ReadUuidColumn(stream);
                    int mute = 0;
                    stream >> mute;
                    // is_null refers to the last value read, so it has to be asked before the user
                    // column is read. A NULL flag counts as not muted.
                    row.muted = !stream.is_null() && mute != 0;
                    row.userUuid = ReadUuidColumn(stream);
                    rows.push_back(row);
                }
            }
            transaction.Commit();
        });
    logger.info(
        "Resolving threats ORVATH->BRIX: GetInfoForThreatsMuteORVATH(): loading triples <CSN, "
        "DetectionEventID, "
        "mute> takes: {:w}. Requested #rows: {}. Result #rows: {}",
        stopwatch, items.size(), rows.size() - before);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
