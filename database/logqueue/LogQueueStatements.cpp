/*
 * Builds the SQL text for the queue table, with TOP for SQL Server and LIMIT for the other
 * databases. It runs nothing itself: the log mapper opens a stream on the text and binds values to
 * the typed placeholders in the order they appear.
 */
#include "database/logqueue/LogQueueStatements.h"

#include "database/dialect/SqlHelpers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

// Inside the initialisers, type means the parameter, so the table names don't depend on the member
// being set first.
CLogQueueStatements::CLogQueueStatements(DatabaseType type)
    : type(type),
      table(GetDecoratedTableName(type, "tbl_log_queue")),
      keyValueTable(GetDecoratedTableName(type, "tbl_key_value_pairs"))
{
}

std::string CLogQueueStatements::NewestCumulativeCount() const
{
    return type == DatabaseType::MSSQL
               ? "SELECT TOP 1 cumulative_count FROM " + table + " ORDER BY queue_id DESC;"
               : "SELECT cumulative_count FROM " + table + " ORDER BY queue_id DESC LIMIT 1;";
}

std::string CLogQueueStatements::NewestCumulativeCountAndValue() const
{
    // Has no closing semicolon because it is nested as a subquery below.
    const std::string newest =
        type == DatabaseType::MSSQL
            ? "SELECT TOP 1 cumulative_count FROM " + table + " ORDER BY queue_id DESC"
            : "SELECT cumulative_count FROM " + table + " ORDER BY queue_id DESC LIMIT 1";
    // Two scalar subqueries without an outer FROM give exactly one row, with NULL where a subquery
    // finds nothing. One round trip thus fetches both values.
    return "SELECT (" + newest + "), (SELECT pair_value FROM " + keyValueTable +
           " WHERE pair_key = :key<char[128]>);";
}

std::string CLogQueueStatements::CumulativeCountAt(std::int64_t offset) const
{
    // The offset is an integer, so it can be written into the text directly, and the statement
    // needs no bind values.
    return "SELECT cumulative_count FROM " + table + " WHERE queue_id = " + std::to_string(offset) + ";";
}

std::string CLogQueueStatements::InsertRow() const
{
    // queue_id isn't in the column list, so the database assigns it.
    return "INSERT INTO " + table +
           " (log_blob, created_at, cumulative_count, topic) VALUES (:data<raw_long>, :created<timestamp>, "
           ":sum<bigint>, :topic<char[255]>);";
}

std::string CLogQueueStatements::ReadBatch(std::int64_t batchSize) const
{
    // Rows of other topics share the table; only the log topic is read.
    const std::string filter =
        " WHERE queue_id > :p1<bigint> AND topic = :topic<char[255]> ORDER BY queue_id";
    return type == DatabaseType::MSSQL ? "SELECT TOP " + std::to_string(batchSize) +
                                             " queue_id, log_blob FROM " + table + filter + ";"
                                       : "SELECT queue_id, log_blob FROM " + table + filter + " LIMIT " +
                                             std::to_string(batchSize) + ";";
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
