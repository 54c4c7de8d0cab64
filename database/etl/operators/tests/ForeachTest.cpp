/*
 * Runs foreach nodes, which apply a function to every source row, and checks the three functions
 * used here: merging an old and a new task state, turning a status into flags, and replacing
 * resource identifiers by texts. Plans are JSON text whose parameter entries name source and
 * result columns. The merge and flag functions give one row per source row, whereas the identifier
 * function may drop a row or give one per language. Failures are checked by their exact texts,
 * apart from one checked by exception type.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/operators/BRIXTranslator.h"
#include "database/etl/operators/tests/OperatorPlan.h"
#include "database/etl/testing/TestTranslator.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

using Table = std::vector<std::vector<std::string>>;

// Each source pair lists the old column before the new one. The order of the entries is also the
// order of the result columns, which come before task_id.
const std::string kMergeParameters =
    R"([{"src_columns":["old_status","new_status"],"dst_column":"status"},)"
    R"({"src_columns":["old_progress","new_progress"],"dst_column":"progress"},)"
    R"({"src_columns":["old_sequence_no","new_sequence_no"],"dst_column":"sequence_no"},)"
    R"({"src_columns":["old_occurred","new_occurred"],"dst_column":"occurred"}])";

// The parameters go into the plan unquoted, so they must be a complete JSON array; a test can pass
// a shorter one to provoke a failure.
std::string MergePlan(const std::string& parameters = kMergeParameters)
{
    return R"({"nodes":{"src":)" +
           SourceNode({"task_id", "old_status", "new_status", "old_progress", "new_progress",
                       "old_sequence_no", "new_sequence_no", "old_occurred", "new_occurred"}) +
           R"(,"m":{"type":"FOREACH_PLAN_NODE","columns":["task_id"],)"
           R"("functions":[{"type":"OP_MERGE_TASK_STATUS","parameters":)" +
           parameters + R"(}]}},"edges":[["src","m"]]})";
}

// The sequence numbers decide which state wins. With 5 and 7 the new state is taken, with 7 and 5
// the old one stays, and with 6 and 6 the new one is taken. A new status of 10 is the exception:
// with 3 and 4 the sequence number moves on to 4, but status, progress and occurred keep their old
// values. A null old status that is kept comes out as 0, while a null new occurred is taken over
// as null.
TEST(ForeachTest, MergeTaskStatusKeepsTheNewerState)
{
    // (old status, new status, old progress, new progress, old seq, new seq, old occurred, new occurred)
    const struct
    {
        std::string name;
        std::vector<Cell> row;
        std::vector<std::string> merged;  // status, progress, sequence_no, occurred, task_id
    } cases[] = {
        {"newer event", {20, 30, 40, 100, 5, 7, 1001, 1002}, {"30", "100", "7", "1002", "t"}},
        {"older event", {20, 30, 40, 100, 7, 5, 1001, 1002}, {"20", "40", "7", "1001", "t"}},
        {"equal sequence numbers", {20, 40, 40, 100, 6, 6, 1001, 1002}, {"40", "100", "6", "1002", "t"}},
        {"newer status 10", {20, 10, 40, 100, 3, 4, 1001, 1002}, {"20", "40", "4", "1001", "t"}},
        {"null old status", {kNull, 10, 40, 100, 3, 4, 1001, 1002}, {"0", "40", "4", "1001", "t"}},
        {"null new occurred", {20, 30, 40, 100, 3, 4, 1001, kNull}, {"30", "100", "4", "null", "t"}},
    };
    // All cases go into one table, so a single run covers them and result row i belongs to case i.
    std::vector<std::vector<Cell>> rows;
    for (const auto& c : cases)
    {
        // The task id goes in front of the eight case cells, because the column list below starts
        // with task_id.
        rows.push_back({Cell{"t"}});
        rows.back().insert(rows.back().end(), c.row.begin(), c.row.end());
    }
    std::vector<TestColumn> columns = {{"task_id", ColumnType::STRING}};
    for (const std::string name :
         {"old_status", "new_status", "old_progress", "new_progress", "old_sequence_no", "new_sequence_no"})
        columns.push_back({name, ColumnType::INT64});
    columns.push_back({"old_occurred", ColumnType::INT64});
    columns.push_back({"new_occurred", ColumnType::INT64});
    CPlanRun run;
    run.sources["src"] = MakeTable(columns, rows);
    const auto block = run.Run(MergePlan(), "m");
    EXPECT_EQ(GetColumnNames(*block->table),
              (std::vector<std::string>{"status", "progress", "sequence_no", "occurred", "task_id"}));
    const Table merged = Rows(*block->table);
    // The loop indexes the result by case number, so a wrong row count must stop the test here.
    ASSERT_EQ(merged.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(merged[i], cases[i].merged) << cases[i].name;
    EXPECT_EQ(run.Operator("m").GetNext(1), block);
    // The source was pulled once, even though the node was asked for its block a second time.
    EXPECT_EQ(static_cast<CTestSourceOperator&>(run.Operator("src")).pulls, 1);
}

// Statuses 10 and 20 set the running flag, 30 the success flag and 40 the error flag. Other
// values, here 0 and 50, set none of them, and a null task_id passes through unchanged.
TEST(ForeachTest, TransformTaskStatusGivesTheThreeFlags)
{
    CPlanRun run;
    run.sources["src"] = MakeTable({{"result", ColumnType::INT64}, {"task_id", ColumnType::INT32}},
                                   {{10, 1}, {20, 2}, {30, 3}, {40, kNull}, {0, 5}, {50, 6}});
    const auto block = run.Run(
        R"({"nodes":{"src":)" + SourceNode({"result", "task_id"}) +
            R"(,"t":{"type":"FOREACH_PLAN_NODE","columns":["task_id"],"functions":[{"type":"OP_TRANSFORM_TASK_STATUS",)"
            R"("parameters":[{"src_column":"result","dst_columns":["is_running","is_successfully_finished",)"
            R"("is_finished_with_error"]}]}]}},"edges":[["src","t"]]})",
        "t");
    EXPECT_EQ(GetColumnNames(*block->table),
              (std::vector<std::string>{"is_running", "is_successfully_finished", "is_finished_with_error",
                                        "task_id"}));
    // The flags are 16-bit columns although the status they come from is a 64-bit one.
    EXPECT_EQ(block->table->getColumnDescription(0, 0).dataType, ColumnType::INT16);
    EXPECT_EQ(Rows(*block->table), (Table{{"1", "0", "0", "1"},
                                          {"1", "0", "0", "2"},
                                          {"0", "1", "0", "3"},
                                          {"0", "0", "1", "null"},
                                          {"0", "0", "0", "5"},
                                          {"0", "0", "0", "6"}}));
}

TEST(ForeachTest, FailuresCarryTheirTexts)
{
    // The entry for occurred is left out; the merge needs all four and fails with an out-of-range
    // exception.
    const std::string three =
        R"([{"src_columns":["old_status","new_status"],"dst_column":"status"},)"
        R"({"src_columns":["old_progress","new_progress"],"dst_column":"progress"},)"
        R"({"src_columns":["old_sequence_no","new_sequence_no"],"dst_column":"sequence_no"}])";
    std::vector<TestColumn> columns = {{"task_id", ColumnType::STRING}};
    for (const std::string name : {"old_status", "new_status", "old_progress", "new_progress",
                                   "old_sequence_no", "new_sequence_no", "old_occurred", "new_occurred"})
        columns.push_back({name, ColumnType::INT64});
    CPlanRun run;
    run.sources["src"] = MakeTable(columns, {});
    // The engine is called directly, since this check is about the exception's type and not its
    // text.
    EXPECT_THROW(run.engine->Run(ParsePlanText(MergePlan(three))), std::out_of_range);

    // A fresh plan run keeps the failed one above from affecting this check. No rows in means no
    // rows out, but the five result columns are there.
    CPlanRun empty;
    empty.sources["src"] = MakeTable(columns, {});
    const auto block = empty.Run(MergePlan(), "m");
    EXPECT_EQ(block->table->getRowCount(), 0U);
    EXPECT_EQ(block->table->getColumnCount(), 5U);

    // The edge runs from m to src, so the foreach node itself has no input.
    CPlanRun orphan;
    orphan.sources["src"] = MakeTable(columns, {});
    EXPECT_EQ(orphan.Failure(R"({"nodes":{"src":)" + SourceNode({"task_id"}) +
                             R"(,"m":{"type":"FOREACH_PLAN_NODE","columns":["task_id"],)"
                             R"("functions":[{"type":"OP_MERGE_TASK_STATUS","parameters":)" +
                             kMergeParameters + R"(}]}},"edges":[["m","src"]]})"),
              "CForeachOperator::size() != 1");
}

/// A resource of another class under the translator's name.
class COtherResource final : public CETLResource
{
};

// The order of the sources matters, as the function tries them from first to last. The loop quotes
// each name and puts a comma before all but the first, so two names a and b become "a","b". No
// table here has a column x; those entries serve to name the result columns.
std::string CausePlan(const std::vector<std::string>& sources)
{
    std::string names;
    for (const auto& source : sources)
        names += (names.empty() ? "\"" : ",\"") + source + "\"";
    return R"({"nodes":{"src":)" + SourceNode({"csn", "ThreatName", "RuleName", "RuleId"}) +
           R"(,"c":{"type":"FOREACH_PLAN_NODE","columns":["csn"],"functions":[{"type":"OP_RESOURCE_ID_2_STRING",)"
           R"("parameters":[{"src_columns":[)" +
           names +
           R"(],"dst_column":"cause"},{"src_column":"x","dst_column":"is_lang"},)"
           R"({"src_column":"x","dst_column":"group"},{"src_column":"x","dst_column":"flag"}]}]}},"edges":[["src","c"]]})";
}

// The first source that is neither null nor an empty string supplies the cause. Row 100 skips its
// null threat and takes the rule name X, with -1 for a text that has no language. Row 101 has
// nothing to offer and vanishes. Row 102 falls through to the identifier 1234 and gives one row
// per language, numbered 0 and 1 in the order of the translator's list. The group is the source
// row number, so both rows of 102 carry 2.
TEST(ForeachTest, ResourceIdentifiersBecomeTheirTextsInEveryLanguage)
{
    CPlanRun run;
    run.sources["src"] = MakeTable({{"csn", ColumnType::INT64},
                                    {"ThreatName", ColumnType::STRING},
                                    {"RuleName", ColumnType::STRING},
                                    {"RuleId", ColumnType::INT64}},
                                   {{100, kNull, "X", 5},
                                    {101, kNull, kNull, kNull},
                                    {102, "", kNull, 1234},
                                    {103, "T", "X", 5},
                                    {104, kNull, "X", kNull}});
    auto translator = std::make_shared<Brix::Testing::CTestTranslator>();
    // The function looks its translator up under exactly this resource name.
    run.engine->resources["rid2string"] =
        std::make_shared<CBRIXTranslator>(translator, std::vector<std::string>{"en_US", "de_DE"});
    const auto block = run.Run(CausePlan({"ThreatName", "RuleName", "RuleId"}), "c");
    // The flag entry of the plan yields no column, and csn comes first here, unlike in the merge
    // results.
    EXPECT_EQ(GetColumnNames(*block->table), (std::vector<std::string>{"csn", "cause", "is_lang", "group"}));
    Table rows = Rows(*block->table);
    // Sorts just the two language rows of 102, whose order is left open; de_DE then comes before
    // en_US.
    std::sort(rows.begin() + 1, rows.begin() + 3);
    EXPECT_EQ(rows, (Table{{"100", "X", "-1", "0"},
                           {"102", "1234 in de_DE", "1", "2"},
                           {"102", "1234 in en_US", "0", "2"},
                           {"103", "T", "-1", "3"},
                           {"104", "X", "-1", "4"}}));
    // Only 1234 is translated, once per language. The identifier 5 in rows 100 and 103 is not,
    // because a text was found before it.
    EXPECT_EQ(translator->translations, 2);
    // Equal texts share one code of the cause dictionary.
    EXPECT_EQ(block->table->getSurrogateValue(1, 0), block->table->getSurrogateValue(1, 4));
}

TEST(ForeachTest, ResourceIdentifierFailuresCarryTheirTexts)
{
    // ThreatName is a UUID column here, a type the function rejects. A case meets it only when it
    // lists that column as a source.
    const auto table = []
    {
        return MakeTable({{"csn", ColumnType::INT64},
                          {"ThreatName", ColumnType::UUID},
                          {"RuleName", ColumnType::STRING},
                          {"RuleId", ColumnType::INT64}},
                         {{1, kNull, kNull, 7}});
    };
    const auto translator = std::make_shared<Brix::Testing::CTestTranslator>();
    // Each case breaks one condition: no resource, a resource of the wrong class, an unsupported
    // column type, and a translator without languages, which finds no text for identifier 7.
    const struct
    {
        std::vector<std::string> sources;
        std::shared_ptr<CETLResource> resource;
        std::string message;
    } cases[] = {
        {{"RuleId"}, nullptr, "CTransformRID2String::Process() cannot find resource 'rid2string'"},
        {{"RuleId"},
         std::make_shared<COtherResource>(),
         "CTransformRID2String::Process()cannot convert resource 'rid2string' to ICUTranslator"},
        {{"ThreatName"},
         std::make_shared<CBRIXTranslator>(translator, std::vector<std::string>{"en_US"}),
         "CTransformRID2String::Process(): function support only string or int64 types."},
        {{"RuleId"},
         std::make_shared<CBRIXTranslator>(translator, std::vector<std::string>{}),
         "CTransformRID2String::Process(): cannot find resource id 7 in translator"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        CPlanRun run;
        run.sources["src"] = table();
        // A null resource means that nothing is registered at all, which is the situation the
        // first case needs.
        if (c.resource)
            run.engine->resources["rid2string"] = c.resource;
        EXPECT_EQ(run.Failure(CausePlan(c.sources)), c.message);
    }
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
