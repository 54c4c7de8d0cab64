#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/DatabaseType.h"
#include "database/queryobjects/SelectStatement.h"
#include "database/starschema/interfaces/StarSchema.h"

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

/// The reading queue holds about this much symbol data, or kBackupQueueRows rows.
constexpr std::int64_t kBackupQueueBytes = 15728640;
constexpr std::size_t kBackupQueueRows = 20000;
/// A batch is handed to the queue once it holds more symbol data or rows.
constexpr std::int64_t kBackupBatchBytes = 5242880;
constexpr std::size_t kBackupBatchRows = 1000;
/// The blocks that one execution of the block query reads at most: a block
/// holds up to the largest block size, so that each is a page of its own.
constexpr std::int64_t kBackupPageBlocks = 1;

/// The query over the blocks of one log type in the backup table: ids above
/// ":offset", ascending, at most `limit` of them.
template <class Row>
using BackupBlockQuery = QueryObjects::CSelectStatement<COtlNocommitLobStream, Row>;

/// Sets the table (alias "A"), condition, order and limit of a block query;
/// the caller adds its columns.
template <class Row>
void SetUpBackupBlockQuery(BackupBlockQuery<Row>& query, const std::string& table, std::int64_t limit);

/// Opens the query's text on the transaction's connection with ":logType"
/// and ":offset" written, its result as `mode` says.
std::unique_ptr<COtlNocommitLobStream> OpenBackupBlockQuery(CTransaction& transaction, const std::string& sql,
                                                            std::int32_t logType, std::int64_t offset,
                                                            otl_result_mode mode = otl_result_mode::cached);

/// The condition of the block query.
QueryObjects::ConditionPtr MakeBackupBlockCondition();

template <class Row>
void SetUpBackupBlockQuery(BackupBlockQuery<Row>& query, const std::string& table, std::int64_t limit)
{
    query.SetTable(table, "A");
    query.SetCondition(MakeBackupBlockCondition());
    query.SetOrder({"A.id"});
    query.SetLimit(std::to_string(limit));
}

/// Starts a thread that reads the log type's blocks above `offset` (at most
/// `limit`) in a transaction of its own and unpacks them into a bounded
/// queue, and returns the reader that takes the rows. A failure of the
/// reading (database, decompression, symbol data) is thrown by the reader,
/// on that and every later call. When the reader's last copy is destroyed
/// the reading stops, gives its connection back and its thread is joined.
Brix::Common::Database::BackupReader StartBackupReading(
    const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool, DatabaseType databaseType,
    const std::string& table, std::int32_t logType, std::int64_t offset, std::int64_t limit);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
