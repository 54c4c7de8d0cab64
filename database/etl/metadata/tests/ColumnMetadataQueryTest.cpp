/*
 * Checks the catalogue query's exact text for both engines, then its results against a live MySQL
 * database. The database tests share a fixture that logs in to a scratch database; they create a
 * table with ExecuteOn through the connection string and read its columns through the fixture's
 * own connection.
 */
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/metadata/ColumnMetadataQuery.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/ScratchDatabase.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

using Brix::Testing::CScratchDatabase;
using Brix::Testing::ExecuteOn;

TEST(ColumnMetadataQueryTest, StatementTextPerEngine)
{
    EXPECT_EQ(ColumnMetadataStatement(DatabaseType::MSSQL),
              "SELECT COLUMN_NAME, DATA_TYPE,CHARACTER_MAXIMUM_LENGTH FROM INFORMATION_SCHEMA.COLUMNS WHERE "
              "TABLE_NAME=:table_name<char[256]>");
    // INFORMATION_SCHEMA on MySQL covers all databases of the server, so without the schema
    // condition a table of the same name elsewhere would add its columns.
    EXPECT_EQ(ColumnMetadataStatement(DatabaseType::MySQL),
              "SELECT COLUMN_NAME, DATA_TYPE,CHARACTER_MAXIMUM_LENGTH FROM INFORMATION_SCHEMA.COLUMNS WHERE "
              "TABLE_NAME=:table_name<char[256]> AND TABLE_SCHEMA=DATABASE()");
}

class ColumnMetadataQueryDatabaseTest : public testing::Test
{
protected:
    ColumnMetadataQueryDatabaseTest() : m_database("etlmeta")
    {
        m_db.rlogon(m_database.ConnectionString().c_str(), 0);
    }
    ~ColumnMetadataQueryDatabaseTest() override { m_db.logoff(); }

    // Declared before the connection, so that it is constructed before the login and destroyed
    // after the connection.
    CScratchDatabase m_database;
    otl_connect m_db;
};

TEST_F(ColumnMetadataQueryDatabaseTest, EveryStarSchemaTypeGivesItsCode)
{
    ExecuteOn(
        m_database.ConnectionString(),
        "CREATE TABLE fact_sample (Tiny TINYINT, Id INT, Big BIGINT, Code CHAR(12), Label VARCHAR(100), "
        "Hash BINARY(16), Payload MEDIUMBLOB, Occurred DATETIME, Ratio DOUBLE, Small SMALLINT, "
        "Medium MEDIUMINT, Raw VARBINARY(40), Flag BOOLEAN, Part FLOAT)");
    const auto metadata = QueryColumnMetadata(m_db, DatabaseType::MySQL, "fact_sample");
    // The code alone does not identify a type: tinyint, smallint and BOOLEAN, which MySQL stores
    // as tinyint, share 6, and mediumint shares 20 with bigint.
    const std::map<std::string, DatabaseColumnType> expected = {
        {"tiny", {"tinyint", 6}},        {"id", {"int", 4}},
        {"big", {"bigint", 20}},         {"code", {"char", 1}},
        {"label", {"varchar", 1}},       {"hash", {"binary", 23}},
        {"payload", {"mediumblob", 10}}, {"occurred", {"datetime", 8}},
        {"ratio", {"double", 2}},        {"small", {"smallint", 6}},
        {"medium", {"mediumint", 20}},   {"raw", {"varbinary", 23}},
        {"flag", {"tinyint", 6}},        {"part", {"float", 2}}};
    EXPECT_EQ(metadata.types, expected);
    // Columns without a character length, such as INT and DATETIME, have no entry rather than a
    // zero. MEDIUMBLOB reports 2^24 - 1 = 16777215.
    const std::map<std::string, std::int32_t> lengths = {
        {"code", 12}, {"label", 100}, {"hash", 16}, {"payload", 16777215}, {"raw", 40}};
    EXPECT_EQ(metadata.lengths, lengths);
}

TEST_F(ColumnMetadataQueryDatabaseTest, UnknownTypesFailAndMissingTablesAreEmpty)
{
    ExecuteOn(m_database.ConnectionString(), "CREATE TABLE with_text (Id INT, Note TEXT)");
    // One unreadable column fails the whole call, although Id is readable; the message keeps the
    // column's own case.
    EXPECT_THAT(
        [&] { QueryColumnMetadata(m_db, DatabaseType::MySQL, "with_text"); },
        testing::ThrowsMessage<std::runtime_error>("Unknown database type: text on column name Note"));
    // The quotes are part of the name: a bound value is compared as a whole and matches no table.
    const auto missing = QueryColumnMetadata(m_db, DatabaseType::MySQL, "no_such_table' OR '1'='1");
    EXPECT_TRUE(missing.types.empty());
    EXPECT_TRUE(missing.lengths.empty());
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
