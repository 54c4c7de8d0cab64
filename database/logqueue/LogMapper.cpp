/*
 * Stores log events in a database queue table, hands them out in batches and tracks how many are
 * still pending. Each row carries a running total of items, so the pending count is the newest
 * row's total minus the total at the completed offset, with no need to scan the rows. Writing
 * packs events into rows, reading returns rows after the completed offset without moving it, and
 * marking stores a new offset. These operations hold the recursive mutex and do their database
 * work inside a retried transaction, so the lambdas set their results afresh on each attempt. The
 * cached pending count is replaced only after the transaction succeeds.
 */
#include "database/logqueue/LogMapper.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/lexical_cast.hpp>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "DataDefinition/Logs/queuelogitem_proto.pb.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/logqueue/QueueRow.h"
#include "database/logs/Metadata.h"
#include "database/logs/SymbolContainer.h"
#include "database/mappers/KeyValuePairs.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

namespace
{

namespace Logs = Brix::Common::DataDefinition::Logs;
using Brix::Common::Database::LogEvent;
using Brix::Common::Database::QueuedLogRecords;

constexpr int kReadMaxLongSize = 32768;
// Limits for one read of the queue, in items and in blob bytes. They are tested after a whole row
// has been added, so a batch can exceed them by part of its last row.
constexpr std::int64_t kMaxBatchItems = 999999;
constexpr std::int64_t kMaxBatchBytes = 999999999;

// Returns the fallback when the variable is unset or can't be parsed. Numbers are clamped: "0"
// gives 1 and "5000" gives 1000. Since std::stoi stops at the first character that isn't a digit,
// "12abc" gives 12.
std::int64_t ParseBatchSize(std::int64_t fallback)
{
    const char* value = std::getenv("QUOR_LOG_QUEUE_BATCH_SIZE");
    if (value == nullptr)
        return fallback;
    const auto logger = Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
        Brix::Common::TraceLog::LoggerScope::Database);
    try
    {
        const std::int64_t size = std::clamp(std::stoi(value), 1, 1000);
        logger->warn("Environment variable QUOR_LOG_QUEUE_BATCH_SIZE set maximum batch size to {}", size);
        return size;
    }
    catch (const std::logic_error& error)
    {
        // std::logic_error covers both failures of std::stoi: invalid_argument for text without a
        // number and out_of_range for one that doesn't fit an int.
        logger->error("Failed to parse environment variable QUOR_LOG_QUEUE_BATCH_SIZE: {}", error.what());
        return fallback;
    }
}

// The events in stable order of log type. Every type is checked before
// anything is written, also that of a single event.
std::vector<const LogEvent*> OrderByLogType(const std::vector<LogEvent>& events)
{
    // The type is read once per event and kept beside the pointer, so the sort doesn't call
    // GetLogType again. The pointers refer to the caller's vector, which has to outlive the
    // result.
    std::vector<std::pair<std::int32_t, const LogEvent*>> keyed;
    keyed.reserve(events.size());
    for (const auto& event : events)
        keyed.emplace_back(event.first->GetLogType(), &event);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const LogEvent*> ordered;
    ordered.reserve(keyed.size());
    for (const auto& [logType, event] : keyed)
        ordered.push_back(event);
    return ordered;
}

// The stored completed offset; 0 when none is stored.
std::int64_t ParseCompletedOffset(const std::string& value)
{
    if (value.empty())
        return 0;
    // Only an optional sign and digits: no blanks, no trailing text.
    return boost::lexical_cast<std::int64_t>(value);
}

}  // namespace

CLogMapper::CLogMapper(std::shared_ptr<Brix::Database::Common::IConnectionPool> pool, DatabaseType type,
                       const std::shared_ptr<Brix::Common::Kernel::IPrometheusMetricsResource>& metrics)
    : m_pool(std::move(pool)), m_type(type), m_statements(type), m_metrics(metrics)
{
    // The member's default of 1000 is already in place here and serves as the fallback.
    m_batchSize = ParseBatchSize(m_batchSize);
}

std::int32_t CLogMapper::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::LogMapper);
}

