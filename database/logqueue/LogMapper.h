#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "database/dialect/DatabaseType.h"
#include "database/logqueue/LogQueueMetrics.h"
#include "database/logqueue/LogQueueStatements.h"
#include "database/mappers/interfaces/EventLogWriterMapper.h"
#include "database/mappers/types/Mapper.h"

class otl_connect;

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl
{
class CTransaction;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

class CQueueRow;

/// The log intake queue over tbl_log_queue (see IEventLogWriterMapper). A
/// row holds one serialised QueueLogItems message: at most 1000 items and,
/// beyond a single item, at most 1,000,000 serialised bytes. The completed
/// offset lives under "log_queue_completed_offset" in tbl_key_value_pairs.
/// Holds the pool itself: every operation opens its own transaction through
/// the retry rule and runs under the mapper's recursive lock.
class CLogMapper : public Brix::Common::Database::IEventLogWriterMapper,
                   public Brix::Common::Database::IMapper
{
public:
    /// Reads QUOR_LOG_QUEUE_BATCH_SIZE once (clamped to 1..1000; a value
    /// without a leading number is logged and ignored). Throws
    /// "GetDecoratedTableName(): Unknown database type." for an unknown type
    /// and the registry's error when the metric families conflict.
    CLogMapper(std::shared_ptr<Brix::Database::Common::IConnectionPool> pool, DatabaseType type,
               const std::shared_ptr<Brix::Common::Kernel::IPrometheusMetricsResource>& metrics);

    void WriteEvents(const boost::posix_time::ptime& time,
                     const std::vector<Brix::Common::Database::LogEvent>& events) override;
    void WriteIngressRecords(const boost::posix_time::ptime& time, const std::string& topic,
                             const std::vector<std::string>& blobs) override;
    Brix::Common::Database::QueuedLogRecords GetLogItemsFromQueue(std::int64_t& lastPosition,
                                                                  std::int64_t& itemCount,
                                                                  bool& endOfQueue) override;
    void MarkPersistedLogs(std::int64_t offset) override;
    std::int64_t GetNumberOfPendingLogs() override;
    std::int32_t GetMapperType() override;

    std::int64_t GetBatchSize() const { return m_batchSize; }

    static constexpr const char* kCompletedOffsetKey = "log_queue_completed_offset";
    static constexpr const char* kTopic = "ivrel_logs";
    static constexpr std::size_t kMaxItemsPerRow = 1000;
    static constexpr std::size_t kMaxRowBytes = 1000000;

private:
    std::int64_t GetNewestCumulativeCount(CTransaction& transaction);
    std::int64_t GetCompletedOffset(CTransaction& transaction);
    /// The newest row's cumulative count and the completed offset, read together.
    std::pair<std::int64_t, std::int64_t> ReadNewestCountAndOffset(CTransaction& transaction);
    /// The cumulative count of the row at the completed `offset`; 0 without one.
    std::int64_t GetCumulativeCountAt(CTransaction& transaction, std::int64_t offset);
    std::int64_t CountPendingLogs(CTransaction& transaction);
    void InsertQueueRow(CTransaction& transaction, const boost::posix_time::ptime& time, const CQueueRow& row,
                        std::int64_t& cumulative);
    void InsertBlobRow(CTransaction& transaction, const boost::posix_time::ptime& time,
                       const std::string& blob, std::int64_t cumulative, const std::string& topic);
    /// The first column of the first row; none without a row.
    std::optional<std::int64_t> ReadCount(CTransaction& transaction, const std::string& sql);

    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    DatabaseType m_type;
    std::recursive_mutex m_mutex;
    CLogQueueStatements m_statements;
    CLogQueueMetrics m_metrics;
    std::int64_t m_batchSize = 1000;
    std::int64_t m_cachedPending = 0;
    bool m_cacheValid = false;
    /// The completed offset last read with the cumulative count of its row.
    std::optional<std::pair<std::int64_t, std::int64_t>> m_countAtOffset;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
