/*
 * Checks the operator that puts the rows of several inputs one after another under the node's
 * columns. The two sources list the same columns in opposite order, so the results prove matching
 * by name. The failure test covers too few inputs and columns whose dictionaries are not shared.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/operators/tests/OperatorPlan.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

using Table = std::vector<std::vector<std::string>>;

const std::string kUnion =
    R"({"nodes":{"a":)" + SourceNode({"k", "v"}) + R"(,"b":)" + SourceNode({"v", "k"}) +
    R"(,"u":{"type":"UNION_PLAN_NODE","columns":["v","k"]}},"edges":[["a","u"],["b","u"]]})";

// The pairs are (k, v) whatever the order; order decides just where each value is placed. The pair
// (1, 10) becomes the row 10, 1 when v comes first.
std::shared_ptr<CTable> Input(const std::vector<std::string>& order,
                              const std::vector<std::pair<int, int>>& rows)
{
    std::vector<std::vector<Cell>> cells;
    for (const auto& [k, v] : rows)
        cells.push_back(order.front() == "k" ? std::vector<Cell>{k, v} : std::vector<Cell>{v, k});
    return MakeTable({{order[0], ColumnType::INT32}, {order[1], ColumnType::INT32}}, cells);
}

TEST(UnionTest, PresentsEveryInputsRowsInInputOrderUnderTheNodesColumns)
{
    // The second case has (1, 10) in both inputs, and both copies stay: the union removes no
    // duplicates.
    const struct
    {
        std::vector<std::pair<int, int>> a;
        std::vector<std::pair<int, int>> b;
        Table expected;  // (v, k)
    } cases[] = {
        {{{1, 10}, {2, 20}, {3, 30}}, {}, {{"10", "1"}, {"20", "2"}, {"30", "3"}}},
        {{{1, 10}}, {{1, 10}, {4, 40}}, {{"10", "1"}, {"10", "1"}, {"40", "4"}}},
    };
    for (const auto& c : cases)
    {
        CPlanRun run;
        run.sources["a"] = Input({"k", "v"}, c.a);
        run.sources["b"] = Input({"v", "k"}, c.b);
        const auto block = run.Run(kUnion, "u");
        EXPECT_EQ(Rows(*block->table), c.expected);
        EXPECT_EQ(GetColumnNames(*block->table), (std::vector<std::string>{"v", "k"}));
        // After the run both inputs hold the same dictionary for v, which the operator requires,
        // as the failure test shows.
        EXPECT_EQ(run.sources["a"]->getDictionaryByName("v"), run.sources["b"]->getDictionaryByName("v"));
        auto& source = static_cast<CTestSourceOperator&>(run.Operator("a"));
        // A later pull returns the same block whatever its number, and the source's count of 1
        // shows that it was not asked again.
        EXPECT_EQ(run.Operator("u").GetNext(4), block);
        EXPECT_EQ(source.pulls, 1);
    }
}

TEST(UnionTest, FailuresCarryTheirTexts)
{
    CPlanRun one;
    one.sources["a"] = Input({"k", "v"}, {});
    EXPECT_EQ(one.Failure(R"({"nodes":{"a":)" + SourceNode({"k", "v"}) +
                          R"(,"u":{"type":"UNION_PLAN_NODE","columns":["k"]}},"edges":[["a","u"]]})"),
              "CUnionPlanNode::ComputeRoots(): operator require at least 2 child.");

    CPlanRun run;
    run.sources["a"] = Input({"k", "v"}, {{1, 2}});
    run.sources["b"] = Input({"v", "k"}, {{1, 2}});
    run.Run(kUnion, "u");
    auto& op = run.Operator("u");
    // Without this reset the operator would return the block it kept and not look at the
    // dictionaries again.
    op.outputBlock.reset();
    // A fresh dictionary in one input breaks the sharing for k, although name and type still
    // agree.
    run.sources["b"]->setDictionaryByName("k", CreateDictionary(ColumnType::INT32));
    EXPECT_THAT([&] { op.GetNext(-1); },
                testing::ThrowsMessage<std::runtime_error>(
                    "Columns with name 'k' and 'k' do not share same dicts. Node: u"));
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
