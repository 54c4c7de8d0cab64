/*
 * Checks two update operators whose blocks carry no rows. The inside update returns a block
 * without a table and leaves its source alone, while the fact update returns an empty table that
 * describes the chosen columns of its left and right inputs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/operators/tests/OperatorPlan.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

TEST(UpdateOperatorsTest, InsideUpdateGivesAnEmptyBlockWithoutPullingItsInput)
{
    CPlanRun run;
    run.sources["src"] = MakeTable({{"a", ColumnType::INT32}}, {{1}});
    const auto block =
        run.Run(R"({"nodes":{"src":)" + SourceNode({"a"}) +
                    R"(,"u":{"type":"INSIDE_UPDATE_PLAN_NODE","columns":["a"]}},"edges":[["src","u"]]})",
                "u");
    // The block itself exists but its table is null, so a consumer has to test the table before
    // using it.
    EXPECT_EQ(block->table, nullptr);
    EXPECT_EQ(run.Operator("u").GetNext(0), block);
    EXPECT_EQ(static_cast<CTestSourceOperator&>(run.Operator("src")).pulls, 0);
}

TEST(UpdateOperatorsTest, UpdateFactGivesTheChosenColumnsWithoutRows)
{
    const std::string plan =
        R"({"nodes":{"l":)" + SourceNode({"a", "b", "x"}) + R"(,"r":)" + SourceNode({"c"}) +
        R"(,"u":{"type":"UPDATE_FACT_PLAN_NODE","lcolumns":["a","b"],"rcolumns":["RIGHT"],"on":"a"}},)"
        R"("edges":[["l","u"],["r","u"]]})";
    // Works on a copy, so the plan text keeps its RIGHT mark and can be filled in again; 5 is the
    // length of that mark.
    const auto withRight = [&](const std::string& name)
    {
        std::string text = plan;
        text.replace(text.find("RIGHT"), 5, name);
        return text;
    };
    CPlanRun run;
    // Ten left rows go in so that the row count of 0 below is a result of the operator, not of
    // empty input.
    std::vector<std::vector<Cell>> rows(10, {1, "t", 2});
    run.sources["l"] =
        MakeTable({{"a", ColumnType::INT32}, {"b", ColumnType::STRING}, {"x", ColumnType::INT64}}, rows);
    run.sources["r"] = MakeTable({{"c", ColumnType::INT64_U}}, {{5}});
    const auto block = run.Run(withRight("c"), "u");
    // Left columns come before right ones, and x is left out because lcolumns does not name it.
    EXPECT_EQ(GetColumnNames(*block->table), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(block->table->getColumnDescription(1, 0).dataType, ColumnType::STRING);
    EXPECT_EQ(block->table->getColumnDescription(2, 0).dataType, ColumnType::INT64_U);
    EXPECT_EQ(block->table->getRowCount(), 0U);

    CPlanRun twice;
    twice.sources["l"] =
        MakeTable({{"a", ColumnType::INT32}, {"b", ColumnType::STRING}, {"x", ColumnType::INT64}}, {});
    // Column b is now chosen from both sides. The clash is found while the result table is set up,
    // so it is reported even with empty inputs.
    twice.sources["r"] = MakeTable({{"c", ColumnType::INT64_U}, {"b", ColumnType::INT32}}, {});
    EXPECT_EQ(twice.Failure(withRight("b")), "CTable::Init(): column name b exists.");
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
