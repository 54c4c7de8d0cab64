/*
 * Feeds small key tables to the two kinds of distinct node and checks the groups they return. The
 * plain kind returns the keys with one statistics entry and no hash table. The kind with positions
 * adds a numbered column, keeps its hash table on the block, prints the rows of its groups and
 * records no step statistics. Each test builds its plan as JSON text, registers the source table
 * under the node's name and then runs the plan, since the source has to be there when the run
 * pulls it.
 */
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/operators/HashTable.h"
#include "database/etl/operators/tests/OperatorPlan.h"
#include "database/etl/plan/DistinctPlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

using Table = std::vector<std::vector<std::string>>;

// The extra text lands inside the node's object right after the columns array, so it must be empty
// or begin with a comma, as in ,"sid":"pos".
std::string DistinctPlan(const std::string& type, const std::string& extra = "")
{
    return R"({"nodes":{"src":)" + SourceNode({"k", "v"}) + R"(,"d":{"type":")" + type +
           R"(","columns":[{"src_column":"k","dst_column":"key"}])" + extra + R"(}},"edges":[["src","d"]]})";
}

// Column v differs in every row, so rows repeat only in k, and a node that compared whole rows
// would drop nothing.
std::shared_ptr<CTable> Keys(const std::vector<Cell>& keys)
{
    std::vector<std::vector<Cell>> rows;
    for (std::size_t i = 0; i < keys.size(); ++i)
        rows.push_back({keys[i], Cell{"row" + std::to_string(i)}});
    return MakeTable({{"k", ColumnType::INT32}, {"v", ColumnType::STRING}}, rows);
}

TEST(DistinctTest, KeepsOneRowPerKeyInMapOrderWithItsStatistics)
{
    // The expected order is the one the node yields, neither input nor sorted order, and the
    // comparison is sensitive to it. Keys 5, 7, 5, null, 7, 9, null give null, 7, 9, 5: the two
    // nulls form one group like any repeated value.
    const struct
    {
        std::vector<Cell> keys;
        Table expected;
    } cases[] = {
        {{}, {}},
        {{Cell{5}, Cell{7}, Cell{5}, kNull, Cell{7}, Cell{9}, kNull}, {{"null"}, {"7"}, {"9"}, {"5"}}},
        {{Cell{3}, Cell{2}, Cell{1}, Cell{0}}, {{"2"}, {"0"}, {"1"}, {"3"}}},
    };
    for (const auto& c : cases)
    {
        CPlanRun run;
        run.sources["src"] = Keys(c.keys);
        const auto block = run.Run(DistinctPlan("DISTINCT_PLAN_NODE"), "d");
        SCOPED_TRACE(testing::PrintToString(c.expected));
        EXPECT_EQ(Rows(*block->table), c.expected);
        EXPECT_EQ(GetColumnNames(*block->table), std::vector<std::string>{"key"});
        // The output column is renamed from k to key but still has the dictionary of the source
        // column.
        EXPECT_EQ(block->table->getDictionary(0, 0), run.sources["src"]->getDictionary(0, 0));
        EXPECT_EQ(block->hashTable, nullptr);
        auto& op = run.Operator("d");
        ASSERT_EQ(op.stepStatistics.size(), 1U);
        const auto& entry = op.stepStatistics.front();
        EXPECT_EQ(entry.label, "distinct");
        EXPECT_EQ(entry.name, "d");
        EXPECT_EQ(entry.type, 4);
        // The first count is the input rows and the second the groups: 7 and 4 for the case with
        // nulls.
        EXPECT_EQ(entry.rowCount, c.keys.size());
        EXPECT_EQ(entry.secondRowCount, c.expected.size());
        EXPECT_TRUE(op.elapsedMs.has_value());
        // Once the block is built, a further call returns that same block, whatever index it
        // passes.
        EXPECT_EQ(op.GetNext(3), block);
        EXPECT_EQ(static_cast<CDistinctPlanNode&>(*op.planNode).keyColumnIndexes,
                  std::vector<std::uint64_t>{0});
    }
}

