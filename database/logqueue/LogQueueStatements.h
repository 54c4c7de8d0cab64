#pragma once

#include <cstdint>
#include <string>

#include "database/dialect/DatabaseType.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// The statement texts of the log queue for one engine, over the decorated
/// name of tbl_log_queue. Only numbers of the mapper's own are formatted in;
/// every value from outside is bound.
struct CLogQueueStatements
{
    /// Throws "GetDecoratedTableName(): Unknown database type." for an
    /// unknown engine.
    explicit CLogQueueStatements(DatabaseType type);

    /// The newest row's cumulative_count.
    std::string NewestCumulativeCount() const;
    /// One row: the newest row's cumulative_count and the pair_value of the
    /// bound key in tbl_key_value_pairs, each NULL when there is none.
    std::string NewestCumulativeCountAndValue() const;
    /// The cumulative_count of the row at `offset`.
    std::string CumulativeCountAt(std::int64_t offset) const;
    /// Binds the serialised message, the write time, the new count and the topic.
    std::string InsertRow() const;
    /// Binds the completed offset and the topic; at most `batchSize` rows.
    std::string ReadBatch(std::int64_t batchSize) const;

    DatabaseType type;
    std::string table;
    std::string keyValueTable;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
