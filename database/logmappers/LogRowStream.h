#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

#include "database/logmappers/interfaces/UpgradeLogMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// The bounded queue between a thread that reads log rows and the one that
/// takes them, shared by both. The reader hands rows over in batches and
/// waits while the queue is full; the taker takes all queued rows at once
/// and waits while it is empty. A failure of the reader is kept and thrown
/// to the taker, and a taker that gives up stops the reader, so that neither
/// side waits without end.
class LogRowStream
{
public:
    LogRowStream(std::int64_t capacityBytes, std::size_t rowLimit);

    /// Waits for space (or for an empty queue, which takes a batch of any
    /// size) and appends the batch, leaving it empty. False when the taker
    /// has stopped the reading: nothing was appended.
    bool Append(std::vector<IUpgradeLogMapper::LogRow>& batch, std::int64_t bytes);
    /// Appends the last batch without waiting and marks the queue finished.
    void Finish(std::vector<IUpgradeLogMapper::LogRow>& batch, std::int64_t bytes);
    /// Keeps the reader's failure for the taker and marks the queue finished.
    void Fail(std::exception_ptr error);
    /// Replaces the rows with all queued rows; true once the last rows are
    /// taken. Throws the reader's failure, on this and every later call.
    /// `takenBytes`, when given, receives the bytes appended with the rows.
    bool Take(std::vector<IUpgradeLogMapper::LogRow>& rows, std::int64_t* takenBytes = nullptr);
    /// The taker gives up: the reader's wait ends and Append answers false.
    void Stop();
    bool IsStopped() const;

    /// Waits until the reader waits for space or the queue is finished;
    /// false when `timeout` passed first. For tests and diagnostics that
    /// follow the queue's state.
    bool WaitUntilFullOrFinished(std::chrono::milliseconds timeout) const;

    /// The most rows and bytes the queue has held at once.
    std::size_t GetPeakRows() const;
    std::int64_t GetPeakBytes() const;

private:
    void AppendLocked(std::vector<IUpgradeLogMapper::LogRow>& batch, std::int64_t bytes);

    mutable std::mutex mutex;
    std::condition_variable spaceAvailable;
    std::condition_variable dataAvailable;
    std::vector<IUpgradeLogMapper::LogRow> rows;
    const std::int64_t capacityBytes;
    const std::size_t rowLimit;
    std::int64_t queuedBytes = 0;
    bool finished = false;
    bool stopped = false;
    bool readerWaiting = false;
    mutable std::condition_variable stateChanged;
    std::exception_ptr error;
    std::size_t peakRows = 0;
    std::int64_t peakBytes = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