// Packs the events, sorted by log type, into as few rows as consecutive filling allows and writes
// them in one transaction. With a newest total of 40 and 2500 small events, it writes rows of
// 1000, 1000 and 500 items with totals 1040, 2040 and 2540. If the completed offset's row has
// total 40, 2500 are pending.
void CLogMapper::WriteEvents(const boost::posix_time::ptime& time, const std::vector<LogEvent>& events)
{
    if (events.empty())
        return;
    const std::vector<const LogEvent*> ordered = OrderByLogType(events);

    std::lock_guard lock(m_mutex);
    // Cleared before the work starts, so that after an exception the next request for the pending
    // count goes to the database.
    m_cacheValid = false;
    std::int64_t pending = 0;
    ExecuteWithTransactionRetry(m_type,
                                [&]
                                {
                                    CTransaction transaction(m_pool, "CLogMapper::WriteEvents");
                                    // Read inside the lambda because a retry must start again from
                                    // the stored total, not from one raised by the failed attempt.
                                    auto [cumulative, offset] = ReadNewestCountAndOffset(transaction);
                                    CQueueRow row;
                                    std::size_t bytes = 0;
                                    for (const LogEvent* event : ordered)
                                    {
                                        // The item is measured before it joins the row, so the row
                                        // can still be written without it. AppendPrepared follows
                                        // a possible Clear, so Clear must leave the prepared item
                                        // intact.
                                        const std::size_t size = row.Prepare(*event->first, *event->second);
                                        bytes += size;
                                        const std::size_t held = row.Count();
                                        // Sizes 600000, 500000 and 100 show the rule: the second
                                        // would bring the row to 1100000, so the first is written
                                        // alone and bytes restarts at 500000; the third then joins
                                        // the second. With held at 0 nothing is written, which
                                        // lets a single oversized item have a row to itself.
                                        if ((bytes > kMaxRowBytes && held >= 1) || held >= kMaxItemsPerRow)
                                        {
                                            InsertQueueRow(transaction, time, row, cumulative);
                                            row.Clear();
                                            bytes = size;
                                        }
                                        row.AppendPrepared();
                                    }
                                    // The loop writes a row only when a further item doesn't fit,
                                    // so the last one is still waiting here.
                                    if (row.Count() > 0)
                                        InsertQueueRow(transaction, time, row, cumulative);
                                    // Writes never overlap on one mapper, so the row just
                                    // written is the newest: its count needs no read.
                                    pending = cumulative - GetCumulativeCountAt(transaction, offset);
                                    transaction.Commit();
                                });
    m_cachedPending = pending;
    m_cacheValid = true;
    // Recorded after the retry loop, so events are counted once however many attempts were needed.
    m_metrics.RecordReceived(static_cast<std::int32_t>(events.size()), pending);
}

// Returns the records grouped by log type, in queue order within a type. The completed offset
// isn't changed, so a second call starts at the same position until MarkPersistedLogs moves it.
// With no rows to read, lastPosition is the completed offset itself and itemCount is 0.
QueuedLogRecords CLogMapper::GetLogItemsFromQueue(std::int64_t& lastPosition, std::int64_t& itemCount,
                                                  bool& endOfQueue)
{
    std::lock_guard lock(m_mutex);
    QueuedLogRecords result;
    ExecuteWithTransactionRetry(
        m_type,
        [&]
        {
            CTransaction transaction(m_pool, "CLogMapper::GetLogItemsFromQueue");
            const std::string sql = m_statements.ReadBatch(m_batchSize);
            const std::int64_t offset = GetCompletedOffset(transaction);
            COtlNocommitLobStream stream(1, sql.c_str(), transaction.GetConnection(), true, kReadMaxLongSize);
            stream << static_cast<long long>(offset) << std::string(kTopic);
            // A failed attempt may have filled the result and the output arguments in part;
            // without this reset a retry would return records twice.
            result.clear();
            lastPosition = offset;
            itemCount = 0;
            endOfQueue = false;
            std::int64_t rows = 0;
            std::int64_t bytes = 0;
            while (!stream.eof())
            {
                long long queueId = 0;
                std::string blob;
                stream >> queueId >> blob;
                lastPosition = std::max<std::int64_t>(lastPosition, queueId);
                Logs::QueueLogItems items;
                // A row that can't be parsed fails the whole read. The exception leaves before the
                // commit, and the message names the row.
                if (!items.ParseFromString(blob))
                    throw std::runtime_error("CLogMapper::GetLogItemsFromQueue: the queue row " +
                                             std::to_string(queueId) + " does not hold valid log items");
                itemCount += items.logs_size();
                ++rows;
                bytes += static_cast<std::int64_t>(blob.size());
                for (const auto& item : items.logs())
                {
                    Brix::Common::Database::QueuedLogRecord record;
                    record.symbols = std::make_shared<Brix::Common::Logs::CSymbolContainer>(item.log_data());
                    record.metadata = std::make_shared<Brix::Common::Logs::CMetadata>(item.log_metadata());
                    const std::int32_t logType = record.metadata->GetLogType();
                    result[logType].push_back(std::move(record));
                }
                if (itemCount > kMaxBatchItems || bytes > kMaxBatchBytes)
                    break;
            }
            endOfQueue = rows < m_batchSize;
            stream.close();
            transaction.Commit();
        });
    return result;
}

