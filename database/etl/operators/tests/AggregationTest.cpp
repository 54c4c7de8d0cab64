/*
 * Runs aggregation plan nodes over small in-memory tables and compares the rows, column names and
 * step statistics with expected values. A test builds its table with Input, sets it as source
 * "src" of a CPlanRun, then runs a plan text from AggPlan in which node "a" reads "src"; the
 * source must be set before the run starts. Cells are compared as text, with "null" for a null
 * cell. The column r names the input row, so an expected row shows both the aggregated value and
 * the row it was taken from.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/operators/tests/OperatorPlan.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

using Table = std::vector<std::vector<std::string>>;

// Both arguments are spliced in as raw JSON, so they have to be complete arrays; "[]" as keys
// makes the whole input one group.
std::string AggPlan(const std::string& keys, const std::string& aggregates)
{
    // The doubled brace before "edges" closes node "a" and then the "nodes" object, so an extra
    // field for the node has to go before it.
    return R"({"nodes":{"src":)" + SourceNode({"g", "v", "r"}) +
           R"(,"a":{"type":"AGG_PLAN_NODE","columns":)" + keys + R"(,"agg":)" + aggregates +
           R"(}},"edges":[["src","a"]]})";
}

// Here the argument is a bare name, which gets its quotes from the text. The ref column r makes
// the output show which row the aggregate selected.
std::string One(const std::string& type)
{
    return R"([{"type":")" + type + R"(","src_column":"v","dst_column":"out","ref_columns":["r"]}])";
}

/// Rows (g, v, r) with r naming the row.
std::shared_ptr<CTable> Input(ColumnType valueType, const std::vector<std::pair<Cell, Cell>>& groupsAndValues)
{
    std::vector<std::vector<Cell>> rows;
    // Row i gets the text "r" + i, so the third pair is r2. An empty list leaves a table with
    // typed columns and no rows.
    for (std::size_t i = 0; i < groupsAndValues.size(); ++i)
        rows.push_back({groupsAndValues[i].first, groupsAndValues[i].second, Cell{"r" + std::to_string(i)}});
    return MakeTable({{"g", ColumnType::INT32}, {"v", valueType}, {"r", ColumnType::STRING}}, rows);
}

// Gives every value the key 1, so the position of a value in the list is also its number in r: the
// second value belongs to r1.
std::vector<std::pair<Cell, Cell>> OneGroup(const std::vector<Cell>& values)
{
    std::vector<std::pair<Cell, Cell>> rows;
    for (const auto& value : values)
        rows.emplace_back(Cell{1}, value);
    return rows;
}

// A group of rows 0, 1, 2 comes out of the map as 0, 2, 1, which decides
// between equal values.
TEST(AggregationTest, EachAggregateWritesItsValueAndTheSelectedRowsReferenceCells)
{
    // With the visiting order 0, 2, 1, the minimum of 5, 3, 3 comes from r2: it is met before r1,
    // and an equal value does not replace it. Two nulls report r1 instead. AGG_TASK_STATUS follows
    // its own ranking, not size: 40 wins over 30, 20 over 40, and 30 over 10. Its result need not
    // be an input value, since 15 and 99 give 10.
    const struct
    {
        std::string type;
        // Type of column v only; the key and reference columns keep their types in all cases.
        ColumnType valueType;
        std::vector<Cell> values;
        Table expected;  // (g, out, r)
    } cases[] = {
        {"AGG_MIN", ColumnType::INT32, {Cell{5}, Cell{3}, Cell{3}}, {{"1", "3", "r2"}}},
        {"AGG_MIN", ColumnType::INT32, {kNull, Cell{7}, kNull}, {{"1", "7", "r1"}}},
        {"AGG_MIN", ColumnType::INT32, {kNull, kNull}, {{"1", "null", "r1"}}},
        {"AGG_MIN", ColumnType::STRING, {Cell{"b"}, Cell{"ab"}, Cell{"a"}}, {{"1", "a", "r2"}}},
        {"AGG_MAX", ColumnType::INT32, {Cell{2}, Cell{9}, Cell{9}}, {{"1", "9", "r2"}}},
        {"AGG_MAX", ColumnType::INT32, {kNull, kNull}, {{"1", "null", "r1"}}},
        {"AGG_MAX", ColumnType::INT64_U, {Cell{-4}, Cell{-9}}, {{"1", "-4", "r0"}}},
        {"AGG_MAX_ALL",
         ColumnType::INT32,
         {Cell{4}, Cell{7}, Cell{2}, Cell{7}},
         {{"1", "7", "r3"}, {"1", "7", "r1"}}},
        {"AGG_MAX_ALL", ColumnType::INT32, {Cell{4}}, {{"1", "4", "r0"}}},
        {"AGG_TASK_STATUS", ColumnType::INT32, {Cell{30}, Cell{40}, Cell{30}}, {{"1", "40", "r1"}}},
        {"AGG_TASK_STATUS", ColumnType::INT64, {Cell{40}, Cell{20}, Cell{40}}, {{"1", "20", "r1"}}},
        {"AGG_TASK_STATUS", ColumnType::INT16, {Cell{30}, Cell{10}, Cell{30}}, {{"1", "30", "r2"}}},
        {"AGG_TASK_STATUS", ColumnType::INT32, {Cell{15}, Cell{99}}, {{"1", "10", "r0"}}},
    };
    for (const auto& c : cases)
    {
        // Several cases share a type, so the expected rows are added to tell them apart in a
        // failure message.
        SCOPED_TRACE(c.type + " " + testing::PrintToString(c.expected));
        CPlanRun run;
        run.sources["src"] = Input(c.valueType, OneGroup(c.values));
        const auto block = run.Run(AggPlan(R"(["g"])", One(c.type)), "a");
        EXPECT_EQ(Rows(*block->table), c.expected);
        // Fixes the column order too: key, aggregated value, then reference column.
        EXPECT_EQ(GetColumnNames(*block->table), (std::vector<std::string>{"g", "out", "r"}));
    }
}

TEST(AggregationTest, LanguageMasksTheGroupsLanguageNumbers)
{
    // A value n sets bit n: 0 and 3 give 1 + 8 = 9. A -1 in the group makes the whole mask -1,
    // whatever 5 and 7 add. The value 64 lands on bit 0 again and gives 1.
    const struct
    {
        std::vector<Cell> values;
        std::string mask;
    } cases[] = {
        {{Cell{0}, Cell{3}}, "9"},
        {{Cell{5}, Cell{-1}, Cell{7}}, "-1"},
        {{Cell{64}}, "1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mask);
        CPlanRun run;
        // The column has to be 64 bits wide; the same aggregate over an INT32 column fails, as
        // FailuresCarryTheirTexts checks.
        run.sources["src"] = Input(ColumnType::INT64_U, OneGroup(c.values));
        const auto block = run.Run(
            AggPlan(R"(["g"])", R"([{"type":"AGG_LANGUAGE","src_column":"v","dst_column":"lbits"}])"), "a");
        EXPECT_EQ(Rows(*block->table), (Table{{"1", c.mask}}));
    }
}

TEST(AggregationTest, GroupsComeInMapOrderWithTheirOwnKeyCells)
{
    // In the first case key 2 holds 5 in r0 and 9 in r2, so its row is 9 from r2, while key 8 has
    // only r1. In full mode both rows of key 2 with the maximum 7 are kept and its row with 3 is
    // dropped, so two groups give three rows.
    const struct
    {
        std::string name;
        std::string aggregates;
        std::vector<std::pair<Cell, Cell>> rows;
        Table expected;
        // Number of distinct keys, a null key included; it can be smaller than the number of
        // output rows.
        std::uint64_t groups;
    } cases[] = {
        {"latest row per key",
         One("AGG_MAX"),
         {{Cell{2}, Cell{5}}, {Cell{8}, Cell{7}}, {Cell{2}, Cell{9}}},
         {{"2", "9", "r2"}, {"8", "7", "r1"}},
         2},
        {"null keys form one group",
         One("AGG_MIN"),
         {{kNull, Cell{5}}, {Cell{2}, Cell{1}}, {kNull, Cell{4}}},
         {{"null", "4", "r2"}, {"2", "1", "r1"}},
         2},
        // Every row that a FULL aggregate keeps carries the key of its own group.
        {"full mode",
         One("AGG_MAX_ALL"),
         {{Cell{2}, Cell{7}}, {Cell{8}, Cell{1}}, {Cell{2}, Cell{7}}, {Cell{2}, Cell{3}}},
         {{"2", "7", "r0"}, {"2", "7", "r2"}, {"8", "1", "r1"}},
         2},
        {"empty input", One("AGG_MAX"), {}, {}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlanRun run;
        run.sources["src"] = Input(ColumnType::INT32, c.rows);
        const auto block = run.Run(AggPlan(R"(["g"])", c.aggregates), "a");
        EXPECT_EQ(Rows(*block->table), c.expected);
        auto& op = run.Operator("a");
        // An assertion that stops the test, because the checks below index both entries.
        ASSERT_EQ(op.stepStatistics.size(), 2U);
        EXPECT_EQ(op.stepStatistics[0].label, "hash");
        EXPECT_EQ(op.stepStatistics[0].rowCount, c.rows.size());
        // The two steps fill different counters: "hash" reports input rows in the first, "agg"
        // reports groups in the second, and each leaves the other unset.
        EXPECT_FALSE(op.stepStatistics[0].secondRowCount.has_value());
        EXPECT_EQ(op.stepStatistics[1].label, "agg");
        EXPECT_EQ(op.stepStatistics[1].secondRowCount, c.groups);
        EXPECT_FALSE(op.stepStatistics[1].rowCount.has_value());
        EXPECT_EQ(op.stepStatistics[1].type, 2);
        // A further call after the run hands back the same block instead of aggregating again.
        EXPECT_EQ(op.GetNext(1), block);
    }
}

TEST(AggregationTest, WithoutKeysTheWholeInputIsOneRow)
{
    // The columns come out as hi, r, lo: a reference column directly follows the value of its own
    // aggregate. Without keys even an empty input gives a row, whereas with keys it gives none.
    const struct
    {
        std::string name;
        std::vector<std::pair<Cell, Cell>> rows;
        Table expected;
    } cases[] = {
        {"rows", {{Cell{1}, Cell{4}}, {Cell{2}, Cell{6}}}, {{"6", "r1", "4"}}},
        {"no rows: one row of nulls", {}, {{"null", "null", "null"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlanRun run;
        run.sources["src"] = Input(ColumnType::INT32, c.rows);
        const auto block = run.Run(
            AggPlan("[]", R"([{"type":"AGG_MAX","src_column":"v","dst_column":"hi","ref_columns":["r"]},)"
                          R"({"type":"AGG_MIN","src_column":"v","dst_column":"lo"}])"),
            "a");
        EXPECT_EQ(Rows(*block->table), c.expected);
        // The group count stays 0 without keys, although one row is written.
        EXPECT_EQ(run.Operator("a").stepStatistics[1].secondRowCount, 0U);
    }
}

TEST(AggregationTest, FailuresCarryTheirTexts)
{
    // Seven key columns: g, v and r, and then g four more times under new names. Together with one
    // aggregate this is refused.
    const std::string seven = R"(["g","v","r",{"src_column":"g","dst_column":"g2"},)"
                              R"({"src_column":"g","dst_column":"g3"},{"src_column":"g","dst_column":"g4"},)"
                              R"({"src_column":"g","dst_column":"g5"}])";
    const struct
    {
        std::string keys;
        std::string aggregates;
        std::string message;
    } cases[] = {
        {seven, R"([{"type":"AGG_MAX","src_column":"v","dst_column":"x"}])", "agg not enough parameters"},
        {R"(["g"])",
         R"([{"type":"AGG_MAX_ALL","src_column":"v","dst_column":"x"},{"type":"AGG_MAX","src_column":"v","dst_column":"y"}])",
         "FULL aggregate function cannot be mixed with other aggregate function."},
        {R"(["g"])", R"([{"type":"AGG_LANGUAGE","src_column":"v","dst_column":"x"}])",
         "CAggregateLanguage::Process() input data is not i64."},
        {R"(["g"])", R"([{"type":"AGG_TASK_STATUS","src_column":"r","dst_column":"x"}])",
         "CAggregateClientTaskFunctor: is not integer."},
        {R"(["g"])", R"([{"type":"AGG_SUM","src_column":"v","dst_column":"x"}])",
         "AggregationFunctionTypeFromString"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        CPlanRun run;
        // One row is enough for the cases that fail on a column's type: v is INT32, which
        // AGG_LANGUAGE refuses, and r is a string, which AGG_TASK_STATUS refuses.
        run.sources["src"] = Input(ColumnType::INT32, {{Cell{1}, Cell{2}}});
        EXPECT_EQ(run.Failure(AggPlan(c.keys, c.aggregates)), c.message);
    }
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
