/*
 * Runs a five-node plan in which a dimension node matches log rows with stored dimension rows,
 * then checks the node's three outputs. The keys given to new values are read from output 1 and
 * reused as the expected keys of output 0, so the outputs must agree with each other without the
 * test fixing which new value gets which key. A second test removes one input edge and expects the
 * run to fail with a text naming the node.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/operators/tests/OperatorPlan.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

using Table = std::vector<std::vector<std::string>>;

// The second test cuts the exact text of the dim edge, so that edge must keep its spelling without
// spaces and be followed by another edge.
const std::string kDimensionPlan = R"({"nodes":{
    "logs":{"type":"SCAN_PLAN_NODE","table":"tbl_log","columns":["csn","ProcessName"]},
    "dim":{"type":"SCAN_PLAN_NODE","table":"tbld_processname","columns":["ProcessName","skey"]},
    "d":{"type":"DIMENSION_PLAN_NODE","columns":["csn","ProcessName","skey"],"dim":["ProcessName"],
         "skey":{"src_column":"skey","dst_column":"skey"}},
    "facts":{"type":"DISTINCT_PLAN_NODE","columns":["csn","skey"]},
    "inserts":{"type":"DISTINCT_PLAN_NODE","columns":["ProcessName","skey"]}},
  "edges":[["dim","d"],["logs","d"],["d","facts"],["d","inserts",1]]})";

// Takes the table by value, so the caller's rows keep their order. Cells compare as text.
Table Sorted(Table rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST(DimensionTest, LogRowsAreKeyedAgainstTheDimensionTable)
{
    CPlanRun run;
    run.sources["logs"] = MakeTable({{"csn", ColumnType::INT64}, {"ProcessName", ColumnType::STRING}},
                                    {{10, "b"}, {11, "c"}, {12, "a"}, {13, "d"}, {14, "c"}});
    run.sources["dim"] =
        MakeTable({{"ProcessName", ColumnType::STRING}, {"skey", ColumnType::INT32}}, {{"a", 1}, {"b", 7}});
    run.Run(kDimensionPlan, "facts");
    auto& op = run.Operator("d");

    // Output 1: the new values with the keys after the largest stored one.
    const Table added = Rows(*op.GetNext(1)->table);
    // The logs hold b, c, a, d and c; a and b are stored, and the repeated c counts once, which
    // leaves two new rows. The lines below index both, hence the assertion.
    ASSERT_EQ(added.size(), 2U);
    const Table addedSorted = Sorted(added);
    EXPECT_EQ(addedSorted[0][0], "c");
    EXPECT_EQ(addedSorted[1][0], "d");
    // The largest stored key is 7, so the new ones are 8 and 9. Comparing sets leaves open which
    // value got which key.
    EXPECT_EQ(std::set<std::string>({added[0].back(), added[1].back()}), (std::set<std::string>{"8", "9"}));
    const std::string keyOfC = addedSorted[0].back();
    const std::string keyOfD = addedSorted[1].back();

    // Output 0: every log row with its key, known values keeping theirs.
    auto& rows = *op.GetNext(-1)->table;
    // An index that names no separate output, here 7, gives the same block as 0.
    EXPECT_EQ(op.GetNext(0), op.GetNext(7));
    std::vector<std::string> names = GetColumnNames(rows);
    // Columns are found by name, so their order in the output doesn't matter.
    const auto csn = std::find(names.begin(), names.end(), "csn") - names.begin();
    const auto skey = std::find(names.begin(), names.end(), "skey") - names.begin();
    Table keyed;
    for (const auto& row : Rows(rows))
        keyed.push_back({row[static_cast<std::size_t>(csn)], row[static_cast<std::size_t>(skey)]});
    EXPECT_EQ(Sorted(keyed),
              (Table{{"10", "7"}, {"11", keyOfC}, {"12", "1"}, {"13", keyOfD}, {"14", keyOfC}}));

    // Output 2: the stored and the new dimension rows.
    const Table all = Rows(*op.GetNext(2)->table);
    // Two stored rows, a and b, plus the two new ones, c and d.
    EXPECT_EQ(all.size(), 4U);
}

TEST(DimensionTest, ADimensionNodeWithOneInputFailsBeforeItsSubPlanIsWired)
{
    CPlanRun run;
    run.sources["logs"] = MakeTable({{"csn", ColumnType::INT64}, {"ProcessName", ColumnType::STRING}}, {});
    std::string plan = kDimensionPlan;
    // 12 is the length of the removed text including its comma, which keeps the edge list valid
    // JSON and leaves d with the logs edge alone.
    plan.replace(plan.find(R"(["dim","d"],)"), 12, "");
    EXPECT_EQ(run.Failure(plan), "CDimensionPlanNode::ComputeRoots(): node d requires 2 inputs, has 1");
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
