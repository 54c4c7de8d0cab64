/*
 * Runs SQL command nodes against a test database and checks which commands reach the log table, in
 * what order, and what is left after a failure. ExecPlan builds the plan text, and the fixture's
 * Run feeds it rows as source "src" and keeps the plan run and the resulting block for the test.
 * The commands leave their traces in log, which Steps() reads back, while Labels() shows which
 * steps the operator recorded.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/operators/SqlExecOp.h"
#include "database/etl/operators/tests/EtlDatabase.h"
#include "kernel/testing/LogCapture.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

using ::testing::HasSubstr;

std::string ExecPlan(const std::string& sql)
{
    // The commands are pasted in unquoted, so sql must itself be JSON text, here an array.
    return SingleInputPlan({"id"}, "exec", "SQL_EXEC_PLAN_NODE", R"("columns":[],"sql":)" + sql);
}

std::vector<std::string> Labels(const COperator& op)
{
    std::vector<std::string> labels;
    for (const auto& entry : op.stepStatistics)
        labels.push_back(entry.label);
    return labels;
}

class SqlExecOpTest : public testing::Test
{
protected:
    SqlExecOpTest() { db.Execute("CREATE TABLE log (step VARCHAR(20))"); }

    // Runs the commands over a source of the rows and answers the exec operator.
    COperator& Run(const std::string& sql, std::vector<std::vector<Cell>> rows)
    {
        // Each call replaces the previous plan run, so finish with the operator returned by one
        // call before making the next.
        run = db.PlanRun();
        run->sources["src"] = MakeTable({{"id", ColumnType::INT32}}, rows);
        block = run->Run(ExecPlan(sql), "exec");
        return run->Operator("exec");
    }
    std::string Steps() { return Brix::Testing::RowsText(db.Rows("SELECT step FROM log ORDER BY step")); }

    // Members are destroyed in reverse order, so the block and the run go before the database.
    CEtlDatabase db;
    std::unique_ptr<CPlanRun> run;
    std::shared_ptr<CBlock> block;
};

TEST_F(SqlExecOpTest, PlainCommandsRunOnlyForRowsAndInOrder)
{
    // The UPDATE finds its row only after the INSERT, so "ab" proves the order; the other way
    // round would leave "a". The raw strings need the delimiter j because the commands contain a
    // bracket followed by a quote.
    const std::string commands =
        R"j(["INSERT INTO log VALUES ('a')", "UPDATE log SET step = CONCAT(step, 'b') WHERE step = 'a'"])j";
    COperator& empty = Run(commands, {});
    EXPECT_EQ(Steps(), "");
    EXPECT_TRUE(Labels(empty).empty());
    EXPECT_EQ(block->table, run->sources["src"]);

    COperator& full = Run(commands, {{1}});
    EXPECT_EQ(Steps(), "ab");
    EXPECT_EQ(Labels(full), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(block->table, run->sources["src"]);

    // A second pull runs nothing.
    EXPECT_EQ(full.GetNext(-1), block);
    // Running the commands again would have added a second "ab" row.
    EXPECT_EQ(Steps(), "ab");
}

TEST_F(SqlExecOpTest, ObjectCommandsSayWhetherTheyRunForAnEmptyBlock)
{
    COperator& op = Run(R"j(["INSERT INTO log VALUES ('plain')",)j"
                        R"j({"command":"INSERT INTO log VALUES ('always')","skip_if_empty":"false"},)j"
                        R"j({"command":"INSERT INTO log VALUES ('skipped')","skip_if_empty":"true"}])j",
                        {});
    EXPECT_EQ(Steps(), "always");
    // The label is the command's position in the list, not a count of the commands that ran.
    EXPECT_EQ(Labels(op), (std::vector<std::string>{"1"}));
}

TEST_F(SqlExecOpTest, AFailingCommandStopsTheRestLogsAndReachesTheEngine)
{
    Brix::Testing::CLogCapture log;
    run = db.PlanRun();
    run->sources["src"] = MakeTable({{"id", ColumnType::INT32}}, {{1}});
    const std::string failure = run->Failure(ExecPlan(
        R"j(["INSERT INTO log VALUES ('first')", "INSERT INTO no_such_table VALUES (1)", "INSERT INTO log VALUES ('third')"])j"));
    EXPECT_THAT(failure, HasSubstr("no_such_table"));
    EXPECT_EQ(Steps(), "first");
    COperator& op = run->Operator("exec");
    // Command 0 has its entry, the failing command 1 has none, and an entry under the operator's
    // own name follows.
    EXPECT_EQ(Labels(op), (std::vector<std::string>{"0", "exec"}));
    // The input table is already set as the output when a command fails.
    EXPECT_EQ(op.outputBlock->table, run->sources["src"]);
    EXPECT_FALSE(op.elapsedMs.has_value());
    EXPECT_TRUE(log.Contains("Operator exec failed: "));
}

TEST_F(SqlExecOpTest, ANodeWithTwoInputsFails)
{
    run = db.PlanRun();
    run->sources["a"] = MakeTable({{"id", ColumnType::INT32}}, {{1}});
    run->sources["b"] = MakeTable({{"id", ColumnType::INT32}}, {{1}});
    EXPECT_EQ(run->Failure(R"({"nodes":{"a":)" + SourceNode({"id"}) + R"(,"b":)" + SourceNode({"id"}) +
                           R"(,"exec":{"type":"SQL_EXEC_PLAN_NODE","columns":[],"sql":["SELECT 1"]}},)"
                           R"("edges":[["a","exec"],["b","exec"]]})"),
              "CSqlExecOp::size() != 1");
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
