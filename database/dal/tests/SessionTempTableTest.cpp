/*
 * Checks the session temporary table in two ways: by the SQL it builds per engine, and by real use
 * on a MySQL connection. The class gets two functions, one that opens an insert stream and one
 * that executes a statement, so the text tests can record statements where the database tests run
 * them. Construction itself drops and creates the table, which is why the recorded list is filled
 * as soon as an object exists.
 */
#include <boost/uuid/uuid.hpp>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dal/SessionTempTable.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/TestDatabase.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{
namespace
{

using Column = CSessionTempTable::Column;
using ColumnType = CSessionTempTable::ColumnType;

/// A table whose statements are recorded instead of executed.
struct RecordedTable
{
    // Declared before the table, so it is destroyed after the table whose callback writes to it.
    std::vector<std::string> executed;
    std::unique_ptr<CSessionTempTable> table;

    // The execute callback keeps this object's address, so a RecordedTable must stay where it was
    // built. The open callback returns a null stream, which is enough because the text tests never
    // open one.
    RecordedTable(std::vector<Column> columns, DatabaseType type)
    {
        table = std::make_unique<CSessionTempTable>(
            "t", std::move(columns), type,
            [](const char*) { return std::shared_ptr<COtlNocommitLobStream>(); },
            [this](const char* sql) { executed.emplace_back(sql); });
    }
};

TEST(SessionTempTableTextTest, StatementsByEngine)
{
    struct Case
    {
        DatabaseType type;
        std::vector<Column> columns;
        std::string drop;
        std::string create;
        std::string insert;
    };
    // The second number of a column is its length, which shows up only for strings: 64 becomes
    // varchar(64) on MySQL and char[64] in the bind variable, while MSSQL declares nvarchar.
    const std::vector<Case> cases = {
        {DatabaseType::MySQL,
         {{ColumnType::Int, 0, "c"}},
         "DROP TEMPORARY TABLE IF EXISTS t;",
         "CREATE TEMPORARY TABLE t (c int);",
         "INSERT INTO t (c) VALUES (:p0<int>);"},
        {DatabaseType::MSSQL,
         {{ColumnType::Int, 0, "c"}},
         "IF OBJECT_ID('tempdb.dbo.#t', 'U') IS NOT NULL DROP TABLE dbo.#t;",
         "CREATE TABLE dbo.#t (c int);",
         "INSERT INTO dbo.#t (c) VALUES (:p0<int>);"},
        {DatabaseType::MySQL,
         {{ColumnType::Binary16, 0, "a"}, {ColumnType::String, 64, "b"}, {ColumnType::BigInt, 0, "d"}},
         "DROP TEMPORARY TABLE IF EXISTS t;",
         "CREATE TEMPORARY TABLE t (a binary(16),b varchar(64),d bigint);",
         "INSERT INTO t (a,b,d) VALUES (:p0<raw[16]>,:p1<char[64]>,:p2<bigint>);"},
        {DatabaseType::MSSQL,
         {{ColumnType::Binary16, 0, "a"}, {ColumnType::String, 1024, "b"}},
         "IF OBJECT_ID('tempdb.dbo.#t', 'U') IS NOT NULL DROP TABLE dbo.#t;",
         "CREATE TABLE dbo.#t (a binary(16),b nvarchar(1024));",
         "INSERT INTO dbo.#t (a,b) VALUES (:p0<raw[16]>,:p1<char[1024]>);"},
    };
    for (const Case& c : cases)
    {
        RecordedTable recorded(c.columns, c.type);
        // Order matters: the drop must come first, or creating a table left over in the session
        // would fail.
        EXPECT_EQ(recorded.executed, (std::vector<std::string>{c.drop, c.create}));
        EXPECT_EQ(recorded.table->GetDropStatement(), c.drop);
        EXPECT_EQ(recorded.table->BuildInsertStatement(), c.insert);
    }
}

TEST(SessionTempTableTextTest, BindVariablesAreNumberedFromZeroInDecimal)
{
    // Eleven columns run from :p0 to :p10, the first number with two digits, so the test covers
    // the step from one digit to two.
    std::vector<Column> columns(11, Column{ColumnType::Int, 0, "c"});
    const std::string insert = RecordedTable(columns, DatabaseType::MySQL).table->BuildInsertStatement();
    EXPECT_NE(insert.find(",:p9<int>,:p10<int>);"), std::string::npos) << insert;
    EXPECT_EQ(insert.find(":p11"), std::string::npos) << insert;
}

// Both refusals are compared by their full message, so the wording in the class and in this test
// must change together.
TEST(SessionTempTableTextTest, RefusesUnknownEngineAndColumnTypeBeforeExecuting)
{
    std::vector<std::string> executed;
    const auto execute = [&executed](const char* sql) { executed.emplace_back(sql); };
    const auto open = [](const char*) { return std::shared_ptr<COtlNocommitLobStream>(); };
    try
    {
        CSessionTempTable table("t", {{ColumnType::Int, 0, "c"}}, static_cast<DatabaseType>(2), open,
                                execute);
        FAIL() << "an unknown database type was accepted";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Unknwon db type");
    }
    // Built with a known engine, so that the unknown one reaches BuildCreateStatement directly and
    // not the constructor's own check.
    const CSessionTempTable table("t", {{ColumnType::Int, 0, "c"}}, DatabaseType::MySQL, open, execute);
    EXPECT_THROW(
        {
            try
            {
                (void)table.BuildCreateStatement(static_cast<DatabaseType>(2));
            }
            catch (const std::runtime_error& error)
            {
                EXPECT_STREQ(error.what(), "Unsupported db");
                // Rethrown so that EXPECT_THROW sees the exception after its message has been
                // checked.
                throw;
            }
        },
        std::runtime_error);
    // The valid table above has recorded its drop and create; they are cleared so that the check
    // below sees only what the bad column caused.
    executed.clear();
    try
    {
        CSessionTempTable bad("t", {{static_cast<ColumnType>(4), 0, "c"}}, DatabaseType::MySQL, open,
                              execute);
        FAIL() << "an unknown column type was accepted";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Unknown field type");
    }
    // The column type is refused before the drop runs, so a bad definition does not cost the
    // session an existing table.
    EXPECT_TRUE(executed.empty());
    EXPECT_THROW((void)CSessionTempTable::GetColumnBindType({static_cast<ColumnType>(4), 0, "c"}),
                 std::runtime_error);
}

class SessionTempTableTest : public testing::Test
{
protected:
    // Logs on with auto-commit off. Each test has its own fixture object and thus its own session,
    // so temporary tables do not carry over between tests.
    void SetUp() override { m_db.rlogon(Brix::Testing::TestConnectionString().c_str(), 0); }
    void TearDown() override { m_db.rollback(); }

