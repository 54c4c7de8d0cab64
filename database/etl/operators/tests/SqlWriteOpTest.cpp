/*
 * Checks the insert operator against a database: the statement text it builds, the batch size, the
 * rows that arrive and the errors it raises. Apart from the first test, which fills an operator by
 * hand, a test puts an input table into a run's sources, wraps JSON members in a plan with
 * InsertPlan and pulls the node "ins". Writer then fetches that operator for its counters, while
 * db.Rows reads the table back. The fixture's database and its table t are shared by the runs
 * within one test, so leftovers of one run are visible to the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/uuid/string_generator.hpp>

#include "database/etl/invoker/DimensionTableImprints.h"
#include "database/etl/operators/SqlWriteOp.h"
#include "database/etl/operators/tests/EtlDatabase.h"
#include "database/etl/plan/InsertPlanNode.h"
#include "database/etl/store/BaseDictionary.h"
#include "kernel/testing/LogCapture.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

using ::testing::HasSubstr;

std::string InsertPlan(const std::vector<std::string>& sourceColumns, const std::string& insertMembers)
{
    // The node name "ins" is fixed here; Writer looks the operator up by it, and the expected
    // labels and log text repeat it.
    return SingleInputPlan(sourceColumns, "ins", "INSERT_PLAN_NODE", insertMembers);
}

// Builds rows whose content follows from their number, so a query can tell whether cells of
// different rows were mixed up. Row 3 with three columns is 3, "r3", 3000.
std::vector<std::vector<Cell>> NumberedRows(int count, int columns)
{
    std::vector<std::vector<Cell>> rows;
    for (int i = 0; i < count; ++i)
    {
        // Braces with one value make a row of one cell holding i, not a row of i cells.
        std::vector<Cell> row{i};
        for (int c = 1; c < columns; ++c)
            row.push_back(c == 1 ? Cell("r" + std::to_string(i)) : Cell(std::int64_t{i} * 1000));
        rows.push_back(row);
    }
    return rows;
}

CSqlWriteOp& Writer(CPlanRun& run)
{
    // The cast is to a reference, so an operator of another type throws std::bad_cast and fails
    // the test instead of giving a null.
    return dynamic_cast<CSqlWriteOp&>(run.Operator("ins"));
}

TEST(SqlWriteOpTextTest, ValuesNumberEveryVariableByColumnAndRow)
{
    auto node = std::make_shared<CInsertPlanNode>();
    CSqlWriteOp op(node);
    // The names and type tags are set directly, so the text can be checked without running a plan.
    op.boundColumns = {"a", "b"};
    op.typeTags = {"<int>", "<int>"};
    // A variable is named by column, counted from 0, and row, counted from 1: :1_2 is the second
    // column of the second row. The semicolon ends the whole list, not each row.
    EXPECT_EQ(op.ValuesText(2), "(:0_1<int>,:1_1<int>),(:0_2<int>,:1_2<int>);");
    EXPECT_EQ(op.ValuesText(1), "(:0_1<int>,:1_1<int>);");
}

class SqlWriteOpTest : public testing::Test
{
protected:
    SqlWriteOpTest()
    {
        db.Execute("CREATE TABLE t (id INT, name VARCHAR(100), amount BIGINT, flag SMALLINT)");
    }
    CEtlDatabase db;
};

TEST_F(SqlWriteOpTest, EveryRowReachesTheTableInStatementsOfFiveHundredOrFiftyRows)
{
    // The row counts cover three ways to fill statements: 1234 rows by 50 make 24 full statements
    // and a rest of 34, 1000 by 500 come out even, and 40 stay below one full statement.
    const struct
    {
        int columns;
        int rows;
        std::int64_t perStatement;
        std::string members;
    } cases[] = {
        {3, 1234, 50, R"("tname":"t","columns":["id","name",{"src_column":"big","dst_column":"amount"}])"},
        {2, 1000, 500, R"("tname":"t","columns":["id","name"])"},
        {1, 40, 500, R"("tname":"t","columns":["id"])"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rows);
        // The cases share t and the query below counts the whole table, so rows of the previous
        // case have to go first.
        db.Rows("DELETE FROM t");
        auto run = db.PlanRun();
        const std::vector<TestColumn> all = {
            {"id", ColumnType::INT32}, {"name", ColumnType::STRING}, {"big", ColumnType::INT64}};
        // The source has just the first c.columns columns, which must agree with the columns named
        // in the case's members.
        const std::vector<TestColumn> columns(all.begin(), all.begin() + c.columns);
        run->sources["src"] = MakeTable(columns, NumberedRows(c.rows, c.columns));
        std::vector<std::string> names;
        for (const auto& column : columns)
            names.push_back(column.name);
        const auto block = run->Run(InsertPlan(names, c.members), "ins");
        // The operator hands on its input table itself, not a copy.
        EXPECT_EQ(block->table, run->sources["src"]);
        auto& op = Writer(*run);
        EXPECT_EQ(op.rowsPerStatement, c.perStatement);
        EXPECT_EQ(op.writtenRowCount, static_cast<std::uint64_t>(c.rows));
        ASSERT_EQ(op.stepStatistics.size(), 1U);
        EXPECT_EQ(op.stepStatistics[0].label, "ins");
        EXPECT_EQ(op.stepStatistics[0].rowCount, static_cast<std::uint64_t>(c.rows));
        // The ids run from 0 to rows - 1, so they add up to rows * (rows - 1) / 2, which is 760761
        // for 1234 rows.
        const std::string sum = std::to_string(static_cast<std::int64_t>(c.rows) * (c.rows - 1) / 2);
        // The WHERE clause drops a row whose name does not belong to its id, so a mix-up lowers
        // the count. Without a name column the distinct count is 0, as NULL is not counted, and
        // COALESCE turns the missing amount sum into 0. Amounts are id * 1000, hence the sum with
        // "000" appended.
        EXPECT_EQ(
            Brix::Testing::RowsText(db.Rows(
                "SELECT CAST(COUNT(*) AS CHAR), CAST(SUM(id) AS CHAR), CAST(COUNT(DISTINCT name) AS CHAR), "
                "CAST(COALESCE(SUM(amount), 0) AS CHAR) FROM t WHERE name IS NULL OR name = CONCAT('r', "
                "id)")),
            std::to_string(c.rows) + "|" + sum + "|" + (c.columns > 1 ? std::to_string(c.rows) : "0") + "|" +
                (c.columns > 2 ? sum + "000" : "0"));
    }
}

TEST_F(SqlWriteOpTest, AnEmptyBlockRunsNoStatementAndASecondPullWritesNothing)
{
    auto run = db.PlanRun();
    run->sources["src"] = MakeTable({{"id", ColumnType::INT32}}, {});
    // The table does not exist, so a statement sent for the empty input would fail the run.
    const auto block = run->Run(InsertPlan({"id"}, R"("tname":"no_such_table","columns":["id"])"), "ins");
    EXPECT_EQ(block->table, run->sources["src"]);
    EXPECT_TRUE(Writer(*run).stepStatistics.empty());
    EXPECT_FALSE(Writer(*run).elapsedMs.has_value());

    auto again = db.PlanRun();
    again->sources["src"] = MakeTable({{"id", ColumnType::INT32}}, {{1}, {2}});
    const auto written = again->Run(InsertPlan({"id"}, R"("tname":"t","columns":["id"])"), "ins");
    // Emptying t between the two pulls makes a second write visible: the count would be 2 instead
    // of 0.
    db.Rows("DELETE FROM t");
    EXPECT_EQ(Writer(*again).GetNext(-1), written);
    EXPECT_EQ(Brix::Testing::RowsText(db.Rows("SELECT CAST(COUNT(*) AS CHAR) FROM t")), "0");
}

TEST_F(SqlWriteOpTest, ComputedColumnsFollowTheInputColumns)
{
    auto run = db.PlanRun();
    run->sources["src"] = MakeTable({{"id", ColumnType::INT32}}, {{4}, {5}});
    // The constant has no source column; it takes its place after id in the statement head and
    // gives the same flag to both rows.
    run->Run(
        InsertPlan({"id"},
                   R"("tname":"t","columns":["id"],)"
                   R"("scalars":[{"name":"brix.constant","column":"flag","type":"smallint","value":1}])"),
        "ins");
    EXPECT_EQ(Writer(*run).statementHead, "insert into t (id,flag) values ");
    EXPECT_EQ(Brix::Testing::RowsText(db.Rows("SELECT id, flag FROM t ORDER BY id")), "4|1;5|1");
}

TEST_F(SqlWriteOpTest, LongValuesRaiseTheLongValueSizeForTheInsertsOnly)
{
    db.Execute("CREATE TABLE blobs (id INT, payload MEDIUMBLOB)");
    // Both payloads start as NULL. The long one is then added to the column's dictionary and its
    // code stored in the first row, while the second row stays NULL to cover both kinds in one
    // insert.
    auto table =
        MakeTable({{"id", ColumnType::INT32}, {"payload", ColumnType::BLOB_TYPE}}, {{1, kNull}, {2, kNull}});
    auto& dictionary = dynamic_cast<BaseDictionary<brix_blob_t>&>(*table->getDictionary(1, 0));
    table->setSurrogateValue0(1, 0, dictionary.getCodeForValue(brix_blob_t(3000000, 0x41)));
    // The limit of 1048576 is below the 3000000 bytes of the payload, so the insert cannot pass
    // the value whole unless the operator raises it.
    db.connection.set_max_long_size(1048576);
    auto run = db.PlanRun();
    run->sources["src"] = table;
    run->Run(InsertPlan({"id", "payload"}, R"("tname":"blobs","columns":["id","payload"])"), "ins");
    EXPECT_EQ(db.connection.get_max_long_size(), 1048576);
    // Length and content are compared in the database, so a value cut at the old limit would show.
    // Byte 0x41 is the letter A that REPEAT produces.
    EXPECT_EQ(Brix::Testing::RowsText(
                  db.Rows("SELECT id, CAST(LENGTH(payload) AS CHAR), "
                          "CAST(payload = REPEAT('A', 3000000) AS CHAR) FROM blobs ORDER BY id")),
              "1|3000000|1;2|NULL|NULL");

    // A failing insert puts the size back as well and logs the statement's failure.
    Brix::Testing::CLogCapture log;
    auto failing = db.PlanRun();
    failing->sources["src"] = table;
    const std::string failure = failing->Failure(
        InsertPlan({"id", "payload"}, R"("tname":"no_such_table","columns":["id","payload"])"));
    EXPECT_THAT(failure, HasSubstr("no_such_table"));
    EXPECT_EQ(db.connection.get_max_long_size(), 1048576);
    EXPECT_TRUE(log.Contains("Operator ins failed: "));
    // After a failure the count stays unset, which differs from a count of 0.
    EXPECT_FALSE(Writer(*failing).writtenRowCount.has_value());
}

TEST_F(SqlWriteOpTest, PlanAndResourceFaultsFailWithTheirTexts)
{
    auto twoInputs = db.PlanRun();
    twoInputs->sources["a"] = MakeTable({{"id", ColumnType::INT32}}, {{1}});
    twoInputs->sources["b"] = MakeTable({{"id", ColumnType::INT32}}, {{1}});
    // Two edges lead into "ins", but the operator takes exactly one input.
    EXPECT_EQ(twoInputs->Failure(R"({"nodes":{"a":)" + SourceNode({"id"}) + R"(,"b":)" + SourceNode({"id"}) +
                                 R"(,"ins":{"type":"INSERT_PLAN_NODE","tname":"t","columns":["id"]}},)"
                                 R"("edges":[["a","ins"],["b","ins"]]})"),
              "CSqlWriteOp::size() != 1");

    auto unknown = db.PlanRun();
    unknown->sources["src"] = MakeTable({{"id", ColumnType::INT32}}, {{1}});
    // The unknown scalar name ends in a failed std::map::at lookup, whose own text reaches the
    // caller.
    EXPECT_EQ(
        unknown->Failure(InsertPlan(
            {"id"}, R"("tname":"t","columns":["id"],"scalars":[{"name":"brix.nothing","column":"x"}])")),
        "map::at");

    auto noImprints = db.PlanRun();
    // Switching imprints on makes the operator ask for a resource that this run has not been
    // given.
    noImprints->engine->imprints = true;
    noImprints->sources["src"] = MakeTable({{"id", ColumnType::INT32}}, {{1}});
    EXPECT_EQ(noImprints->Failure(InsertPlan({"id"}, R"("tname":"t","columns":["id"])")),
              "cannot find resource 'dimFingerprint'");

    // With imprints off the check takes nothing and the rows are written.
    auto off = db.PlanRun();
    off->sources["src"] = MakeTable({{"id", ColumnType::INT32}}, {{1}});
    EXPECT_EQ(off->Failure(InsertPlan({"id"}, R"("tname":"t","columns":["id"])")), "");
    // The plans above all name t, so a count of 1 also shows that the three failing ones left no
    // row behind.
    EXPECT_EQ(Brix::Testing::RowsText(db.Rows("SELECT CAST(COUNT(*) AS CHAR) FROM t")), "1");
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
