/*
 * Reads the dynamic-group matches of computers from the database and hands them to the in-memory
 * storage, one list per computer. Both loads open a transaction inside the retry wrapper, build
 * the SELECT and pass it to LoadMatches, which groups the ordered rows by computer. A retried
 * attempt begins with a new transaction but the same storage, so lists handed over before the
 * failure are handed over again. The temporary table is filled on the transaction's own connection
 * because no other session can see it.
 */
#include "database/datastorage/DGLoader.h"

#include <spdlog/spdlog.h>
#include <boost/format.hpp>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "database/dal/TemporaryTable.h"
#include "database/dal/TemporaryTableBatch.h"
#include "database/dialect/SqlHelpers.h"
#include "database/groups/DGMemStorage.h"
#include "database/odbc/OtlStream.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
{

namespace
{

// Guards g_attemptHook, which may be replaced while a load runs on another thread.
std::mutex g_hookMutex;
std::function<void(otl_connect&)> g_attemptHook;

void RunAttemptHook(otl_connect& connection)
{
    // The hook is copied under the lock and called after its release. A hook that called
    // SetAttemptHook would otherwise lock the same mutex again.
    std::function<void(otl_connect&)> hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_attemptHook;
    }
    if (hook)
        hook(connection);
}

// Drops the fraction: 1,999,999 nanoseconds give 1. The result is used for log lines only.
std::int64_t MillisecondsSince(std::chrono::system_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now() - start)
               .count() /
           1000000;
}

// One row of the temporary table. The type of its own gives the batch insert an operator<< to
// write the row with.
struct ComputerId
{
    std::int32_t id;
};

otl_nocommit_stream& operator<<(otl_nocommit_stream& stream, const ComputerId& row)
{
    stream << static_cast<int>(row.id);
    return stream;
}

}  // namespace

void CDGLoader::SetAttemptHook(std::function<void(otl_connect&)> hook)
{
    std::lock_guard lock(g_hookMutex);
    g_attemptHook = std::move(hook);
}

std::string CDGLoader::BuildMatchQuery(DatabaseType databaseType, const std::string& temporaryTableName,
                                       const std::vector<std::int32_t>& computerIds)
{
    // On SQL Server the name gets the prefix "dbo.", on MySQL it stays bare.
    const std::string table = GetDecoratedTableName(databaseType, "tblf_groupeval_content_status");
    // A table name takes precedence and computerIds is then ignored, as the join already limits
    // the rows. Both forms must keep the ORDER BY, because LoadMatches recognises the next
    // computer by the change of id.
    if (!temporaryTableName.empty())
        return (boost::format(
                    "SELECT DCS.SourceUuid_id, DCS.Uuid, DCS.Version FROM %1% as DCS JOIN %2% AS TMP ON "
                    "TMP.SourceUuid_id = DCS.SourceUuid_id WHERE DCS.DeltaAction = 1 and DCS.is_history = 0 "
                    "ORDER BY DCS.SourceUuid_id") %
                table % temporaryTableName)
            .str();
    // Stays empty without ids, so all computers are read. The ids -3 and 7 give "and SourceUuid_id
    // IN (-3, 7) ", whose last space separates it from ORDER BY.
    std::string filter;
    if (!computerIds.empty())
    {
        filter = "and SourceUuid_id IN (";
        for (std::size_t i = 0; i < computerIds.size(); ++i)
            filter += (i == 0 ? "" : ", ") + std::to_string(computerIds[i]);
        filter += ") ";
    }
    return (boost::format("SELECT SourceUuid_id, Uuid, Version FROM %1% WHERE DeltaAction = 1 and is_history "
                          "= 0 %2%ORDER BY "
                          "SourceUuid_id") %
            table % filter)
        .str();
}

