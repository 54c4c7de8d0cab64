/*
 * Joins two small tables through a hash join node and compares the result rows in their exact
 * order. The right table is hashed and the left one probes it. Keys are compared by dictionary
 * codes, so both key columns must share one dictionary, which the run arranges before the join
 * reads them. The remaining tests break that condition on purpose and ask for join types the node
 * refuses.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/operators/tests/OperatorPlan.h"
#include "database/etl/store/DataType.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

using Table = std::vector<std::vector<std::string>>;

// The keys are a JSON array used for both sides, so the key columns have the same names left and
// right. An empty array makes a join without keys. The edge of l comes before that of r.
std::string JoinPlan(const std::string& joinType, const std::string& keys = R"(["id"])")
{
    return R"({"nodes":{"l":)" + SourceNode({"id", "name"}) + R"(,"r":)" + SourceNode({"id", "skey"}) +
           R"(,"j":{"type":"JOIN_PLAN_NODE","joinType":")" + joinType +
           R"(","left_columns":["name"],"right_columns":[{"src_column":"skey","dst_column":"name_skey"}],)"
           R"("join_clause":{"left_columns":)" +
           keys + R"(,"right_columns":)" + keys + R"(}}},"edges":[["l","j"],["r","j"]]})";
}

// The name is l plus the row number, so a result row shows which left row it came from.
std::shared_ptr<CTable> Left(const std::vector<Cell>& ids)
{
    std::vector<std::vector<Cell>> rows;
    for (std::size_t i = 0; i < ids.size(); ++i)
        rows.push_back({ids[i], Cell{"l" + std::to_string(i)}});
    return MakeTable({{"id", ColumnType::INT32}, {"name", ColumnType::STRING}}, rows);
}

/// Right rows whose skey is 100 plus the row number.
std::shared_ptr<CTable> Right(const std::vector<Cell>& ids)
{
    std::vector<std::vector<Cell>> rows;
    for (std::size_t i = 0; i < ids.size(); ++i)
        rows.push_back({ids[i], Cell{static_cast<std::int64_t>(100 + i)}});
    return MakeTable({{"id", ColumnType::INT32}, {"skey", ColumnType::INT32}}, rows);
}

// Right rows 4, 7 and 9 share the key 1.
const std::vector<Cell> kTenRight = {Cell{10}, Cell{11}, Cell{12}, Cell{13}, Cell{1},
                                     Cell{14}, Cell{15}, Cell{1},  Cell{16}, Cell{1}};

// Result rows follow the left rows, and the partners of one left row follow the hash table's
// order. Key 1 is in right rows 4, 7 and 9 but gives 104, 109, 107, so the expected order is not
// the row order. Key 16 is in right row 8 and gives 108, while key 2 has no partner and is dropped
// by the inner join. Null keys match each other: left row 0 meets right row 1 and gives 101.
TEST(HashJoinTest, JoinsOnKeyCodesInProbeAndMultimapOrder)
{
    const struct
    {
        std::string name;
        std::string joinType;
        std::string keys;
        std::vector<Cell> left;
        std::vector<Cell> right;
        Table expected;
    } cases[] = {
        {"one key, three partners",
         "INNER_JOIN",
         R"(["id"])",
         {Cell{1}, Cell{2}, Cell{16}},
         kTenRight,
         {{"l0", "104"}, {"l0", "109"}, {"l0", "107"}, {"l2", "108"}}},
        {"left outer keeps rows without partner",
         "LEFT_OUTER_JOIN",
         R"(["id"])",
         {Cell{2}, Cell{1}, Cell{3}},
         kTenRight,
         {{"l0", "null"}, {"l1", "104"}, {"l1", "109"}, {"l1", "107"}, {"l2", "null"}}},
        {"empty right, inner", "INNER_JOIN", R"(["id"])", {Cell{1}, Cell{2}}, {}, {}},
        {"empty right, left outer",
         "LEFT_OUTER_JOIN",
         R"(["id"])",
         {Cell{1}, Cell{2}},
         {},
         {{"l0", "null"}, {"l1", "null"}}},
        {"empty left, left outer", "LEFT_OUTER_JOIN", R"(["id"])", {}, {Cell{1}}, {}},
        {"null keys match",
         "INNER_JOIN",
         R"(["id"])",
         {kNull, Cell{5}},
         {Cell{5}, kNull},
         {{"l0", "101"}, {"l1", "100"}}},
        {"no keys: every pair",
         "INNER_JOIN",
         "[]",
         {Cell{1}, Cell{2}},
         {Cell{7}, Cell{8}},
         {{"l0", "100"}, {"l0", "101"}, {"l1", "100"}, {"l1", "101"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlanRun run;
        run.sources["l"] = Left(c.left);
        run.sources["r"] = Right(c.right);
        const auto block = run.Run(JoinPlan(c.joinType, c.keys), "j");
        const Table rows = Rows(*block->table);
        EXPECT_EQ(rows, c.expected);
        EXPECT_EQ(GetColumnNames(*block->table), (std::vector<std::string>{"name", "name_skey"}));
        auto& op = run.Operator("j");
        // Asking again with another index returns the block already built.
        EXPECT_EQ(op.GetNext(5), block);
        // A left outer join that produced rows records no step statistics. With an empty left side
        // it does, so that case goes on to the checks below.
        if (c.joinType == "LEFT_OUTER_JOIN" && !rows.empty())
        {
            EXPECT_TRUE(op.stepStatistics.empty());
            continue;
        }
        ASSERT_EQ(op.stepStatistics.size(), 3U);
        // The counts follow the three steps: right rows hashed, left rows probed, result rows
        // copied. The first case has 10, 3 and 4.
        const std::vector<std::pair<std::string, std::size_t>> entries = {
            {"hash", c.right.size()}, {"probe", c.left.size()}, {"copy", rows.size()}};
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            EXPECT_EQ(op.stepStatistics[i].label, entries[i].first);
            EXPECT_EQ(op.stepStatistics[i].rowCount, entries[i].second);
            EXPECT_EQ(op.stepStatistics[i].type, 13);
            EXPECT_EQ(op.stepStatistics[i].name, "j");
        }
        EXPECT_TRUE(op.elapsedMs.has_value());
    }
}

// The run changes the source tables themselves: afterwards both id columns have one dictionary,
// while columns outside the join clause keep their own.
TEST(HashJoinTest, KeyPairsShareTheRightDictionaryAfterTheDomainsAreComputed)
{
    CPlanRun run;
    run.sources["l"] = Left({Cell{1}});
    run.sources["r"] = Right({Cell{1}});
    run.Run(JoinPlan("INNER_JOIN"), "j");
    EXPECT_EQ(run.sources["l"]->getDictionaryByName("id"), run.sources["r"]->getDictionaryByName("id"));
    EXPECT_NE(run.sources["l"]->getDictionaryByName("name"), run.sources["r"]->getDictionaryByName("skey"));
}

TEST(HashJoinTest, KeysWithDifferentDictionariesFailWithTheNodeAndColumns)
{
    CPlanRun run;
    run.sources["l"] = Left({Cell{1}});
    run.sources["r"] = Right({Cell{1}});
    run.Run(JoinPlan("INNER_JOIN"), "j");
    auto& op = run.Operator("j");
    // Without this reset the next call would return the finished block and never look at the keys
    // again.
    op.outputBlock.reset();
    // The dictionary is swapped after the run, because the run itself gives both key columns a
    // common one and would undo an earlier swap.
    run.sources["r"]->setDictionaryByName("id", CreateDictionary(ColumnType::INT32));
    // The operator is asked directly, as another run of the plan would prepare the dictionaries
    // anew.
    EXPECT_THAT([&] { op.GetNext(-1); },
                testing::ThrowsMessage<std::runtime_error>(
                    "Node j: columns with name 'id' and 'id' do not share same dicts."));
}

// Both tables hold a matching key, so the failure comes from the join type alone. Its text names
// the node and the type as written in the plan.
TEST(HashJoinTest, JoinTypesWithoutAProbeFailInInit)
{
    for (const std::string type : {"RIGHT_OUTER_JOIN", "FULL_OUTER_JOIN", "LEFT_OUTER_SEMIJOIN"})
    {
        CPlanRun run;
        run.sources["l"] = Left({Cell{1}});
        run.sources["r"] = Right({Cell{1}});
        EXPECT_EQ(run.Failure(JoinPlan(type)),
                  "CHashJoinOperator: node j: join type " + type + " is not supported");
    }
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