    // Both callbacks use the fixture's connection: a temporary table is visible only to the
    // session that created it, so filling and querying must share it.
    std::unique_ptr<CSessionTempTable> MakeTable()
    {
        return std::make_unique<CSessionTempTable>(
            "PolicyIdsTemporary",
            std::vector<Column>{{ColumnType::Binary16, 0, "object_uuid"},
                                {ColumnType::Int, 0, "policy_id"},
                                {ColumnType::String, 8, "label"}},
            DatabaseType::MySQL,
            [this](const char* sql)
            { return std::make_shared<COtlNocommitLobStream>(100, sql, m_db, false, 32768); },
            [this](const char* sql) { m_db.direct_exec(sql); });
    }

    // Queries on the same connection, since another session would not find the temporary table.
    long long Scalar(const std::string& sql) { return Brix::Testing::QueryScalarOn(m_db, sql); }

    otl_connect m_db;
};

TEST_F(SessionTempTableTest, FillsThroughTheInsertStreamAndIsRecreatedEmpty)
{
    auto table = MakeTable();
    {
        auto stream = table->OpenInsertStream();
        // 150 rows exceed the stream's buffer of 100, so the test covers a full buffer and a
        // partly filled one.
        for (int i = 0; i < 150; ++i)
        {
            boost::uuids::uuid id{};
            id.data[15] = static_cast<std::uint8_t>(i);
            *stream << id << i << std::string("row");
        }
        // Sends the rows still waiting in the buffer before they are counted.
        stream->flush();
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM PolicyIdsTemporary"), 150);
    // The last uuid byte is the row number, and 0x95 is 9 * 16 + 5 = 149, the last row written.
    EXPECT_EQ(Scalar("SELECT policy_id FROM PolicyIdsTemporary WHERE object_uuid = "
                     "UNHEX('00000000000000000000000000000095')"),
              149);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM PolicyIdsTemporary WHERE label = 'row'"), 150);

    // The first table object still exists, but the second has the same name and session, so its
    // drop and create leave an empty table.
    auto again = MakeTable();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM PolicyIdsTemporary"), 0);
    again->Drop();
    // After the drop the name no longer resolves, so the query itself must fail.
    EXPECT_THROW(Scalar("SELECT COUNT(*) FROM PolicyIdsTemporary"), otl_exception);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl
