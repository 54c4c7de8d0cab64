/*
 * Compares the log queue's statement texts character by character for both engines, with no
 * database involved. The engines differ in two ways: MySQL limits rows with LIMIT at the end and
 * uses bare table names, while SQL Server uses TOP after SELECT and the dbo prefix.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "database/logqueue/LogQueueStatements.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{
namespace
{

TEST(LogQueueStatementsTest, TextsOfBothEngines)
{
    const CLogQueueStatements mysql(DatabaseType::MySQL);
    const CLogQueueStatements mssql(DatabaseType::MSSQL);
    EXPECT_EQ(mysql.NewestCumulativeCount(),
              "SELECT cumulative_count FROM tbl_log_queue ORDER BY queue_id DESC LIMIT 1;");
    EXPECT_EQ(mssql.NewestCumulativeCount(),
              "SELECT TOP 1 cumulative_count FROM dbo.tbl_log_queue ORDER BY queue_id DESC;");
    // Both values are scalar subqueries, so the statement yields one row even when the queue is
    // empty or the key is missing.
    EXPECT_EQ(mysql.NewestCumulativeCountAndValue(),
              "SELECT (SELECT cumulative_count FROM tbl_log_queue ORDER BY queue_id DESC LIMIT 1), (SELECT "
              "pair_value FROM tbl_key_value_pairs WHERE pair_key = :key<char[128]>);");
    EXPECT_EQ(mssql.NewestCumulativeCountAndValue(),
              "SELECT (SELECT TOP 1 cumulative_count FROM dbo.tbl_log_queue ORDER BY queue_id DESC), (SELECT "
              "pair_value FROM dbo.tbl_key_value_pairs WHERE pair_key = :key<char[128]>);");
    // The offset is formatted into the text as a number, so the sign has to survive.
    EXPECT_EQ(mysql.CumulativeCountAt(-12),
              "SELECT cumulative_count FROM tbl_log_queue WHERE queue_id = -12;");
    EXPECT_EQ(mssql.CumulativeCountAt(7),
              "SELECT cumulative_count FROM dbo.tbl_log_queue WHERE queue_id = 7;");
    EXPECT_EQ(mssql.InsertRow(),
              "INSERT INTO dbo.tbl_log_queue (log_blob, created_at, cumulative_count, topic) VALUES "
              "(:data<raw_long>, :created<timestamp>, :sum<bigint>, :topic<char[255]>);");
    // The comparison is strict: with a completed offset of 5, reading starts at the next higher id
    // of that topic.
    EXPECT_EQ(mysql.ReadBatch(250),
              "SELECT queue_id, log_blob FROM tbl_log_queue WHERE queue_id > :p1<bigint> AND topic = "
              ":topic<char[255]> ORDER BY queue_id LIMIT 250;");
    EXPECT_EQ(
        mssql.ReadBatch(1000),
        "SELECT TOP 1000 queue_id, log_blob FROM dbo.tbl_log_queue WHERE queue_id > :p1<bigint> AND topic = "
        ":topic<char[255]> ORDER BY queue_id;");
    // The value 2 is neither engine, and the error already comes from the constructor, before any
    // text is asked for.
    EXPECT_THAT(
        [] { CLogQueueStatements(static_cast<DatabaseType>(2)); },
        testing::ThrowsMessage<std::runtime_error>("GetDecoratedTableName(): Unknown database type."));
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