void CDGLoader::LoadMatches(DGMemStorage& storage, const std::string& queryText, otl_connect& connection,
                            const std::vector<std::int32_t>& computerIds)
{
    // Holds the requested ids for which no row has come yet. It starts empty when no ids were
    // requested, and erasing an id then does nothing.
    std::unordered_set<std::int32_t> notSeen(computerIds.begin(), computerIds.end());
    const auto& logger = storage.GetLogger();
    otl_nocommit_stream stream(100, queryText.c_str(), connection);
    // Empty until the first row; no id could serve as the mark for "none yet", since negative ids
    // are possible too.
    std::optional<std::int32_t> current;
    std::vector<TemplateKey> list;
    otl_long_string uuid(32760);
    while (!stream.eof())
    {
        int id = 0;
        otl_value<long long> version;
        // A NULL uuid is recognised below by the length 0, so the previous row's length must not
        // linger.
        uuid.set_len(0);
        stream >> id >> uuid >> version;
        // A new id closes the list of the computer before it. For rows of 1, 1, 2 the list of 1 is
        // handed over when 2 arrives; the last computer has no successor and follows after the
        // loop.
        if (!current || *current != id)
        {
            if (current)
            {
                storage.SetComputerData(*current, list);
                // Keeps the pending lists bounded: with the threshold of 9999 the merge runs as
                // soon as 10,000 are pending.
                if (storage.GetPendingCount() > kMergeThreshold)
                    logger->info("Merge took: {}ms.", storage.Merge().totalMs);
            }
            list.clear();
            notSeen.erase(id);
            current = id;
        }
        // The row is skipped, but its computer already counts as seen. It is still handed over,
        // with an empty list if none of its rows is usable.
        if (uuid.len() == 0)
        {
            logger->error("Failed to add data to DGMemStorage. Uuid of dynamic group template is NULL.");
            if (version.is_null())
                logger->error("Failed to add data to DGMemStorage. Version of dynamic group is NULL.");
            continue;
        }
        if (version.is_null())
        {
            logger->error("Failed to add data to DGMemStorage. Version of dynamic group is NULL.");
            continue;
        }
        // A value shorter than 16 bytes is zero-filled: the buffer is reused
        // from row to row and would otherwise lend the previous row's bytes.
        TemplateKey entry{};
        std::copy_n(uuid.v, std::min(uuid.len(), 16), entry.uuid.begin());
        entry.version = version.v;
        list.push_back(entry);
    }
    if (current)
        storage.SetComputerData(*current, list);
    stream.close();
    // Tells the storage about requested computers that have no match. No threshold is checked
    // here, so these lists wait for a later merge.
    for (const std::int32_t id : notSeen)
        storage.SetComputerData(id, {});
}

void CDGLoader::LoadAllDevices(DGMemStorage& storage,
                               const std::shared_ptr<Brix::Database::Common::IConnectionPool>& connectionPool,
                               DatabaseType databaseType)
{
    const auto start = std::chrono::system_clock::now();
    ExecuteWithTransactionRetry(databaseType,
                                [&]
                                {
                                    CTransaction transaction(connectionPool, "CDGLoader::LoadAllDevices");
                                    // Runs inside the retried body, so an exception thrown by the
                                    // hook is handled as if the database had raised it.
                                    RunAttemptHook(transaction.GetConnection());
                                    LoadMatches(storage, BuildMatchQuery(databaseType, "", {}),
                                                transaction.GetConnection(), {});
                                });
    // Merges what the reading left below the threshold. It stands outside the retried body and so
    // runs once, after an attempt has succeeded.
    storage.Merge();
    storage.GetLogger()->info("Loading all devices took: {}ms.", MillisecondsSince(start));
}

void CDGLoader::LoadSomeDevices(
    DGMemStorage& storage, const std::vector<std::int32_t>& computerIds,
    const std::shared_ptr<Brix::Database::Common::IConnectionPool>& connectionPool, DatabaseType databaseType)
{
    const auto start = std::chrono::system_clock::now();
    ExecuteWithTransactionRetry(
        databaseType,
        [&]
        {
            CTransaction transaction(connectionPool, "CDGLoader::LoadSomeDevices");
            otl_connect& connection = transaction.GetConnection();
            RunAttemptHook(connection);
            std::string queryText;
            // 50 ids still go into the IN list, 51 go through the temporary table.
            if (computerIds.size() > kInListLimit)
            {
                CTemporaryTable table(connection, databaseType, "tbl_dgt_computers");
                // Create also replaces a table that an earlier load or attempt left in the same
                // pooled session, so no old ids take part in the join.
                table.Create("(SourceUuid_id INT)");
                std::vector<ComputerId> rows;
                rows.reserve(computerIds.size());
                for (const std::int32_t id : computerIds)
                    rows.push_back({id});
                CTemporaryTableBatch(connection, databaseType, kInsertBatchRows)
                    .InsertRows(rows, rows.size(),
                                "INSERT INTO " + table.GetName() + "(SourceUuid_id) VALUES", {"<int>"});
                queryText = BuildMatchQuery(databaseType, table.GetName(), computerIds);
            }
            else
            {
                queryText = BuildMatchQuery(databaseType, "", computerIds);
            }
            // The ids are passed on even when the temporary table does the filtering, since
            // LoadMatches needs them to find the computers without rows.
            LoadMatches(storage, queryText, connection, computerIds);
        });
    storage.GetLogger()->info("Loading devices with changed match took: {}ms.", MillisecondsSince(start));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
