/*
 * Reads the stored blocks of one log type on a background thread and hands their rows to the
 * caller through a bounded queue. StartBackupReading creates the queue and the thread; ReadBlocks
 * runs one query per page, unpacks each block into a batch and appends full batches to the queue.
 * The returned reader takes rows from the queue on the caller's thread. The end of the data, a
 * stop and a failure all pass through that queue as well.
 */
#include "database/logmappers/LogBackupReader.h"

#include <algorithm>
#include <thread>

#include "database/cleanup/ConditionFromText.h"
#include "database/logmappers/LogBackupBlock.h"
#include "database/logmappers/LogRowStream.h"
#include "database/queryobjects/StreamBinder.h"
#include "database/transactions/Transaction.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

namespace
{

constexpr int kMaxLargeValueBytes = 32768;

// The row of the block query: nothing is kept, the block goes straight to
// the unpacking.
struct EmptyStruct
{
    std::int32_t placeholder = 0;
};

// Held by every copy of the reader; the last one to go stops the reading
// and waits for its thread.
struct CReadingHandle
{
    explicit CReadingHandle(std::shared_ptr<LogRowStream> queue) : stream(std::move(queue)) {}
    ~CReadingHandle()
    {
        // Stopping comes before joining: the thread checks for the stop between blocks and when it
        // appends, so the join waits for the current step and not for the whole log type.
        stream->Stop();
        if (thread.joinable())
            thread.join();
    }
    CReadingHandle(const CReadingHandle&) = delete;
    CReadingHandle& operator=(const CReadingHandle&) = delete;

    std::shared_ptr<LogRowStream> stream;
    std::thread thread;
};

void ReadBlocks(const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                DatabaseType databaseType, const std::string& table, std::int32_t logType,
                std::int64_t offset, std::int64_t limit, LogRowStream& queue)
{
    CTransaction transaction(pool, "CLogBackuper::ReadOldLogs");
    std::vector<IUpgradeLogMapper::LogRow> batch;
    std::int64_t batchBytes = 0;
    bool stopped = false;
    const BackupRowSink sink = [&](IUpgradeLogMapper::LogRow&& row, std::size_t symbolBytes)
    {
        batch.push_back(std::move(row));
        batchBytes += static_cast<std::int64_t>(symbolBytes);
        // Both limits are tested after the row is added, so a batch overshoots by one row at most:
        // with 1000 rows allowed, the 1001st sends it. Only the byte count is reset here, which
        // relies on Append leaving the batch empty.
        if (batchBytes > kBackupBatchBytes || batch.size() > kBackupBatchRows)
        {
            if (!queue.Append(batch, batchBytes))
                return false;
            batchBytes = 0;
        }
        return true;
    };

    BackupBlockQuery<EmptyStruct> query;
    EmptyStruct placeholder;
    query.SetRowCreator([&placeholder] { return &placeholder; });
    std::string unpacked;
    // A false from the sink means that the queue was stopped; it comes back through
    // UnpackBackupBlock as stopped, which the row loop tests after every ReadRow.
    query.AddSelectToFunc<std::string>("A.logData", [&](EmptyStruct*, const std::string& stored)
                                       { stopped = !UnpackBackupBlock(stored, sink, unpacked); });
    // Moves the by-value offset on to each id read, so that the next page's query starts above the
    // last block.
    query.AddSelectToFunc<long long>("A.id", [&](EmptyStruct*, long long id) { offset = id; });
    // Page by page from the last id read, so that the driver holds no more
    // than a page of blocks however many the log type has.
    for (std::int64_t remaining = limit; remaining > 0;)
    {
        const std::int64_t pageBlocks = std::min(kBackupPageBlocks, remaining);
        SetUpBackupBlockQuery(query, table, pageBlocks);
        // Streamed: the blocks only go to the queue, nothing else runs on
        // this connection while they are read.
        const auto blocks = OpenBackupBlockQuery(transaction, query.GetSql(databaseType), logType, offset,
                                                 otl_result_mode::streamed);
        std::int64_t read = 0;
        for (; !blocks->eof(); ++read)
        {
            if (queue.IsStopped())
                return;
            query.ReadRow(*blocks);
            if (stopped)
                return;
        }
        // A short page means that no block is left. With limit 5, pages of one block and three
        // blocks stored, the pages read 1, 1, 1 and 0, and the fourth ends the loop.
        if (read < pageBlocks)
            break;
        remaining -= read;
    }
    queue.Finish(batch, batchBytes);
}

}  // namespace

QueryObjects::ConditionPtr MakeBackupBlockCondition()
{
    auto condition = Cleanup::MakeConditionFromText("logType=:logType<int>");
    Cleanup::AppendAndCondition(condition, "id>:offset<bigint>");
    return condition;
}

std::unique_ptr<COtlNocommitLobStream> OpenBackupBlockQuery(CTransaction& transaction, const std::string& sql,
                                                            std::int32_t logType, std::int64_t offset,
                                                            otl_result_mode mode)
{
    auto stream = std::make_unique<COtlNocommitLobStream>(1, sql.c_str(), transaction.GetConnection(), true,
                                                          kMaxLargeValueBytes, mode);
    QueryObjects::CStreamBinder<COtlNocommitLobStream> binder(sql);
    // The binder gets the addresses of the parameters, so Serialize has to write them before this
    // function returns.
    binder.Bind(":logType", &logType).Bind(":offset", &offset);
    binder.Serialize(*stream);
    return stream;
}

Brix::Common::Database::BackupReader StartBackupReading(
    const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool, DatabaseType databaseType,
    const std::string& table, std::int32_t logType, std::int64_t offset, std::int64_t limit)
{
    auto queue = std::make_shared<LogRowStream>(kBackupQueueBytes, kBackupQueueRows);
    auto handle = std::make_shared<CReadingHandle>(queue);
    // The thread captures the queue and not the handle: holding the handle would keep it alive
    // while the thread runs, and dropping the reader's last copy could no longer stop the reading.
    handle->thread = std::thread(
        [pool, databaseType, table, logType, offset, limit, queue]
        {
            try
            {
                ReadBlocks(pool, databaseType, table, logType, offset, limit, *queue);
            }
            catch (...)
            {
                // Reaches the reader as the failure of the whole reading.
                queue->Fail(std::current_exception());
            }
        });
    return [handle](std::vector<Brix::Common::Database::CBackedUpRow>& out)
    {
        // Cleared before Take, which may throw the reading's failure, so that the caller is not
        // left with rows of an earlier batch.
        out.clear();
        std::vector<IUpgradeLogMapper::LogRow> rows;
        std::int64_t bytes = 0;
        const bool done = handle->stream->Take(rows, &bytes);
        out.reserve(rows.size());
        for (auto& row : rows)
            out.push_back({std::move(row.symbols), row.sequenceNo, row.keyframeNo});
        return Brix::Common::Database::CBackupBatch{static_cast<std::uint64_t>(bytes), done};
    };
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