void CLogMapper::MarkPersistedLogs(std::int64_t offset)
{
    std::lock_guard lock(m_mutex);
    // Has to run before the new offset is stored, as it supplies the starting value for the
    // persisted amount: 12 pending before and 4 after means 8 persisted. It locks m_mutex a second
    // time, which is why the mutex is recursive.
    const std::int64_t before = GetNumberOfPendingLogs();
    m_cacheValid = false;
    std::int64_t pending = 0;
    ExecuteWithTransactionRetry(m_type,
                                [&]
                                {
                                    CTransaction transaction(m_pool, "CLogMapper::MarkPersistedLogs");
                                    UpsertKeyValue(transaction.GetConnection(), m_type, kCompletedOffsetKey,
                                                   std::to_string(offset));
                                    // Counted in the same transaction, so it already uses the
                                    // offset just stored.
                                    pending = CountPendingLogs(transaction);
                                    transaction.Commit();
                                });
    m_cachedPending = pending;
    m_cacheValid = true;
    // Moving the offset back makes the difference negative: from 4 pending to 12 gives -8.
    m_metrics.RecordPersisted(static_cast<std::int32_t>(before - pending), pending);
}

// Answers from the cache while it is valid. The cache follows this mapper's own writes and marks,
// so rows added to the table by other means don't show until it is recounted.
std::int64_t CLogMapper::GetNumberOfPendingLogs()
{
    std::lock_guard lock(m_mutex);
    if (m_cacheValid)
        return m_cachedPending;
    std::int64_t pending = 0;
    ExecuteWithTransactionRetry(m_type,
                                [&]
                                {
                                    CTransaction transaction(m_pool, "CLogMapper::GetNumberOfPendingLogs");
                                    pending = CountPendingLogs(transaction);
                                    transaction.Commit();
                                });
    m_cachedPending = pending;
    m_cacheValid = true;
    return pending;
}

// For statements without bind variables, as nothing is written to the stream before reading.
std::optional<std::int64_t> CLogMapper::ReadCount(CTransaction& transaction, const std::string& sql)
{
    COtlNocommitLobStream stream(1, sql.c_str(), transaction.GetConnection(), true, kReadMaxLongSize);
    if (stream.eof())
        return std::nullopt;
    long long count = 0;
    stream >> count;
    return count;
}

std::int64_t CLogMapper::GetNewestCumulativeCount(CTransaction& transaction)
{
    return ReadCount(transaction, m_statements.NewestCumulativeCount()).value_or(0);
}

std::int64_t CLogMapper::GetCompletedOffset(CTransaction& transaction)
{
    return ParseCompletedOffset(ReadKeyValue(transaction.GetConnection(), m_type, kCompletedOffsetKey));
}

