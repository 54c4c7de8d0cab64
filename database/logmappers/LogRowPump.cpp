#include "database/logmappers/LogRowPump.h"

#include <stdexcept>
#include <string>
#include <thread>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/logmappers/SelectObjectSerializable.h"
#include "database/transactions/Transaction.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

namespace
{

// Held by every copy of the pump; the last one to go stops the reader.
struct CPumpHandle
{
    explicit CPumpHandle(std::shared_ptr<LogRowStream> stream) : queue(std::move(stream)) {}
    ~CPumpHandle() { queue->Stop(); }
    CPumpHandle(const CPumpHandle&) = delete;
    CPumpHandle& operator=(const CPumpHandle&) = delete;

    std::shared_ptr<LogRowStream> queue;
};

// Reads one page of at most `pageRows` rows above `from` into the batch,
// handing the batch to the queue whenever it has grown past its limits; the
// count of the page's rows goes to `read`. False once the queue is stopped.
bool ReadPage(CTransaction& transaction, std::int32_t logType, std::int64_t from, std::int64_t pageRows,
              IReadDataSchema& readSchema, LogRowStream& queue, std::vector<LogRow>& batch,
              std::int64_t& batchBytes, std::int64_t& read)
{
    // Streamed, so that a driver that can stream holds less than the page:
    // nothing else runs on this connection while the rows are read, and the
    // queue's taker works on connections of its own.
    auto [select, stream] = readSchema.GetReadSelectObject(transaction, logType, from, pageRows, batch,
                                                           otl_result_mode::streamed);
    read = 0;
    while (!stream->eof())
    {
        if (batchBytes > kRowPumpBatchBytes || batch.size() >= kRowPumpBatchRows)
        {
            if (!queue.Append(batch, batchBytes))
                return false;
            batchBytes = 0;
        }
        else if (queue.IsStopped())
            return false;
        select->ReadRow(*stream);
        ++read;
        batchBytes += static_cast<std::int64_t>(batch.back().symbols->GetBinarySize());
    }
    return true;
}

void ReadRows(const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool, std::int32_t logType,
              std::int64_t from, std::int64_t pageRows, IReadDataSchema& readSchema, LogRowStream& queue)
{
    CTransaction transaction(pool, "CUpgradeLogMapper::ReadAllData");
    std::vector<LogRow> batch;
    std::int64_t batchBytes = 0;
    for (std::int64_t read = pageRows; read == pageRows;)
    {
        if (!ReadPage(transaction, logType, from, pageRows, readSchema, queue, batch, batchBytes, read))
            return;
        if (read == 0)
            break;
        // The rows come in key order, so the next page starts after the last
        // key read; a key that does not grow would read the page forever.
        const std::int64_t last = batch.back().primaryKey;
        if (last <= from)
            throw std::runtime_error("CUpgradeLogMapper::ReadAllData: the read select of log type " +
                                     std::to_string(logType) + " returned key " + std::to_string(last) +
                                     " after " + std::to_string(from));
        from = last;
    }
    queue.Finish(batch, batchBytes);
}

}  // namespace

IUpgradeLogMapper::RowPump StartRowPump(const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                                        std::int32_t logType, std::int64_t from,
                                        const std::shared_ptr<IReadDataSchema>& readSchema,
                                        const std::shared_ptr<LogRowStream>& queue, std::int64_t pageRows)
{
    if (pageRows < 1)
        throw std::invalid_argument("a row pump's page holds at least one row");
    std::thread(
        [pool, logType, from, pageRows, readSchema, queue]
        {
            try
            {
                ReadRows(pool, logType, from, pageRows, *readSchema, *queue);
            }
            catch (...)
            {
                // Reaches the taker as the failure of the whole read.
                queue->Fail(std::current_exception());
            }
        })
        .detach();
    auto handle = std::make_shared<CPumpHandle>(queue);
    return [handle](std::vector<LogRow>& rows) { return handle->queue->Take(rows); };
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
