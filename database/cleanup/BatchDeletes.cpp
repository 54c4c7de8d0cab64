/*
 * Deletes table rows by a list of 64-bit values through one shared routine, for which the two
 * public functions pick the transaction name, the column and its SQL type. A short list becomes a
 * single DELETE with literal values; a longer one is loaded into a temporary table that the target
 * is joined with. Both paths run under RetryCleanupStep and open the transaction inside the
 * retried step, so a repeated attempt starts with a new transaction.
 */
#include "database/cleanup/BatchDeletes.h"

#include <boost/format.hpp>

#include "database/cleanup/CleanupRetry.h"
#include "database/cleanup/CleanupSqlHelpers.h"
#include "database/dal/TemporaryTable.h"
#include "database/dal/TemporaryTableBatch.h"
#include "database/odbc/OtlStream.h"
#include "database/transactions/Transaction.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{

namespace
{

struct Value
{
    std::int64_t value;
};

// The cast selects the stream's long long overload whichever type std::int64_t names on the
// platform, in line with the <bigint> placeholder used for the insert.
otl_nocommit_stream& operator<<(otl_nocommit_stream& stream, const Value& row)
{
    stream << static_cast<long long>(row.value);
    return stream;
}

// The column's declaration in the temporary table and the join delete.
struct Variant
{
    const char* transactionName;
    std::string column;
    const char* columnType;
};

void DeleteValues(const std::shared_ptr<Brix::Database::Common::IConnectionPool>& connectionPool, int isMsSql,
                  const std::vector<std::int64_t>& values, const std::string& table, const Variant& variant,
                  std::int32_t batchSize, CleanupBatchStatistics& deleteStats,
                  CleanupBatchStatistics& insertStats)
{
    if (values.empty())
        return;
    const auto count = static_cast<std::int32_t>(values.size());
    // The bound is strict: with a batchSize of 1000, 999 values still go into the IN list, while
    // 1000 values take the temporary table.
    if (values.size() < static_cast<std::size_t>(batchSize))
    {
        // Taken outside the retried step, so the measured time includes failed attempts.
        const std::int64_t start = NowNs();
        const std::string sql = BuildDeleteInStatement(table, variant.column, values);
        RetryCleanupStep(
            [&]
            {
                CTransaction transaction(connectionPool, variant.transactionName);
                transaction.GetConnection().direct_exec(sql.c_str());
                transaction.Commit();
            });
        // Reached only after a commit; when the last attempt throws, this path leaves the
        // statistics unchanged.
        deleteStats.calls += 1;
        deleteStats.values += count;
        deleteStats.milliseconds += GetElapsedMs(start);
        return;
    }

    const DatabaseType type = isMsSql != 0 ? DatabaseType::MSSQL : DatabaseType::MySQL;
    // Built once, ahead of the retry, because the attempts only read the rows.
    std::vector<Value> rows;
    rows.reserve(values.size());
    for (const std::int64_t value : values)
        rows.push_back({value});
    RetryCleanupStep(
        [&]
        {
            // Declared before the temporary table, so on leaving the scope the table object is
            // destroyed first, while the transaction that supplied its connection still exists.
            CTransaction transaction(connectionPool, variant.transactionName);
            otl_connect& connection = transaction.GetConnection();
            CTemporaryTable temporary(connection, type, "tbl_delete_csn");
            // For csn this gives "(csn BIGINT, PRIMARY KEY (csn))". The key gives the join an
            // index and makes a repeated value fail the insert, which is why the values have to be
            // distinct here.
            temporary.Create(
                (boost::format("(%1% %2%, PRIMARY KEY (%1%))") % variant.column % variant.columnType).str());

            const std::int64_t insertStart = NowNs();
            CTemporaryTableBatch(connection, type, static_cast<std::uint64_t>(batchSize))
                .InsertRows(rows, rows.size(),
                            "INSERT INTO " + temporary.GetName() + " (" + variant.column + ") VALUES ",
                            {"<bigint>"});
            insertStats.calls += 1;
            insertStats.values += count;
            insertStats.milliseconds += GetElapsedMs(insertStart);

            const std::int64_t deleteStart = NowNs();
            // Naming L after "delete" limits the removal to the target table; the temporary table
            // R only selects the rows.
            const std::string sql = (boost::format("delete L from %1% L join %2% R on L.%3% = R.%3%") %
                                     table % temporary.GetName() % variant.column)
                                        .str();
            otl_nocommit_stream(1, sql.c_str(), connection).close();
            transaction.Commit();
            deleteStats.values += count;
            deleteStats.calls += 1;
            deleteStats.milliseconds += GetElapsedMs(deleteStart);
        });
}

}  // namespace

void DeleteValuesAccordingToKey(
    const std::shared_ptr<Brix::Database::Common::IConnectionPool>& connectionPool, int isMsSql,
    const std::vector<std::int64_t>& keys, const std::string& table, const std::string& keyColumn,
    std::int32_t batchSize, CleanupBatchStatistics& deleteStats, CleanupBatchStatistics& insertStats)
{
    // The keys travel as 64-bit values, but the temporary column is INT, so on the join path each
    // must fit 32 bits.
    DeleteValues(connectionPool, isMsSql, keys, table, {"DeleteValuesAccordingToKey", keyColumn, "INT"},
                 batchSize, deleteStats, insertStats);
}

void DeleteValuesAccordingToCsn(
    const std::shared_ptr<Brix::Database::Common::IConnectionPool>& connectionPool, int isMsSql,
    const std::vector<std::int64_t>& csns, const std::string& table, std::int32_t batchSize,
    CleanupBatchStatistics& deleteStats, CleanupBatchStatistics& insertStats)
{
    DeleteValues(connectionPool, isMsSql, csns, table, {"DeleteValuesAccordingToCsn", "csn", "BIGINT"},
                 batchSize, deleteStats, insertStats);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