// The statement returns one row even when the table is empty, so there is no eof check; an empty
// table shows as NULL in the first column. The values must be read in the order of the select
// list, and is_null has to be asked before the next read because it refers to the last value.
std::pair<std::int64_t, std::int64_t> CLogMapper::ReadNewestCountAndOffset(CTransaction& transaction)
{
    const std::string sql = m_statements.NewestCumulativeCountAndValue();
    COtlNocommitLobStream stream(1, sql.c_str(), transaction.GetConnection(), true, kReadMaxLongSize);
    stream << std::string(kCompletedOffsetKey);
    long long newest = 0;
    std::string offset;
    stream >> newest;
    if (stream.is_null())
        newest = 0;
    stream >> offset;
    return {newest, ParseCompletedOffset(offset)};
}

// Returns the running total up to and including the row at the offset, which is the number of
// items already completed.
std::int64_t CLogMapper::GetCumulativeCountAt(CTransaction& transaction, std::int64_t offset)
{
    // Queue ids count from 1: before the first mark no row is completed.
    if (offset < 1)
        return 0;
    // The pair is used only for the same offset; after a mark with another offset the lookup
    // misses and the next committed read replaces it.
    if (m_countAtOffset && m_countAtOffset->first == offset)
        return m_countAtOffset->second;
    const auto count = ReadCount(transaction, m_statements.CumulativeCountAt(offset));
    // A stored row never changes, so its count is read once per offset, and
    // kept once the transaction that saw the row has committed (the row may
    // be its own). An offset without a row counts as 0 and is read again: a
    // later row may take that id.
    if (!count)
        return 0;
    transaction.AddCommitHandler([this, offset, value = *count] { m_countAtOffset.emplace(offset, value); });
    return *count;
}

// For rows of 5, 3 and 4 items the totals are 5, 8 and 12. With the second row completed, 12 - 8
// leaves 4 pending.
std::int64_t CLogMapper::CountPendingLogs(CTransaction& transaction)
{
    const std::int64_t newest = GetNewestCumulativeCount(transaction);
    return newest - GetCumulativeCountAt(transaction, GetCompletedOffset(transaction));
}

void CLogMapper::InsertQueueRow(CTransaction& transaction, const boost::posix_time::ptime& time,
                                const CQueueRow& row, std::int64_t& cumulative)
{
    // Raised before the insert, so the stored total includes the row's own items. The reference
    // carries it on to the caller's next row.
    cumulative += static_cast<std::int64_t>(row.Count());
    InsertBlobRow(transaction, time, row.Bytes(), cumulative, kTopic);
}

void CLogMapper::InsertBlobRow(CTransaction& transaction, const boost::posix_time::ptime& time,
                               const std::string& blob, std::int64_t cumulative, const std::string& topic)
{
    const std::string sql = m_statements.InsertRow();
    // A message beyond INT_MAX bytes is refused by the stream's write.
    const int maxLongSize = static_cast<int>(std::clamp<std::size_t>(blob.size(), 1, INT_MAX));
    COtlNocommitLobStream stream(1, sql.c_str(), transaction.GetConnection(), false, maxLongSize);
    // The values must follow the order of the placeholders in InsertRow.
    stream << blob << time << static_cast<long long>(cumulative) << topic;
    stream.flush();
}

// Stores each blob as its own row under the given topic, all in one transaction.
void CLogMapper::WriteIngressRecords(const boost::posix_time::ptime& time, const std::string& topic,
                                     const std::vector<std::string>& blobs)
{
    if (blobs.empty())
        return;
    std::lock_guard lock(m_mutex);
    ExecuteWithTransactionRetry(m_type,
                                [&]
                                {
                                    CTransaction transaction(m_pool, "CLogMapper::WriteIngressRecords");
                                    // The newest total is repeated unchanged in each row: after a
                                    // total of 120, two blobs are both stored with 120. The
                                    // pending count therefore stays the same, the cache can remain
                                    // valid, and the next WriteEvents continues from 120 even
                                    // though these rows are now the newest.
                                    const std::int64_t cumulative = GetNewestCumulativeCount(transaction);
                                    for (const auto& blob : blobs)
                                        InsertBlobRow(transaction, time, blob, cumulative, topic);
                                    transaction.Commit();
                                });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
