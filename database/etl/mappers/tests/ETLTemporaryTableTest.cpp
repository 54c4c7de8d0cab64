/*
 * Checks the SQL that a temporary table produces for SQL Server and MySQL, and then the same class
 * against a real MySQL session. The table reaches the database through two callables, one that
 * executes a statement and one that opens a stream, so the text tests pass a recorder and a null
 * stream operation, while the last test passes operations bound to a transaction. Constructing the
 * table already runs the drop and then the create statement. The insert statement is only handed
 * out, and the caller streams the rows through it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/etl/mappers/ETLTemporaryTable.h"
#include "database/odbc/OtlStream.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/testing/ResultRows.h"
#include "database/transactions/Transaction.h"

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::CTransaction;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::CETLTemporaryTable;
using Brix::Database::Common::DAL::OdbcOtl::Server::MakeExecuteOperation;
using Brix::Database::Common::DAL::OdbcOtl::Server::MakeStreamOperation;
using testing::ElementsAre;
using testing::ThrowsMessage;
using Field = CETLTemporaryTable::FieldType;

// The length counts only for the text column: 64 becomes nvarchar(64) or varchar(64) in the table
// and char[64] in the bind variable. The 0 of the other columns does not show up in the SQL.
const std::vector<CETLTemporaryTable::Column> kColumns = {{Field::Integer, 0, "id"},
                                                          {Field::BigInteger, 0, "csn"},
                                                          {Field::Text, 64, "name"},
                                                          {Field::Binary16, 0, "uuid"}};

/// A table whose statements are only recorded.
struct RecordedTable
{
    // The recorder captures this, so a copied or moved object would still write to the vector of
    // the object it came from.
    explicit RecordedTable(DatabaseType type, std::vector<CETLTemporaryTable::Column> columns = kColumns)
        : table(
              "threatUuids", std::move(columns), [this](const std::string& sql) { executed.push_back(sql); },
              nullptr, type)
    {
    }
    // Must stay declared before table: members are initialised in the order of declaration, and
    // the constructor of table already appends to this vector.
    std::vector<std::string> executed;
    CETLTemporaryTable table;
};

TEST(ETLTemporaryTableTest, StatementsOfBothEngines)
{
    // SQL Server keeps # tables in tempdb, which is why the existence check names that database
    // while the other statements use dbo.#threatUuids.
    const RecordedTable sqlServer(DatabaseType::MSSQL);
    EXPECT_THAT(
        sqlServer.executed,
        ElementsAre("IF OBJECT_ID('tempdb.dbo.#threatUuids', 'U') IS NOT NULL DROP TABLE dbo.#threatUuids;",
                    "CREATE TABLE dbo.#threatUuids (id int,csn bigint,name nvarchar(64),uuid binary(16));"));
    EXPECT_EQ(sqlServer.table.GetName(), "dbo.#threatUuids");
    // Placeholders count from 0 in column order, and the uuid binds as 16 raw bytes.
    EXPECT_EQ(sqlServer.table.GetInsertStatement(),
              "INSERT INTO dbo.#threatUuids (id,csn,name,uuid) VALUES "
              "(:p0<int>,:p1<bigint>,:p2<char[64]>,:p3<raw[16]>);");

    const RecordedTable mySql(DatabaseType::MySQL);
    EXPECT_THAT(
        mySql.executed,
        ElementsAre(
            "DROP TEMPORARY TABLE IF EXISTS threatUuids;",
            "CREATE TEMPORARY TABLE threatUuids (id int,csn bigint,name varchar(64),uuid binary(16));"));
    EXPECT_EQ(mySql.table.GetName(), "threatUuids");
    EXPECT_EQ(mySql.table.GetDropStatement(), "DROP TEMPORARY TABLE IF EXISTS threatUuids;");
    EXPECT_EQ(CETLTemporaryTable::GetBindType({Field::Text, 64, "name"}), "char[64]");

    // A single column shows that the comma stands only between columns. GetCreateStatement takes
    // the engine as an argument, so a table built for SQL Server can still give the MySQL text,
    // without the # prefix.
    const RecordedTable single(DatabaseType::MSSQL, {{Field::Integer, 0, "id"}});
    EXPECT_EQ(single.executed.at(1), "CREATE TABLE dbo.#threatUuids (id int);");
    EXPECT_EQ(single.table.GetCreateStatement(DatabaseType::MySQL),
              "CREATE TEMPORARY TABLE threatUuids (id int);");
}

TEST(ETLTemporaryTableTest, UnknownEngineOrFieldTypeFailsBeforeAnyStatement)
{
    std::vector<std::string> executed;
    const auto record = [&](const std::string& sql) { executed.push_back(sql); };
    const auto make = [&](DatabaseType type, Field field) {
        CETLTemporaryTable("t", {{field, 0, "c"}}, record, nullptr, type);
    };
    // The casts make values that the mapping does not know. ThrowsMessage compares the whole text,
    // so the literals must match the thrown messages letter by letter.
    EXPECT_THAT([&] { make(static_cast<DatabaseType>(2), Field::Integer); },
                ThrowsMessage<std::runtime_error>("Unknwon db type"));
    EXPECT_THAT([&] { make(DatabaseType::MySQL, static_cast<Field>(4)); },
                ThrowsMessage<std::runtime_error>("Unknown field type"));
    // The drop would be the first statement to run. An empty list therefore proves that all texts
    // are built before the first execution, and a bad column leaves an existing table alone.
    EXPECT_TRUE(executed.empty());

    const RecordedTable table(DatabaseType::MySQL);
    EXPECT_THAT([&] { table.table.GetCreateStatement(static_cast<DatabaseType>(2)); },
                ThrowsMessage<std::runtime_error>("Unsupported db"));
}

TEST(ETLTemporaryTableTest, MakingTheTableOnTheDatabaseDropsALeftoverAndTheStreamFillsIt)
{
    CPooledScratchDatabase database("brixetltmp");
    // A temporary table is visible only to the session that made it, so the leftover, the new
    // table and the checks all have to use the connection of this one transaction.
    CTransaction transaction(database.Pool(), "TemporaryTable");
    otl_connect& connection = transaction.GetConnection();
    // Same name but another column: without the drop, the create statement would fail because the
    // table exists.
    connection.direct_exec("CREATE TEMPORARY TABLE names (old int)");
    connection.direct_exec("INSERT INTO names VALUES (1)");

    CETLTemporaryTable table("names", {{Field::Integer, 0, "id"}, {Field::Text, 16, "name"}},
                             MakeExecuteOperation(transaction), MakeStreamOperation(transaction, 100),
                             DatabaseType::MySQL);
    EXPECT_TRUE(ResultRows(connection, "SELECT * FROM names").empty());
    {
        const auto stream = table.GetStreamOperation()(table.GetInsertStatement());
        *stream << 1 << std::string("first");
        *stream << 2 << std::string("zweite \xc3\xa4");
        // An OTL stream can hold rows back in its buffer. Closing it writes them out before the
        // select below counts on them.
        stream->close();
    }
    // The second name ends in a two-byte UTF-8 character, which has to come back byte for byte.
    EXPECT_EQ(RowsText(ResultRows(connection, "SELECT id, name FROM names ORDER BY id")),
              "1|first;2|zweite \xc3\xa4");
    table.GetExecuteOperation()(table.GetDropStatement());
    EXPECT_ANY_THROW(ResultRows(connection, "SELECT * FROM names"));
}

}  // namespace
}  // namespace Brix::Testing
