/*
 * Runs a whole plan that finds the new process names of a batch, with and without imprints, and
 * checks the filter that the diff pushes down to the dimension scan. The fixture rebuilds the
 * engine for a run but keeps the imprint manager, so fingerprints stored once stay visible to
 * later runs of the same test. The test source ignores the filter and hands out its whole table,
 * so the tests inspect the filter's keys directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/duplicity/BasicBloomFilter.h"
#include "database/etl/imprint/MemoryTableImprintManager.h"
#include "database/etl/invoker/DimensionTableImprints.h"
#include "database/etl/operators/tests/OperatorPlan.h"
#include "database/etl/plan/DiffPlanNode.h"
#include "database/etl/plan/PlanText.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

using Table = std::vector<std::vector<std::string>>;

// Has to give the value the diff computes for a row with this one text column; otherwise no stored
// key would match a name of the batch.
std::int32_t Fingerprint(const std::string& text)
{
    return static_cast<std::int32_t>(DuplicityDetection::MurmurHash2(text.data(), text.size(), 0));
}

// New process names of a log batch, distinct, diffed against the stored
// dimension rows, the new ones joined back to the batch and counted per name.
const std::string kRoad = R"({"nodes":{
    "logs":{"type":"SCAN_PLAN_NODE","table":"tbl_log","columns":["csn","name"]},
    "dim":{"type":"SCAN_PLAN_NODE","table":"tbld_processname","columns":["name","skey"]},
    "names":{"type":"DISTINCT_PLAN_NODE","columns":["name"]},
    "diff":{"type":"DIFF_PLAN_NODE","columns":["name"],"diff":{"name":"name"}},
    "join":{"type":"JOIN_PLAN_NODE","left_columns":["csn","name"],"right_columns":[],
            "join_clause":{"left_columns":["name"],"right_columns":["name"]}},
    "agg":{"type":"AGG_PLAN_NODE","columns":["name"],"agg":[{"type":"AGG_MIN","src_column":"csn","dst_column":"first"}]}},
  "edges":[["logs","names"],["names","diff"],["dim","diff"],["logs","join"],["diff","join"],["join","agg"]]})";

class ImprintPushDownTest : public testing::Test
{
protected:
    /// Runs the road with the imprint switch and the diff's dimension columns.
    std::shared_ptr<CBlock> Run(bool imprints, const std::vector<std::string>& dimensionColumns)
    {
        m_run = std::make_unique<CPlanRun>();
        m_run->sources["logs"] =
            MakeTable({{"csn", ColumnType::INT64}, {"name", ColumnType::STRING}},
                      {{1, "cmd.exe"}, {2, "notepad.exe"}, {3, "cmd.exe"}, {4, "calc.exe"}});
        m_run->sources["dim"] = MakeTable({{"name", ColumnType::STRING}, {"skey", ColumnType::INT32}},
                                          {{"notepad.exe", 1}, {"word.exe", 2}});
        auto& engine = *m_run->engine;
        engine.imprints = imprints;
        engine.resources["dimFingerprint"] = std::make_shared<CDimensionTableImprints>(&m_manager);
        // The engine is driven step by step instead of through CPlanRun::Run because the dimension
        // columns are set on the parsed diff node, before the operators are created from it.
        engine.parseFromJson(ParsePlanText(kRoad));
        auto& diff = static_cast<CDiffPlanNode&>(*engine.nodesById.at(engine.nodeIdsByName.at("diff")));
        diff.dimensionKeyColumn = dimensionColumns.empty() ? "" : "skey";
        diff.dimensionValueColumns = dimensionColumns;
        engine.CreateOperators();
        engine.Execute();
        return m_run->Operator("agg").GetNext(-1);
    }

    // Belongs to the latest run, since Run replaces m_run; it is null when no filter was made.
    std::shared_ptr<COperatorPushDownFilter> Filter() { return m_run->Operator("dim").pushDownFilter; }

    // Declared before m_run so that it is destroyed after it: the engine's imprint resource holds
    // its address.
    CMemoryTableImprintManager m_manager;
    std::unique_ptr<CPlanRun> m_run;
};

TEST_F(ImprintPushDownTest, TheRoadGivesTheSameRowsWithAndWithoutImprints)
{
    std::vector<ImprintPair> stored = {{1, Fingerprint("notepad.exe")}, {2, Fingerprint("word.exe")}};
    m_manager.Find("tbld_processname")->MergeScanned(stored);

    const Table off = Rows(*Run(false, {"name"})->table);
    EXPECT_EQ(Filter(), nullptr);
    const Table on = Rows(*Run(true, {"name"})->table);
    ASSERT_NE(Filter(), nullptr);
    // Key 1 is there because "notepad.exe" occurs in the batch. Key 2 belongs to "word.exe", which
    // does not occur, and is there as the last key.
    EXPECT_EQ(Filter()->keys, (std::vector<std::int32_t>{1, 2}));
    // Compared unsorted, so the imprints may change neither the rows nor their order.
    EXPECT_EQ(on, off);
    Table sorted = on;
    std::sort(sorted.begin(), sorted.end());
    // Of the three distinct names "notepad.exe" is already stored. The other two are joined back
    // to the batch, where "cmd.exe" has csn 1 and 3, giving the minimum 1, and "calc.exe" has csn
    // 4.
    EXPECT_EQ(sorted, (Table{{"calc.exe", "4"}, {"cmd.exe", "1"}}));
}

// The order of the runs matters: the empty case has to come before MergeScanned, and the last run
// keeps the filled imprint so that just the missing columns can explain the absent filter.
TEST_F(ImprintPushDownTest, TheFilterNeedsADescriptorAndAFilledImprint)
{
    // An empty imprint gives no filter.
    Run(true, {"name"});
    EXPECT_EQ(Filter(), nullptr);

    // No left row matches: the filter still holds the last key.
    std::vector<ImprintPair> stored = {{5, Fingerprint("other.exe")}, {9, Fingerprint("word.exe")}};
    m_manager.Find("tbld_processname")->MergeScanned(stored);
    Run(true, {"name"});
    ASSERT_NE(Filter(), nullptr);
    EXPECT_EQ(Filter()->keys, (std::vector<std::int32_t>{9}));

    // A diff without dimension columns makes no filter.
    Run(true, {});
    EXPECT_EQ(Filter(), nullptr);
}

TEST_F(ImprintPushDownTest, AMissingImprintResourceFailsWithItsName)
{
    // Builds the run by hand because the fixture's Run would register the very resource whose
    // absence is tested.
    m_run = std::make_unique<CPlanRun>();
    m_run->sources["logs"] = MakeTable({{"csn", ColumnType::INT64}, {"name", ColumnType::STRING}}, {});
    m_run->sources["dim"] = MakeTable({{"name", ColumnType::STRING}, {"skey", ColumnType::INT32}}, {});
    m_run->engine->imprints = true;
    EXPECT_EQ(m_run->Failure(kRoad), "cannot find resource 'dimFingerprint'");
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
