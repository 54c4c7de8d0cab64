/*
 * Runs a difference node, which keeps the rows of source "new" whose key does not occur in source
 * "old". New and Old build the two tables, DiffPlan joins them in a plan, and both sources have to
 * be set in the CPlanRun before it runs. The first test checks rows, order and step statistics;
 * the second checks how the key columns' dictionaries are shared, calling the operator again after
 * its state has been changed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/operators/tests/OperatorPlan.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

using Table = std::vector<std::vector<std::string>>;

// The diff object maps a key column of "new" to its partner in "old"; by default a is compared
// with x and b with y.
std::string DiffPlan(const std::string& diff = R"({"a":"x","b":"y"})")
{
    return R"({"nodes":{"new":)" + SourceNode({"a", "b", "name"}) + R"(,"old":)" + SourceNode({"x", "y"}) +
           R"(,"d":{"type":"DIFF_PLAN_NODE","columns":["a","b","name"],"diff":)" + diff +
           R"(}},"edges":[["new","d"],["old","d"]]})";
}

// The name column numbers the rows n0, n1 and so on, so that rows with equal keys can be told
// apart in the result.
std::shared_ptr<CTable> New(const std::vector<std::pair<Cell, Cell>>& keys)
{
    std::vector<std::vector<Cell>> rows;
    for (std::size_t i = 0; i < keys.size(); ++i)
        rows.push_back({keys[i].first, keys[i].second, Cell{"n" + std::to_string(i)}});
    return MakeTable({{"a", ColumnType::INT32}, {"b", ColumnType::INT16}, {"name", ColumnType::STRING}},
                     rows);
}

// The types match those of a and b pair by pair, as columns that share a dictionary need.
std::shared_ptr<CTable> Old(const std::vector<std::pair<Cell, Cell>>& keys)
{
    std::vector<std::vector<Cell>> rows;
    for (const auto& [x, y] : keys)
        rows.push_back({x, y});
    return MakeTable({{"x", ColumnType::INT32}, {"y", ColumnType::INT16}}, rows);
}

TEST(DiffTest, KeepsTheNewRowsWhoseKeysTheOldRowsLackInTheirOrder)
{
    // In the first case (2, 8) is dropped and both rows (1, 7) stay, so duplicates are not merged.
    // A null matches a null and also -1: (4, null) meets (4, -1), which leaves only (5, 5). With
    // an empty diff all rows have the same key, so one old row removes every new row.
    const struct
    {
        std::string name;
        std::string diff;
        std::vector<std::pair<Cell, Cell>> left;
        std::vector<std::pair<Cell, Cell>> right;
        Table expected;
        // Hashing and probing are skipped when either side has no rows; only "copy" is left then.
        std::vector<std::string> labels;
    } cases[] = {
        {"both sides",
         R"({"a":"x","b":"y"})",
         {{1, 7}, {2, 8}, {1, 7}},
         {{2, 8}},
         {{"1", "7", "n0"}, {"1", "7", "n2"}},
         {"hash", "probe", "copy"}},
        {"no old rows",
         R"({"a":"x","b":"y"})",
         {{1, 7}, {2, 8}},
         {},
         {{"1", "7", "n0"}, {"2", "8", "n1"}},
         {"copy"}},
        {"no new rows", R"({"a":"x","b":"y"})", {}, {{1, 7}}, {}, {"copy"}},
        {"nulls match nulls and -1",
         R"({"a":"x","b":"y"})",
         {{kNull, 3}, {4, kNull}, {5, 5}},
         {{kNull, 3}, {4, -1}},
         {{"5", "5", "n2"}},
         {"hash", "probe", "copy"}},
        {"empty diff with rows on both sides", "{}", {{1, 7}}, {{2, 8}}, {}, {"hash", "probe", "copy"}},
        {"empty diff without old rows", "{}", {{1, 7}}, {}, {{"1", "7", "n0"}}, {"copy"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlanRun run;
        run.sources["new"] = New(c.left);
        run.sources["old"] = Old(c.right);
        const auto block = run.Run(DiffPlan(c.diff), "d");
        EXPECT_EQ(Rows(*block->table), c.expected);
        EXPECT_EQ(GetColumnNames(*block->table), (std::vector<std::string>{"a", "b", "name"}));
        auto& op = run.Operator("d");
        std::vector<std::string> labels;
        for (const auto& entry : op.stepStatistics)
        {
            labels.push_back(entry.label);
            EXPECT_EQ(entry.type, 6);
        }
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(op.stepStatistics.back().letter, "c");
        // The last step counts the rows written, not the rows read.
        EXPECT_EQ(op.stepStatistics.back().rowCount, c.expected.size());
        // Another call returns the finished block and does not compute the difference again.
        EXPECT_EQ(op.GetNext(2), block);
    }
}

TEST(DiffTest, DictionariesAreSharedOrRefused)
{
    // The domains make each pair share the old column's dictionary.
    CPlanRun run;
    run.sources["new"] = New({{1, 7}});
    run.sources["old"] = Old({{1, 7}});
    run.Run(DiffPlan(), "d");
    EXPECT_EQ(run.sources["new"]->getDictionaryByName("a"), run.sources["old"]->getDictionaryByName("x"));

    const struct
    {
        std::string name;
        std::size_t newRows;
        std::size_t oldRows;
        std::string message;
    } cases[] = {
        {"rows on both sides", 1, 1, "Columns with name 'a' and 'x' do not share same dicts. Node: d"},
        {"no new rows: the new column takes the old dictionary", 0, 1, ""},
        {"no old rows: the old column takes the new dictionary", 1, 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlanRun again;
        again.sources["new"] = New(std::vector<std::pair<Cell, Cell>>(c.newRows, {1, 7}));
        again.sources["old"] = Old(std::vector<std::pair<Cell, Cell>>(c.oldRows, {2, 8}));
        // This first run builds the plan and lets the columns share dictionaries; the lines below
        // then break that state.
        again.Run(DiffPlan(), "d");
        auto& op = again.Operator("d");
        // Without the reset GetNext would return the finished block and never look at the
        // dictionaries again.
        op.outputBlock.reset();
        op.stepStatistics.clear();
        // Gives x a dictionary of its own, so a and x no longer share one although their types
        // still match.
        again.sources["old"]->setDictionaryByName("x", CreateDictionary(ColumnType::INT32));
        // A side without rows has no codes that depend on its dictionary, so it can take over the
        // other one. With rows on both sides equal codes could stand for different values, and the
        // operator throws.
        if (c.message.empty())
        {
            op.GetNext(-1);
            EXPECT_EQ(again.sources["new"]->getDictionaryByName("a"),
                      again.sources["old"]->getDictionaryByName("x"));
        }
        else
        {
            EXPECT_THAT([&] { op.GetNext(-1); }, testing::ThrowsMessage<std::runtime_error>(c.message));
        }
    }
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
