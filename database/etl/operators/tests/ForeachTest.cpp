#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/operators/tests/OperatorPlan.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

using Table = std::vector<std::vector<std::string>>;

const std::string kMergeParameters =
    R"([{"src_columns":["old_status","new_status"],"dst_column":"status"},)"
    R"({"src_columns":["old_progress","new_progress"],"dst_column":"progress"},)"
    R"({"src_columns":["old_sequence_no","new_sequence_no"],"dst_column":"sequence_no"},)"
    R"({"src_columns":["old_occurred","new_occurred"],"dst_column":"occurred"}])";

std::string MergePlan(const std::string& parameters = kMergeParameters)
{
    return R"({"nodes":{"src":)" +
           SourceNode({"task_id", "old_status", "new_status", "old_progress", "new_progress",
                       "old_sequence_no", "new_sequence_no", "old_occurred", "new_occurred"}) +
           R"(,"m":{"type":"FOREACH_PLAN_NODE","columns":["task_id"],)"
           R"("functions":[{"type":"OP_MERGE_TASK_STATUS","parameters":)" +
           parameters + R"(}]}},"edges":[["src","m"]]})";
}

TEST(ForeachTest, MergeTaskStatusKeepsTheNewerState)
{
    // (old status, new status, old progress, new progress, old seq, new seq, old occurred, new occurred)
    const struct
    {
        std::string name;
        std::vector<Cell> row;
        std::vector<std::string> merged;  // status, progress, sequence_no, occurred, task_id
    } cases[] = {
        {"newer event", {20, 30, 40, 100, 5, 7, 1001, 1002}, {"30", "100", "7", "1002", "t"}},
        {"older event", {20, 30, 40, 100, 7, 5, 1001, 1002}, {"20", "40", "7", "1001", "t"}},
        {"equal sequence numbers", {20, 40, 40, 100, 6, 6, 1001, 1002}, {"40", "100", "6", "1002", "t"}},
        {"newer status 10", {20, 10, 40, 100, 3, 4, 1001, 1002}, {"20", "40", "4", "1001", "t"}},
        {"null old status", {kNull, 10, 40, 100, 3, 4, 1001, 1002}, {"0", "40", "4", "1001", "t"}},
        {"null new occurred", {20, 30, 40, 100, 3, 4, 1001, kNull}, {"30", "100", "4", "null", "t"}},
    };
    std::vector<std::vector<Cell>> rows;
    for (const auto& c : cases)
    {
        rows.push_back({Cell{"t"}});
        rows.back().insert(rows.back().end(), c.row.begin(), c.row.end());
    }
    std::vector<TestColumn> columns = {{"task_id", ColumnType::STRING}};
    for (const std::string name :
         {"old_status", "new_status", "old_progress", "new_progress", "old_sequence_no", "new_sequence_no"})
        columns.push_back({name, ColumnType::INT64});
    columns.push_back({"old_occurred", ColumnType::INT64});
    columns.push_back({"new_occurred", ColumnType::INT64});
    CPlanRun run;
    run.sources["src"] = MakeTable(columns, rows);
    const auto block = run.Run(MergePlan(), "m");
    EXPECT_EQ(GetColumnNames(*block->table),
              (std::vector<std::string>{"status", "progress", "sequence_no", "occurred", "task_id"}));
    const Table merged = Rows(*block->table);
    ASSERT_EQ(merged.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(merged[i], cases[i].merged) << cases[i].name;
    EXPECT_EQ(run.Operator("m").GetNext(1), block);
    EXPECT_EQ(static_cast<CTestSourceOperator&>(run.Operator("src")).pulls, 1);
}

TEST(ForeachTest, TransformTaskStatusGivesTheThreeFlags)
{
    CPlanRun run;
    run.sources["src"] = MakeTable({{"result", ColumnType::INT64}, {"task_id", ColumnType::INT32}},
                                   {{10, 1}, {20, 2}, {30, 3}, {40, kNull}, {0, 5}, {50, 6}});
    const auto block = run.Run(
        R"({"nodes":{"src":)" + SourceNode({"result", "task_id"}) +
            R"(,"t":{"type":"FOREACH_PLAN_NODE","columns":["task_id"],"functions":[{"type":"OP_TRANSFORM_TASK_STATUS",)"
            R"("parameters":[{"src_column":"result","dst_columns":["is_running","is_successfully_finished",)"
            R"("is_finished_with_error"]}]}]}},"edges":[["src","t"]]})",
        "t");
    EXPECT_EQ(GetColumnNames(*block->table),
              (std::vector<std::string>{"is_running", "is_successfully_finished", "is_finished_with_error",
                                        "task_id"}));
    EXPECT_EQ(block->table->getColumnDescription(0, 0).dataType, ColumnType::INT16);
    EXPECT_EQ(Rows(*block->table), (Table{{"1", "0", "0", "1"},
                                          {"1", "0", "0", "2"},
                                          {"0", "1", "0", "3"},
                                          {"0", "0", "1", "null"},
                                          {"0", "0", "0", "5"},
                                          {"0", "0", "0", "6"}}));
}

TEST(ForeachTest, FailuresCarryTheirTexts)
{
    const std::string three =
        R"([{"src_columns":["old_status","new_status"],"dst_column":"status"},)"
        R"({"src_columns":["old_progress","new_progress"],"dst_column":"progress"},)"
        R"({"src_columns":["old_sequence_no","new_sequence_no"],"dst_column":"sequence_no"}])";
    std::vector<TestColumn> columns = {{"task_id", ColumnType::STRING}};
    for (const std::string name : {"old_status", "new_status", "old_progress", "new_progress",
                                   "old_sequence_no", "new_sequence_no", "old_occurred", "new_occurred"})
        columns.push_back({name, ColumnType::INT64});
    CPlanRun run;
    run.sources["src"] = MakeTable(columns, {});
    EXPECT_THROW(run.engine->Run(ParsePlanText(MergePlan(three))), std::out_of_range);

    CPlanRun empty;
    empty.sources["src"] = MakeTable(columns, {});
    const auto block = empty.Run(MergePlan(), "m");
    EXPECT_EQ(block->table->getRowCount(), 0U);
    EXPECT_EQ(block->table->getColumnCount(), 5U);

    CPlanRun orphan;
    orphan.sources["src"] = MakeTable(columns, {});
    EXPECT_EQ(orphan.Failure(R"({"nodes":{"src":)" + SourceNode({"task_id"}) +
                             R"(,"m":{"type":"FOREACH_PLAN_NODE","columns":["task_id"],)"
                             R"("functions":[{"type":"OP_MERGE_TASK_STATUS","parameters":)" +
                             kMergeParameters + R"(}]}},"edges":[["m","src"]]})"),
              "CForeachOperator::size() != 1");
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
