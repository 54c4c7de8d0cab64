/*
 * Passes log rows from a reading thread to a taking thread under one mutex. Append, Finish and
 * Fail add rows or end the reading and wake the taker; Take empties the queue in one swap and
 * wakes the reader; Stop wakes a reader that waits for space. The flags and the byte count change
 * under the same mutex as the rows, so the wait conditions see them in step.
 */
#include "database/logmappers/LogRowStream.h"

#include <algorithm>
#include <iterator>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

LogRowStream::LogRowStream(std::int64_t capacity, std::size_t limit)
    : capacityBytes(capacity), rowLimit(limit)
{
}

bool LogRowStream::Append(std::vector<IUpgradeLogMapper::LogRow>& batch, std::int64_t bytes)
{
    {
        std::unique_lock lock(mutex);
        // The row count is tested before the batch is added, so the queue can pass the limit by
        // one batch: with a limit of 20000, a batch of 1000 still goes in at 20000 rows and makes
        // 21000. The bytes are tested with the batch included.
        const auto hasSpace = [&] {
            return stopped || rows.empty() ||
                   (queuedBytes + bytes <= capacityBytes && rows.size() <= rowLimit);
        };
        if (!hasSpace())
        {
            readerWaiting = true;
            stateChanged.notify_all();
            spaceAvailable.wait(lock, hasSpace);
        }
        if (stopped)
            return false;
        AppendLocked(batch, bytes);
        // A batch appended after Finish reopens the queue.
        finished = false;
    }
    dataAvailable.notify_one();
    return true;
}

void LogRowStream::Finish(std::vector<IUpgradeLogMapper::LogRow>& batch, std::int64_t bytes)
{
    {
        std::lock_guard lock(mutex);
        AppendLocked(batch, bytes);
        finished = true;
    }
    dataAvailable.notify_one();
    stateChanged.notify_all();
}

void LogRowStream::Fail(std::exception_ptr failure)
{
    {
        std::lock_guard lock(mutex);
        error = std::move(failure);
        finished = true;
    }
    dataAvailable.notify_one();
    stateChanged.notify_all();
}

void LogRowStream::AppendLocked(std::vector<IUpgradeLogMapper::LogRow>& batch, std::int64_t bytes)
{
    queuedBytes += bytes;
    rows.insert(rows.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    batch.clear();
    peakRows = std::max(peakRows, rows.size());
    peakBytes = std::max(peakBytes, queuedBytes);
}

bool LogRowStream::Take(std::vector<IUpgradeLogMapper::LogRow>& taken, std::int64_t* takenBytes)
{
    taken.clear();
    bool last = false;
    {
        std::unique_lock lock(mutex);
        dataAvailable.wait(lock, [&] { return !rows.empty() || finished; });
        // A failure outranks rows that are still queued: they stay behind and are not handed out.
        if (error)
            std::rethrow_exception(error);
        // Read under the same lock as the swap, so that the end mark belongs to exactly the rows
        // taken here.
        last = finished;
        taken.swap(rows);
        if (takenBytes)
            *takenBytes = queuedBytes;
        queuedBytes = 0;
        readerWaiting = false;
    }
    spaceAvailable.notify_one();
    return last;
}

void LogRowStream::Stop()
{
    {
        std::lock_guard lock(mutex);
        stopped = true;
    }
    spaceAvailable.notify_one();
}

bool LogRowStream::IsStopped() const
{
    std::lock_guard lock(mutex);
    return stopped;
}

bool LogRowStream::WaitUntilFullOrFinished(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex);
    return stateChanged.wait_for(lock, timeout, [&] { return readerWaiting || finished; });
}

std::size_t LogRowStream::GetPeakRows() const
{
    std::lock_guard lock(mutex);
    return peakRows;
}

std::int64_t LogRowStream::GetPeakBytes() const
{
    std::lock_guard lock(mutex);
    return peakBytes;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