TEST(DistinctTest, WithPositionsNumbersGroupsFromFiftyAndPrintsTheirRows)
{
    CPlanRun run;
    run.sources["src"] = Keys({Cell{8}, Cell{4}, Cell{8}});
    // The node prints while the plan runs, so the capture has to start before the run and be read
    // right after it.
    testing::internal::CaptureStdout();
    const auto block = run.Run(DistinctPlan("DISTINCT_WITH_POSITION_PLAN_NODE", R"(,"sid":"pos")"), "d");
    const std::string printed = testing::internal::GetCapturedStdout();
    // Groups are numbered from 50: key 8 of row 0 gets 50, key 4 of row 1 gets 51, and row 2 joins
    // the group of 8.
    EXPECT_EQ(Rows(*block->table), (Table{{"8", "50"}, {"4", "51"}}));
    // Unlike the plain node, this one keeps the source name k although the plan asks for key.
    EXPECT_EQ(GetColumnNames(*block->table), (std::vector<std::string>{"k", "pos"}));
    EXPECT_EQ(block->table->getColumnDescription(1, 0).options, kPositionColumnOptions);
    ASSERT_NE(block->hashTable, nullptr);
    const auto& positions = block->hashTable->positionRows;
    // Collects the row numbers stored for one position. A multiset makes their order irrelevant,
    // yet a row stored twice would still show.
    const auto rowsOf = [&](std::int64_t position)
    {
        std::multiset<std::int64_t> rows;
        const auto range = positions.equal_range(position);
        for (auto it = range.first; it != range.second; ++it)
            rows.insert(it->second);
        return rows;
    };
    EXPECT_EQ(rowsOf(50), (std::multiset<std::int64_t>{0, 2}));
    EXPECT_EQ(rowsOf(51), (std::multiset<std::int64_t>{1}));
    // There is one entry per input row, not per group: three rows, two groups.
    EXPECT_EQ(block->hashTable->keyRows.size(), 3U);
    EXPECT_EQ(block->hashTable->nodeName, "d");
    // Group 51 holds only row 1, so its whole text can be checked; for group 50, with rows 0 and
    // 2, just the heading is.
    EXPECT_THAT(printed, testing::HasSubstr("-----------51\n1\n"));
    EXPECT_THAT(printed, testing::HasSubstr("-----------50\n"));
    EXPECT_TRUE(run.Operator("d").stepStatistics.empty());
}

// Without rows the block still has both columns and a hash table, which is merely empty.
TEST(DistinctTest, EmptyInputWithPositionsPrintsNothing)
{
    CPlanRun run;
    run.sources["src"] = Keys({});
    testing::internal::CaptureStdout();
    const auto block = run.Run(DistinctPlan("DISTINCT_WITH_POSITION_PLAN_NODE", R"(,"sid":"pos")"), "d");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(block->table->getRowCount(), 0U);
    EXPECT_EQ(block->table->getColumnCount(), 2U);
    EXPECT_TRUE(block->hashTable->positionRows.empty());
}

TEST(DistinctTest, FailuresCarryTheirTexts)
{
    // A node without an input still resolves its roots, then fails its own check.
    const std::string two = R"({"nodes":{"a":)" + SourceNode({"k"}) +
                            R"(,"d":{"type":"TYPE","columns":["k"],"sid":"SID"}},"edges":[["d","a"]]})";
    // Fills the two upper-case placeholders in a copy of the plan, so the same text serves both
    // node types. The search is case-sensitive and thus passes over the type and sid property
    // names.
    const auto replace = [](std::string text, const std::string& type, const std::string& sid)
    {
        text.replace(text.find("TYPE"), 4, type);
        text.replace(text.find("SID"), 3, sid);
        return text;
    };
    const struct
    {
        std::string plan;
        std::string message;
    } cases[] = {
        {replace(two, "DISTINCT_PLAN_NODE", "s"), "CDistinct::size() != 1"},
        {replace(two, "DISTINCT_WITH_POSITION_PLAN_NODE", "s"), "CDistinctWithPos::size() != 1"},
        {R"({"nodes":{"src":)" + SourceNode({"k"}) +
             R"(,"d":{"type":"DISTINCT_WITH_POSITION_PLAN_NODE","columns":["k"],"sid":""}},"edges":[["src","d"]]})",
         "CDistinctPosPlanNode: sid is empty"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        CPlanRun run;
        // One table stands under three names, so each plan finds its source whether it calls it a
        // or src.
        run.sources["a"] = run.sources["b"] = run.sources["src"] = Keys({Cell{1}});
        EXPECT_EQ(run.Failure(c.plan), c.message);
    }
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
