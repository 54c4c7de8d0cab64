#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/mappers/types/Mapper.h"

namespace boost::posix_time
{
class ptime;
}

namespace Brix::Common::Logs
{
class IMetadata;
class ISymbolContainer;
}  // namespace Brix::Common::Logs

namespace Brix::Common::Database
{

/// One log record handed out by the intake queue. The queue fills only the
/// two objects; the other fields belong to the consumer.
struct QueuedLogRecord
{
    std::int32_t number = 0;
    std::shared_ptr<Brix::Common::Logs::ISymbolContainer> symbols;
    std::shared_ptr<Brix::Common::Logs::IMetadata> metadata;
    std::int16_t secondNumber = 0;
    std::uint8_t flag = 0;
    std::string text;
};

/// A log event as the writers hand it over.
using LogEvent = std::pair<std::shared_ptr<Brix::Common::Logs::IMetadata>,
                           std::shared_ptr<Brix::Common::Logs::ISymbolContainer>>;

/// Queued records by log type number, each list in queue order.
using QueuedLogRecords = std::map<std::int32_t, std::vector<QueuedLogRecord>>;

/// The log intake queue (MapperType::LogMapper): writers append logs, one
/// consumer reads them in queue order and acknowledges them by a completed
/// offset. Every operation runs in its own transaction and any thread may
/// call; the operations never overlap on one mapper. Database errors reach
/// the caller as the server's database exceptions.
class IEventLogWriterMapper
{
public:
    virtual ~IEventLogWriterMapper() = default;

    /// Stores all `events` or none, stamped with `time` (whole seconds).
    /// Throws "Unknown log type in metadata" before anything is written when
    /// an event's log type is unknown.
    virtual void WriteEvents(const boost::posix_time::ptime& time, const std::vector<LogEvent>& events) = 0;
    /// The next batch after the completed offset. `lastPosition` is the
    /// highest queue position read (the offset when nothing was read),
    /// `itemCount` the number of records, `endOfQueue` whether fewer rows
    /// than the batch size were read. Reading changes nothing: the same rows
    /// come again until the offset moves past them.
    virtual QueuedLogRecords GetLogItemsFromQueue(std::int64_t& lastPosition, std::int64_t& itemCount,
                                                  bool& endOfQueue) = 0;
    /// Stores each blob as one queue row of `topic` in one transaction, all or
    /// none, stamped with `time`. Such rows carry no pending logs: their
    /// cumulative count repeats the newest one, and the batch read of the log
    /// topic never returns them.
    virtual void WriteIngressRecords(const boost::posix_time::ptime& time, const std::string& topic,
                                     const std::vector<std::string>& blobs) = 0;
    /// Stores `offset` as the completed offset, unchanged.
    virtual void MarkPersistedLogs(std::int64_t offset) = 0;
    /// The logs written and not yet acknowledged; from memory between
    /// writes and marks.
    virtual std::int64_t GetNumberOfPendingLogs() = 0;
};

}  // namespace Brix::Common::Database
