/*
 * Checks the operator that adds an integer key column, skey2, to its rows. The "dim" input
 * supplies the stored keys, and new keys continue above the largest of them. Without a group each
 * row gets a new key; with one, a group either keeps the key its rows share or receives a single
 * new one. In the grouped form block 0 holds all rows and block 1 those that were given a new key.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/operators/tests/OperatorPlan.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

using Table = std::vector<std::vector<std::string>>;

// Both arguments are pasted into the JSON, so a non-empty one must start with a comma. The edge
// text ",0" turns ["sk","out"] into ["sk","out",0], which names the block to read.
std::string KeyPlan(const std::string& extra, const std::string& consumerEdge)
{
    return R"({"nodes":{"dim":)" + SourceNode({"skey"}) + R"(,"rows":)" + SourceNode({"g", "skey"}) +
           R"(,"sk":{"type":"SURROGATE_KEY_PLAN_NODE","columns":["g"],"skey":{"skey":"skey2"})" + extra +
           R"(},"out":{"type":"DISTINCT_PLAN_NODE","columns":["g"]}},)"
           R"("edges":[["dim","sk"],["rows","sk"],["sk","out")" +
           consumerEdge + "]]}";
}

std::shared_ptr<CTable> Dimension(const std::vector<Cell>& keys)
{
    std::vector<std::vector<Cell>> rows;
    for (const auto& key : keys)
        rows.push_back({key});
    return MakeTable({{"skey", ColumnType::INT32}}, rows);
}

std::shared_ptr<CTable> Rows2(const std::vector<std::pair<Cell, Cell>>& groupsAndKeys)
{
    std::vector<std::vector<Cell>> rows;
    for (const auto& [group, key] : groupsAndKeys)
        rows.push_back({group, key});
    return MakeTable({{"g", ColumnType::STRING}, {"skey", ColumnType::INT32}}, rows);
}

TEST(SurrogateKeyTest, PlainKeysContinueFromTheLargestStoredKey)
{
    // With no stored keys counting starts at 1. In the second case NULL is passed over and 9 is
    // the largest, so the rows get 10 and 11.
    const struct
    {
        std::vector<Cell> stored;
        Table expected;
    } cases[] = {
        {{}, {{"a", "null", "1"}, {"b", "null", "2"}}},
        {{Cell{4}, Cell{9}, kNull, Cell{2}}, {{"a", "null", "10"}, {"b", "null", "11"}}},
    };
    for (const auto& c : cases)
    {
        CPlanRun run;
        run.sources["dim"] = Dimension(c.stored);
        run.sources["rows"] = Rows2({{"a", kNull}, {"b", kNull}});
        run.Run(KeyPlan("", ""), "out");
        auto& op = run.Operator("sk");
        // Without a group the block number selects nothing: 7 here and 0 below give the same rows.
        const auto block = op.GetNext(7);
        EXPECT_EQ(Rows(*block->table), c.expected);
        // The new column uses the very dictionary of the stored keys, not one of its own.
        EXPECT_EQ(block->table->getDictionaryByName("skey2"),
                  run.sources["dim"]->getDictionaryByName("skey"));
        // Every call keys the rows again, with the same keys.
        const auto again = op.GetNext(0);
        EXPECT_NE(again, block);
        EXPECT_EQ(Rows(*again->table), c.expected);
    }
}

TEST(SurrogateKeyTest, GroupsKeepTheirSharedKeyOrGetOneNewKeyEach)
{
    CPlanRun run;
    run.sources["dim"] = Dimension({Cell{7}, Cell{8}});
    // All three x rows carry 7, so the group has one shared key. The y rows mix 7 with NULL and
    // the z rows 7 with 8, so neither can keep a key. The largest stored key is 8, so new ones
    // start at 9.
    run.sources["rows"] = Rows2({{"x", 7}, {"y", 7}, {"x", 7}, {"y", kNull}, {"z", 7}, {"z", 8}, {"x", 7}});
    run.Run(KeyPlan(R"(,"group":"g")", ",0"), "out");
    auto& op = run.Operator("sk");
    const Table all = Rows(*op.GetNext(0)->table);
    const Table inserted = Rows(*op.GetNext(1)->table);
    // x keeps 7; y and z get 9 and 10 in the group map's order.
    ASSERT_EQ(all.size(), 7U);
    for (const std::size_t row : {0, 2, 6})
        EXPECT_EQ(all[row][2], "7");
    EXPECT_EQ(all[1][2], all[3][2]);
    EXPECT_EQ(all[4][2], all[5][2]);
    // Compared as a set, because either of the two groups may come first and get 9.
    EXPECT_EQ((std::set<std::string>{all[1][2], all[4][2]}), (std::set<std::string>{"9", "10"}));
    ASSERT_EQ(inserted.size(), 4U);
    std::multiset<std::string> insertedGroups;
    for (const auto& row : inserted)
        insertedGroups.insert(row[0]);
    EXPECT_EQ(insertedGroups, (std::multiset<std::string>{"y", "y", "z", "z"}));
    // Rows of one group stand together: if the first two match, the other two must be the second
    // group.
    EXPECT_EQ(inserted[0][0], inserted[1][0]);
}

TEST(SurrogateKeyTest, FailuresCarryTheirTexts)
{
    CPlanRun text;
    text.sources["dim"] = MakeTable({{"skey", ColumnType::STRING}}, {{Cell{"k"}}});
    text.sources["rows"] = Rows2({{"a", kNull}});
    EXPECT_EQ(text.Failure(KeyPlan("", "")), "CMaxSKFunctor: is not integer");

    CPlanRun wide;
    // 2147483647 is the largest signed 32-bit value. The 64-bit column can hold it, but the next
    // key cannot fit, and the operator fails instead of wrapping to a negative key.
    wide.sources["dim"] = MakeTable({{"skey", ColumnType::INT64}}, {{Cell{std::int64_t{2147483647}}}});
    wide.sources["rows"] = Rows2({{"a", kNull}});
    EXPECT_EQ(wide.Failure(KeyPlan("", "")),
              "CSurrogateKeyOperator: new surrogate key 2147483648 is beyond the 32-bit range. Node: sk");
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
