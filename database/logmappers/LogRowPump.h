#pragma once

#include <cstdint>
#include <memory>

#include "database/logmappers/LogRowStream.h"
#include "database/logmappers/interfaces/UpgradeLogMapper.h"

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// A batch is handed over as soon as its rows' stored size exceeds this or
/// it holds this many rows: a row takes several times its stored size in
/// memory, so that small rows must not gather by the hundred thousand.
constexpr std::int64_t kRowPumpBatchBytes = 5242880;
constexpr std::size_t kRowPumpBatchRows = 1000;
/// A batch is appended only while the queue holds at most this many rows.
constexpr std::size_t kRowPumpQueueRows = 20000;
constexpr std::int64_t kRowPumpQueueBytes = 419430400;
/// The rows that one execution of the read select returns at most.
constexpr std::int64_t kRowPumpPageRows = 10000;

/// Starts a thread that reads every row of the log type above `from`
/// through the schema's read select, in a transaction of its own, into the
/// queue, and returns the pump that takes the rows. The select is run page
/// by page: from the last key read, at most `pageRows` rows each, until a
/// page comes back short, so that the driver never holds more than a page.
/// A failure of the reading is thrown by the next pump call; when the last
/// copy of the pump goes before the end, the thread stops and gives its
/// connection back.
IUpgradeLogMapper::RowPump StartRowPump(const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                                        std::int32_t logType, std::int64_t from,
                                        const std::shared_ptr<IReadDataSchema>& readSchema,
                                        const std::shared_ptr<LogRowStream>& queue,
                                        std::int64_t pageRows = kRowPumpPageRows);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
