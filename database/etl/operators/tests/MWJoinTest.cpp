/*
 * Joins a fact table with two dimension tables through the MWJOIN_PLAN_NODE and checks the rows,
 * their exact order and the recorded build and probe steps. StarPlan writes the plan, while Fact
 * and Dimension make tables whose output values name the row they came from, so a result row shows
 * directly which input rows were combined.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/operators/tests/OperatorPlan.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

using Table = std::vector<std::vector<std::string>>;

// The join numbers its inputs in the order of the edges: 1 is the fact, 2 and 3 are the
// dimensions. The parameter names the fact column that the second dimension joins on; another
// value than "csn" makes the two clauses use different fact columns.
std::string StarPlan(const std::string& thirdClauseKey = "csn")
{
    return R"({"nodes":{"f":)" + SourceNode({"csn", "other", "name"}) + R"(,"d1":)" +
           SourceNode({"csn", "skey"}) + R"(,"d2":)" + SourceNode({"csn", "skey"}) +
           R"(,"j":{"type":"MWJOIN_PLAN_NODE","1":["name"],"2":[{"src_column":"skey","dst_column":"a_skey"}],)"
           R"("3":[{"src_column":"skey","dst_column":"b_skey"}],)"
           R"("join_clauses":[{"1":["csn"],"2":["csn"]},{"1":[")" +
           thirdClauseKey + R"("],"3":["csn"]}]}},"edges":[["f","j"],["d1","j"],["d2","j"]]})";
}

// Both key columns get the same value, so a plan that joins on "other" differs from the normal one
// in the column it names, not in the data.
std::shared_ptr<CTable> Fact(const std::vector<int>& csns)
{
    std::vector<std::vector<Cell>> rows;
    for (std::size_t i = 0; i < csns.size(); ++i)
        rows.push_back({csns[i], csns[i], Cell{"f" + std::to_string(i)}});
    return MakeTable({{"csn", ColumnType::INT64}, {"other", ColumnType::INT64}, {"name", ColumnType::STRING}},
                     rows);
}

/// Dimension rows whose skey is the row number.
std::shared_ptr<CTable> Dimension(const std::vector<int>& csns)
{
    std::vector<std::vector<Cell>> rows;
    for (std::size_t i = 0; i < csns.size(); ++i)
        rows.push_back({csns[i], static_cast<std::int64_t>(i)});
    return MakeTable({{"csn", ColumnType::INT64}, {"skey", ColumnType::INT32}}, rows);
}

TEST(MWJoinTest, EveryCombinationOfMatchesInOdometerOrder)
{
    // Fact csn 1 matches rows 3 and 8 of the first dimension and 5 and 6 of
    // the second; csn 2 matches rows 2, 4 and 9 of the first and 0 of the
    // second; csn 3 has no match in the second.
    const std::vector<int> first = {0, 0, 2, 1, 2, 0, 0, 3, 1, 2};
    const std::vector<int> second = {2, 0, 0, 0, 0, 1, 1};
    const struct
    {
        std::string name;
        std::vector<int> fact;
        std::vector<int> first;
        std::vector<int> second;
        Table expected;
    } cases[] = {
        {"star",
         {1, 3, 2},
         first,
         second,
         {{"f0", "3", "5"},
          {"f0", "8", "5"},
          {"f0", "3", "6"},
          {"f0", "8", "6"},
          {"f2", "2", "0"},
          {"f2", "9", "0"},
          {"f2", "4", "0"}}},
        {"no fact rows", {}, first, second, {}},
        {"an empty dimension", {1, 2}, first, {}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlanRun run;
        run.sources["f"] = Fact(c.fact);
        run.sources["d1"] = Dimension(c.first);
        run.sources["d2"] = Dimension(c.second);
        const auto block = run.Run(StarPlan(), "j");
        // Not sorted first, because the order is part of the check. The first dimension turns
        // fastest: f0 gives 3 and 8 with 5, then 3 and 8 with 6. Matches within a dimension need
        // not ascend, as f2 gives 2, 9, 4. The fact row f1 with csn 3 is dropped for want of a
        // match in the second dimension.
        EXPECT_EQ(Rows(*block->table), c.expected);
        EXPECT_EQ(GetColumnNames(*block->table), (std::vector<std::string>{"name", "a_skey", "b_skey"}));
        auto& op = run.Operator("j");
        std::vector<std::string> labels;
        for (const auto& entry : op.stepStatistics)
            labels.push_back(entry.label);
        // One phash entry per dimension, then a hash and a probe. The four entries are expected
        // even when the fact or a dimension is empty.
        EXPECT_EQ(labels, (std::vector<std::string>{"phash", "phash", "hash", "probe"}));
        EXPECT_EQ(op.stepStatistics[0].rowCount, c.first.size());
        EXPECT_EQ(op.stepStatistics[3].rowCount, c.fact.size());
        EXPECT_EQ(op.GetNext(2), block);
    }
}

// The single rows would match on either column, so the refusal comes from the clauses alone.
TEST(MWJoinTest, DimensionsOnDifferentFactColumnsFailAfterTheBuild)
{
    CPlanRun run;
    run.sources["f"] = Fact({1});
    run.sources["d1"] = Dimension({1});
    run.sources["d2"] = Dimension({1});
    EXPECT_EQ(run.Failure(StarPlan("other")), "sameFactClause == false");
    // The three build entries are there but the probe is missing, which places the failure between
    // the two phases.
    EXPECT_EQ(run.Operator("j").stepStatistics.size(), 3U);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
