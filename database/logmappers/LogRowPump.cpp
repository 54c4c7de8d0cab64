#include "database/logmappers/LogRowPump.h"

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

void ReadRows(const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool, std::int32_t logType,
              std::int64_t from, const std::shared_ptr<IReadDataSchema>& readSchema, LogRowStream& queue)
{
    CTransaction transaction(pool, "CUpgradeLogMapper::ReadAllData");
    std::vector<LogRow> batch;
    // Streamed, so that memory stays bounded however many rows the log type
    // has: nothing else runs on this connection while the rows are read, and
    // the queue's taker works on connections of its own.
    auto [select, stream] = readSchema->GetReadSelectObject(transaction, logType, from, kRowPumpUpperKey,
                                                            batch, otl_result_mode::streamed);
    std::int64_t batchBytes = 0;
    while (!stream->eof())
    {
        if (batchBytes > kRowPumpBatchBytes)
        {
            if (!queue.Append(batch, batchBytes))
                return;
            batchBytes = 0;
        }
        else if (queue.IsStopped())
            return;
        select->ReadRow(*stream);
        batchBytes += static_cast<std::int64_t>(batch.back().symbols->GetBinarySize());
    }
    queue.Finish(batch, batchBytes);
}

}  // namespace

IUpgradeLogMapper::RowPump StartRowPump(const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                                        std::int32_t logType, std::int64_t from,
                                        const std::shared_ptr<IReadDataSchema>& readSchema,
                                        const std::shared_ptr<LogRowStream>& queue)
{
    std::thread(
        [pool, logType, from, readSchema, queue]
        {
            try
            {
                ReadRows(pool, logType, from, readSchema, *queue);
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
