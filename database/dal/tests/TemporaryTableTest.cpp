/*
 * Checks the helpers that create session temporary tables and fill them with multi-row INSERTs.
 * The plain tests compare generated SQL text and statement plans without a server. The fixture
 * tests run on MySQL and judge the batching by the session's own statement counters as well as by
 * the rows that arrive. A temporary table and these counters belong to one session, so tables,
 * batches and counting queries all go through the fixture's single connection.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/dal/TemporaryTable.h"
#include "database/dal/TemporaryTableBatch.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/TestDatabase.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{
namespace
{

struct KeyRow
{
    long long key;
};

otl_nocommit_stream& operator<<(otl_nocommit_stream& stream, const KeyRow& row)
{
    stream << row.key;
    return stream;
}

class TemporaryTableTest : public testing::Test
{
protected:
    // The 0 leaves auto-commit off, so the rollback in TearDown discards what a test has not
    // committed.
    void SetUp() override { m_db.rlogon(Brix::Testing::TestConnectionString().c_str(), 0); }
    void TearDown() override { m_db.rollback(); }

    long long Scalar(const std::string& sql) { return Brix::Testing::QueryScalarOn(m_db, sql); }

    /// The session's counts of INSERT statements, prepared statements and
    /// executions of prepared statements, read in one statement.
    struct Counters
    {
        long long inserts = 0;
        long long prepared = 0;
        long long executed = 0;
    };
    // Reading the counters is itself one prepared and executed statement. The difference between
    // two calls therefore holds one prepare and one execute too many, which the tests subtract;
    // the INSERT count needs no such correction.
    Counters Status()
    {
        otl_nocommit_stream stream(
            8,
            "SELECT VARIABLE_NAME, VARIABLE_VALUE FROM INFORMATION_SCHEMA.SESSION_STATUS "
            "WHERE VARIABLE_NAME IN ('COM_INSERT', 'COM_STMT_PREPARE', 'COM_STMT_EXECUTE')",
            m_db);
        Counters counters;
        // The rows may come in any order, so the name picks the counter. The last branch needs no
        // test of its own because the WHERE clause lets through only the three names.
        while (!stream.eof())
        {
            std::string name;
            std::string value;
            stream >> name >> value;
            (name == "COM_INSERT"         ? counters.inserts
             : name == "COM_STMT_PREPARE" ? counters.prepared
                                          : counters.executed) = std::stoll(value);
        }
        return counters;
    }

    // The keys run from 1 to count without duplicates, so they fit a primary key and add up to
    // count * (count + 1) / 2.
    std::vector<KeyRow> Keys(int count)
    {
        std::vector<KeyRow> rows;
        for (int i = 1; i <= count; ++i)
            rows.push_back({i});
        return rows;
    }

    otl_connect m_db;
};

TEST(TemporaryTableNameTest, PrefixAndStatementsByEngine)
{
    // Not logged on: names and statement texts depend only on the engine and the base name.
    otl_connect unused;
    const CTemporaryTable mysql(unused, DatabaseType::MySQL, "tbl_uuid_to_id_get");
    const CTemporaryTable mssql(unused, DatabaseType::MSSQL, "tbl_uuid_to_id_get");
    EXPECT_EQ(mysql.GetName(), "_tmp_tbl_uuid_to_id_get");
    EXPECT_EQ(mssql.GetName(), "#_tmp_tbl_uuid_to_id_get");
    EXPECT_EQ(mysql.DropStatement(), "DROP TEMPORARY TABLE IF EXISTS _tmp_tbl_uuid_to_id_get;");
    EXPECT_EQ(mssql.DropStatement(),
              "IF OBJECT_ID('tempdb..#_tmp_tbl_uuid_to_id_get', 'U') IS NOT NULL DROP TABLE "
              "#_tmp_tbl_uuid_to_id_get;");
    EXPECT_EQ(mysql.CreateStatement("(hash VARCHAR(255), PRIMARY KEY (hash))"),
              "CREATE TEMPORARY TABLE _tmp_tbl_uuid_to_id_get (hash VARCHAR(255), PRIMARY KEY (hash));");
    EXPECT_EQ(
        mssql.CreateStatement("(hash NVARCHAR(255) COLLATE DATABASE_DEFAULT, PRIMARY KEY (hash))"),
        "CREATE TABLE #_tmp_tbl_uuid_to_id_get (hash NVARCHAR(255) COLLATE DATABASE_DEFAULT, PRIMARY KEY "
        "(hash));");
}

TEST(TemporaryTableNameTest, RowListsOfMultiRowInserts)
{
    // No rows give an empty text, not a lone semicolon. A placeholder holds the column, counted
    // from 0, then the row, counted from 1: the second column of row 2 is :1_2.
    EXPECT_EQ(BuildInsertValuesList(0, {"<bigint>"}), "");
    EXPECT_EQ(BuildInsertValuesList(1, {"<bigint>"}), "(:0_1<bigint>);");
    EXPECT_EQ(BuildInsertValuesList(2, {"<int>", "<raw[16]>"}),
              "(:0_1<int>,:1_1<raw[16]>),(:0_2<int>,:1_2<raw[16]>);");
    // Checks both ends of a list with two-digit row numbers: row 1 is followed by a comma, row 12
    // by the closing semicolon.
    EXPECT_EQ(BuildInsertValuesList(12, {"<int>"}).substr(0, 12), "(:0_1<int>),");
    EXPECT_NE(BuildInsertValuesList(12, {"<int>"}).find("(:0_12<int>);"), std::string::npos);
}

TEST(TemporaryTableNameTest, StatementsOfABatchedInsert)
{
    using Plans = std::vector<InsertStatementPlan>;
    // A plan holds the rows of one execution and the rows its statement inserts in total. 600 rows
    // by 250 give a 250-row statement for 500 rows, run twice, and a 100-row statement for the
    // rest.
    EXPECT_EQ(PlanInsertStatements(600, 250), (Plans{{250, 500}, {100, 100}}));
    EXPECT_EQ(PlanInsertStatements(500, 250), (Plans{{250, 500}}));
    EXPECT_EQ(PlanInsertStatements(249, 250), (Plans{{249, 249}}));
    EXPECT_EQ(PlanInsertStatements(0, 250), Plans{});
    EXPECT_EQ(PlanInsertStatements(3, 1), (Plans{{1, 3}}));
}

TEST_F(TemporaryTableTest, BatchesInsertEveryRowOnceInFullAndPartialStatements)
{
    CTemporaryTable table(m_db, DatabaseType::MySQL, "etl_keys");
    table.Create("(id bigint not null, PRIMARY KEY (id))");
    CTemporaryTableBatch batch(m_db, DatabaseType::MySQL, 250);
    const Counters before = Status();
    batch.InsertRows(Keys(600), 600, "INSERT INTO " + table.GetName() + " (id) VALUES ", {"<bigint>"});
    const Counters after = Status();
    // Two statements are prepared and executed (the two full batches of the
    // first in one array execution), besides one status query.
    EXPECT_EQ(after.prepared - before.prepared - 1, 2);
    EXPECT_EQ(after.executed - before.executed - 1, 2);
    EXPECT_EQ(after.inserts - before.inserts, 2);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + table.GetName()), 600);
    // The count alone would not notice a wrong key in place of a right one; the keys 1 to 600 must
    // add up to 180300.
    EXPECT_EQ(Scalar("SELECT SUM(id) FROM " + table.GetName()), 600 * 601 / 2);
}

TEST_F(TemporaryTableTest, NoRowsExecuteNothing)
{
    CTemporaryTable table(m_db, DatabaseType::MySQL, "etl_keys");
    table.Create("(id bigint not null)");
    CTemporaryTableBatch batch(m_db, DatabaseType::MySQL, 250);
    const Counters before = Status();
    // With no rows the batch has to stop before it prepares anything, since MySQL rejects an
    // INSERT that ends after VALUES.
    batch.InsertRows(std::vector<KeyRow>{}, 0, "INSERT INTO " + table.GetName() + " (id) VALUES ",
                     {"<bigint>"});
    const Counters after = Status();
    EXPECT_EQ(after.prepared - before.prepared - 1, 0);
    EXPECT_EQ(after.inserts, before.inserts);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + table.GetName()), 0);
}

TEST_F(TemporaryTableTest, CreateTwiceLeavesOneEmptyTableAndDropIsSafeWhenAbsent)
{
    CTemporaryTable table(m_db, DatabaseType::MySQL, "etl_twice");
    table.Create("(id bigint not null)");
    CTemporaryTableBatch(m_db, DatabaseType::MySQL, 64)
        .InsertRows(Keys(3), 3, "INSERT INTO " + table.GetName() + " (id) VALUES ", {"<bigint>"});
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + table.GetName()), 3);
    // The second Create replaces the filled table instead of failing on the existing name, so the
    // three rows are gone.
    table.Create("(id bigint not null)");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + table.GetName()), 0);
    table.Drop();
    EXPECT_NO_THROW(table.Drop());
    {
        // The scope ends without a Drop, yet the count below still finds the table: destroying the
        // object leaves the table to the session.
        CTemporaryTable left(m_db, DatabaseType::MySQL, "etl_left");
        left.Create("(id bigint not null)");
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM _tmp_etl_left"), 0);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl
