// The query fragments of the SQL scan: identifier conditions and their
// compression into ranges, WHERE fragments from earlier operators' blocks,
// id lists and dimension filters, in-lists or temporary tables on the test
// MariaDB.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/dal/TemporaryTable.h"
#include "database/dal/TemporaryTableBatch.h"
#include "database/dialect/SqlHelpers.h"
#include "database/etl/operators/ScanSupport.h"
#include "database/etl/operators/SqlScanOp.h"
#include "database/etl/operators/WhereClause.h"
#include "database/etl/operators/tests/OperatorPlan.h"
#include "database/etl/operators/tests/ScanDatabase.h"
#include "database/etl/plan/PlanText.h"
#include "database/etl/resource/ListOfIdResource.h"
#include "database/odbc/OtlTypes.h"
#include "kernel/testing/LogCapture.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

using testing::HasSubstr;
using testing::ThrowsMessage;

// Consecutive ids, so Iota(1, 3) gives 1, 2, 3. The count must not be negative, because the cast
// would turn it into a huge size.
std::vector<std::int32_t> Iota(std::int32_t from, std::int32_t count)
{
    std::vector<std::int32_t> ids(static_cast<std::size_t>(count));
    std::iota(ids.begin(), ids.end(), from);
    return ids;
}

// The expected text comes from BuildIdFilter itself, so cases that use it check that a plain list
// was chosen and which ids it holds. The spelling of the list is pinned by IdFilterTexts.
std::string InList(const std::string& column, const std::vector<std::int32_t>& ids)
{
    return BuildIdFilter(column, {}, ids, {});
}

// Ranges and listed ids are alternatives joined by "or" in the first group, and exclusions are a
// second group joined by "and". With nothing to filter the result is "()", which is no SQL
// condition, so a caller has to deal with an empty list beforehand.
TEST(ScanFragmentsTest, IdFilterTexts)
{
    EXPECT_EQ(BuildIdFilter("Id", {{1, 5}, {10, 20}}, {7, 8}, {12}),
              "((Id between 1 and 5) or (Id between 10 and 20) or Id in(7,8)) and (Id not in(12))");
    EXPECT_EQ(BuildIdFilter("Id", {}, {3, 4}, {}), "(Id in(3,4))");
    EXPECT_EQ(BuildIdFilter("Id", {{1, 2}}, {}, {}), "((Id between 1 and 2))");
    EXPECT_EQ(BuildIdFilter("Id", {}, {}, {}), "()");
}

TEST(ScanFragmentsTest, IntervalsMergeTheNearestGapsFirst)
{
    // The runs are 1-5, 8-10 and 20. The gap between the first two holds two ids, so they merge
    // into 1-10 with 6 and 7 excluded. The gap before 20 holds nine ids and stays open, which
    // leaves 20 as a single.
    std::set<std::int32_t> example = {1, 2, 3, 4, 5, 8, 9, 10, 20};
    IdIntervals intervals = ComputeIntervals(example, 25);
    EXPECT_EQ(intervals.ranges, (std::vector<IdRange>{{1, 10}}));
    EXPECT_EQ(intervals.singles, (std::vector<std::int32_t>{20}));
    EXPECT_EQ(intervals.exclusions, (std::vector<std::int32_t>{6, 7}));

    intervals = ComputeIntervals({1, 2, 3}, 25);
    EXPECT_EQ(intervals.ranges, (std::vector<IdRange>{{1, 3}}));
    EXPECT_TRUE(intervals.singles.empty() && intervals.exclusions.empty());
    // A run of one id is reported as a single, not as the range 7 to 7.
    intervals = ComputeIntervals({7}, 25);
    EXPECT_EQ(intervals.singles, (std::vector<std::int32_t>{7}));
    EXPECT_TRUE(intervals.ranges.empty());

    // Thirty runs five apart: one range and the four ids of each of the 29 gaps.
    std::set<std::int32_t> runs;
    // Run r covers 44r to 44r+39 and leaves out 44r+40 to 44r+43, so the first excluded id is 40
    // and the range ends at 29*44+39 = 1315. Five merges would already bring thirty runs down to
    // the limit of 25, but gaps of equal size are merged together, which gives 29*4 = 116
    // exclusions.
    for (std::int32_t run = 0; run < 30; ++run)
        for (std::int32_t i = 0; i < 40; ++i)
            runs.insert(run * 44 + i);
    intervals = ComputeIntervals(runs, 25);
    EXPECT_EQ(intervals.ranges, (std::vector<IdRange>{{0, 29 * 44 + 39}}));
    EXPECT_EQ(intervals.exclusions.size(), 29u * 4u);
    EXPECT_EQ(intervals.exclusions.front(), 40);

    // Gaps of two sizes: the small ones merge first, then the large ones
    // while more runs than the limit remain.
    std::set<std::int32_t> mixed;
    // Even runs give multiples of 3 and odd runs multiples of 10, so the distances are uneven.
    // Some values coincide, such as 30 from runs 3 and 10, and the set keeps one of them. Only the
    // bound is checked here: ranges and singles together must not exceed 25.
    for (std::int32_t run = 0; run < 60; ++run)
        mixed.insert(run * (run % 2 == 0 ? 3 : 10));
    intervals = ComputeIntervals(mixed, 25);
    EXPECT_LE(intervals.ranges.size() + intervals.singles.size(), 25u);

    // An empty set is an error and not an empty result, so callers must test for "no ids" first.
    EXPECT_THAT(
        [] { ComputeIntervals({}, 25); },
        ThrowsMessage<std::runtime_error>("CWhereClause(): compute empty interval from list of 0 items."));
}

TEST(ScanFragmentsTest, KnownColumnsAreFoundInAnyCase)
{
    std::vector<ColumnMetadata> metadata;
    bool found = false;
    // The search is for "csn", but the entry added to the metadata carries the spelling of the
    // given list, "CSN". Later lookups by column name therefore match what the plan wrote.
    AddKnownColumn({"id", "CSN"}, metadata, "csn", ColumnType::INT64, found);
    ASSERT_TRUE(found);
    ASSERT_EQ(metadata.size(), 1u);
    EXPECT_EQ(metadata[0], (ColumnMetadata{"CSN", ColumnType::INT64, 512, ColumnMetadataType::Plain, 256}));
    // The flag is cleared by hand so that the second call, whose list lacks the column, would have
    // to set it to fail the test. The metadata must stay at one entry as well.
    found = false;
    AddKnownColumn({"id"}, metadata, "csn", ColumnType::INT64, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(metadata.size(), 1u);
}

TEST(ScanFragmentsTest, WhereConditionsOfBlocks)
{
    CWhereClause clause;
    // Values go into the in-list in block order with repeats kept, hence 3,1,3. Block "b" has no
    // rows and adds no condition, since "b in()" would not be valid SQL. Each condition starts
    // with " AND ", so the text can be appended to an existing WHERE clause.
    clause.pairs.push_back({MakeTable({{"a", ColumnType::INT32}}, {{Cell{3}}, {Cell{1}}, {Cell{3}}}), "a"});
    clause.pairs.push_back({MakeTable({{"b", ColumnType::INT32}}, {}), "b"});
    clause.pairs.push_back({MakeTable({{"c", ColumnType::INT32}}, {{Cell{9}}}), "c"});
    clause.BuildCondition();
    EXPECT_EQ(clause.conditionText, " AND (a in(3,1,3)) AND (c in(9))");

    CWhereClause empty;
    // When no block has rows the condition is empty, which means no restriction at all: a scan
    // with this fragment then reads the whole table, as the case without keys in the database test
    // below shows.
    empty.pairs.push_back({MakeTable({{"a", ColumnType::INT32}}, {}), "a"});
    empty.BuildCondition();
    EXPECT_EQ(empty.conditionText, "");
}

TEST(ScanFragmentsTest, SqlServerFormsOfTheTemporaryTablesAndProcedureCalls)
{
    // This connection is never logged on. The test compares statement texts and executes none of
    // them, so it needs no SQL Server.
    otl_connect unused;
    const struct
    {
        std::string base;
        std::string column;
        std::string drop;
        std::string create;
        std::string insert;
    } cases[] = {
        {"tbl_id_list_fragment", "id",
         "IF OBJECT_ID('tempdb..#_tmp_tbl_id_list_fragment', 'U') IS NOT NULL DROP TABLE "
         "#_tmp_tbl_id_list_fragment;",
         "CREATE TABLE #_tmp_tbl_id_list_fragment (id INT, PRIMARY KEY (id));",
         "INSERT INTO #_tmp_tbl_id_list_fragment (id) VALUES (:0_1<int>),(:0_2<int>);"},
        {"tbl_list_filter_fragment_skey", "skey",
         "IF OBJECT_ID('tempdb..#_tmp_tbl_list_filter_fragment_skey', 'U') IS NOT NULL DROP TABLE "
         "#_tmp_tbl_list_filter_fragment_skey;",
         "CREATE TABLE #_tmp_tbl_list_filter_fragment_skey (skey INT, PRIMARY KEY (skey));",
         "INSERT INTO #_tmp_tbl_list_filter_fragment_skey (skey) VALUES (:0_1<int>),(:0_2<int>);"},
        {"tbld_threatname", "id",
         "IF OBJECT_ID('tempdb..#_tmp_tbld_threatname', 'U') IS NOT NULL DROP TABLE #_tmp_tbld_threatname;",
         "CREATE TABLE #_tmp_tbld_threatname (id INT, PRIMARY KEY (id));",
         "INSERT INTO #_tmp_tbld_threatname (id) VALUES (:0_1<int>),(:0_2<int>);"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.base);
        CTemporaryTable table(unused, DatabaseType::MSSQL, c.base);
        EXPECT_EQ(table.DropStatement(), c.drop);
        EXPECT_EQ(table.CreateStatement(IdColumnDefinitions(c.column)), c.create);
        // The insert is put together from a prefix and a values list for two rows. Each row gets
        // its own numbered bind variable, :0_1 and :0_2, typed as int.
        EXPECT_EQ(IdInsertPrefix(table.GetName(), c.column) + BuildInsertValuesList(2, {"<int>"}), c.insert);
    }
    EXPECT_EQ(GetProcedureCallSql(DatabaseType::MSSQL, "usp_etl_csn_parameter_load",
                                  ":p1<char[256]>,:p2<char[256]>"),
              "EXEC dbo.usp_etl_csn_parameter_load :p1<char[256]>,:p2<char[256]>;");
    EXPECT_EQ(GetProcedureCallSql(DatabaseType::MSSQL, "usp_etl_csn_parameter_store",
                                  ":p1<char[256]>,:p2<char[256]>,:p3<bigint>"),
              "EXEC dbo.usp_etl_csn_parameter_store :p1<char[256]>,:p2<char[256]>,:p3<bigint>;");
}

/// A scan "t" of tbl_items (id, name) restricted by a fragment, fed by the
/// scan "ids" of tbl_keys when the fragment reads a block.
class ScanFragmentsDatabaseTest : public testing::Test
{
protected:
    // The template is not installed because the tests need just these two tables. In tbl_items id
    // and k are equal in every row, so a filter on k keeps the same rows as one on id, and the
    // expected row counts can be read off the key lists.
    ScanFragmentsDatabaseTest() : m_db("etlfrag", false)
    {
        m_db.Exec("CREATE TABLE tbl_items (id INT, name VARCHAR(20), k INT)");
        std::string values;
        // Builds one multi-row insert, "(1,'n1',1),(2,'n2',2),...", instead of 1200 statements;
        // the first row goes without the leading comma.
        for (int id = 1; id <= 1200; ++id)
            values += (id == 1 ? "(" : ",(") + std::to_string(id) + ",'n" + std::to_string(id) + "'," +
                      std::to_string(id) + ")";
        m_db.Exec("INSERT INTO tbl_items VALUES " + values);
        m_db.Exec("CREATE TABLE tbl_keys (k INT)");
    }

    // Replaces the keys left by the previous case. With no keys the insert is skipped, because
    // VALUES without a row is a syntax error, and tbl_keys stays empty.
    void Keys(const std::vector<std::int32_t>& keys)
    {
        m_db.Exec("DELETE FROM tbl_keys");
        std::string values;
        for (const auto key : keys)
            values += (values.empty() ? "(" : ",(") + std::to_string(key) + ")";
        if (!values.empty())
            m_db.Exec("INSERT INTO tbl_keys VALUES " + values);
    }

    /// The plan of the scan "t" with the usage parameter and, when given, a join text.
    static std::string Plan(const std::string& usage, const std::string& sql, const std::string& sqlJoin,
                            bool withKeys)
    {
        // The usage text and the join text are pasted into the JSON without escaping, so they must
        // not contain characters that break it; a double quote in the join text would end its
        // string early. The main query is escaped by ScanNodeText.
        std::string more = R"(,"usage_parameters":[)" + usage + "]";
        if (!sqlJoin.empty())
            more += R"(,"sql_join":")" + sqlJoin + "\"";
        std::string nodes = R"("t":)" + ScanNodeText("tbl_items", R"(["id","name"])", sql, more) +
                            R"(,"d":{"type":"DESCRIBE_COLUMNS_PLAN_NODE","columns":[]})";
        std::string edges = R"(["t","d"])";
        if (withKeys)
        {
            // The edge from "ids" to "t" makes the key scan an input of "t", which is where a
            // WHERE fragment finds its block. ORDER BY k fixes the order of the keys, and with it
            // the order of the expected in-list.
            nodes += R"(,"ids":)" + ScanNodeText("tbl_keys", R"(["k"])", "SELECT k FROM tbl_keys ORDER BY k");
            edges += R"(,["ids","t"])";
        }
        return R"({"nodes":{)" + nodes + R"(},"edges":[)" + edges + "]}";
    }

    CScanDatabase m_db;
};

TEST_F(ScanFragmentsDatabaseTest, WhereFragmentsListCompressOrJoinATemporaryTable)
{
    const std::string usage =
        R"({"name":"$w","fnName":"WHERE_FRAGMENT_FN","parameters":[{"node":"ids","column":"k"}]})";
    const std::string sql = "SELECT id, name FROM tbl_items WHERE id > 0 $w ORDER BY id";
    const std::string join =
        "SELECT tbl_items.id, name FROM tbl_items JOIN $w w ON w.id = tbl_items.id ORDER BY id";
    // Without temporary tables 1000 keys are still listed, while 1001 are compressed into a range.
    // With them and a join text, 49 keys are listed and 600 go into a temporary table, and then
    // the join text replaces the query. No keys means the placeholder vanishes and all 1200 rows
    // are read. The doubled blank before AND comes from the query's own blank followed by the one
    // that starts the fragment.
    const struct
    {
        std::vector<std::int32_t> keys;
        bool temporaryTables;
        std::string join;
        std::string query;
        std::uint64_t rows;
    } cases[] = {
        {Iota(1, 1000), false, "",
         "SELECT id, name FROM tbl_items WHERE id > 0  AND " + InList("k", Iota(1, 1000)) + " ORDER BY id",
         1000},
        {Iota(1, 1001), false, "",
         "SELECT id, name FROM tbl_items WHERE id > 0  AND ((k between 1 and 1001)) ORDER BY id", 1001},
        {{}, true, join, "SELECT id, name FROM tbl_items WHERE id > 0  ORDER BY id", 1200},
        {Iota(1, 49), true, join,
         "SELECT id, name FROM tbl_items WHERE id > 0  AND " + InList("k", Iota(1, 49)) + " ORDER BY id", 49},
        {Iota(1, 600), true, join,
         "SELECT tbl_items.id, name FROM tbl_items JOIN _tmp_tbl_items w ON w.id = tbl_items.id ORDER BY id",
         600},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.keys.size());
        Keys(c.keys);
        auto engine = m_db.Engine();
        // Overrides the value set by Engine(), which allows temporary tables; it has to be changed
        // before Run.
        engine->scanFlag = c.temporaryTables;
        engine->Run(ParsePlanText(Plan(usage, sql, c.join, true)));
        const auto& scan = dynamic_cast<CSqlScanOp&>(OperatorOf(*engine, "t"));
        EXPECT_EQ(scan.query, c.query);
        EXPECT_EQ(scan.outputTable->getRowCount(), c.rows);
    }
    // The last case's engine is gone by now, but its temporary table belongs to the connection and
    // can still be counted. This shows that the 600 keys really were written, and not just that
    // the query names the table.
    EXPECT_EQ(m_db.Scalar("SELECT COUNT(*) FROM _tmp_tbl_items"), 600);
}

TEST_F(ScanFragmentsDatabaseTest, WhereFragmentsOfTheKeyColumnReadTheListedRows)
{
    const std::string usage =
        R"({"name":"$w","fnName":"WHERE_FRAGMENT_FN","parameters":[{"node":"ids","column":"k"}]})";
    std::vector<std::int32_t> keys = Iota(1, 1100);
    // Positions 500 to 509 hold the values 501 to 510. Removing them leaves 1090 keys, still above
    // the 1000 that are listed, so the filter becomes one range with the ten absent keys excluded,
    // and 1090 rows come back.
    keys.erase(keys.begin() + 500, keys.begin() + 510);
    Keys(keys);
    auto engine = m_db.Engine();
    engine->scanFlag = false;
    engine->Run(
        ParsePlanText(Plan(usage, "SELECT id, name FROM tbl_items WHERE id > 0 $w ORDER BY id", "", true)));
    const auto& scan = dynamic_cast<CSqlScanOp&>(OperatorOf(*engine, "t"));
    EXPECT_THAT(
        scan.query,
        HasSubstr("((k between 1 and 1100)) and (k not in(501,502,503,504,505,506,507,508,509,510))"));
    EXPECT_EQ(scan.outputTable->getRowCount(), 1090u);
}

TEST_F(ScanFragmentsDatabaseTest, IdListsGiveAnInListATemporaryTableOrRanges)
{
    // The first parameter is the column to filter, the second the name of the resource that holds
    // the ids.
    const std::string usage =
        R"({"name":"$ids","fnName":"ID_LIST_FRAGMENT_FN","parameters":["id","listed"]})";
    const std::string sql = "SELECT id, name FROM tbl_items $ids ORDER BY id";
    const std::string join =
        "SELECT tbl_items.id, name FROM tbl_items JOIN $ids l ON l.id = tbl_items.id ORDER BY id";
    std::vector<std::int32_t> withGap = Iota(1, 101);
    // Position 50 held the value 51, so the list is now 1 to 50, 300, 52 to 101: still 101 ids,
    // with one hole and one outlier that is out of order. The expected filter shows all of that: a
    // range, a single id and an exclusion.
    withGap[50] = 300;
    // Up to 100 ids are listed even when a join text is given. From 101 on the join text decides:
    // with it the ids go into a temporary table, without it they are compressed. The fragment
    // brings its own WHERE, unlike the one above that starts with AND, so the query must not have
    // a WHERE before the placeholder.
    const struct
    {
        std::vector<std::int32_t> ids;
        std::string join;
        std::string query;
        std::uint64_t rows;
    } cases[] = {
        {{}, "", "SELECT id, name FROM tbl_items  ORDER BY id", 1200},
        {Iota(1, 100), join,
         "SELECT id, name FROM tbl_items  WHERE " + InList("id", Iota(1, 100)) + " ORDER BY id", 100},
        {Iota(1, 101), join,
         "SELECT tbl_items.id, name FROM tbl_items JOIN _tmp_tbl_id_list_fragment l ON l.id = tbl_items.id "
         "ORDER BY id",
         101},
        {Iota(1, 101), "", "SELECT id, name FROM tbl_items  WHERE ((id between 1 and 101)) ORDER BY id", 101},
        {withGap, "",
         "SELECT id, name FROM tbl_items  WHERE ((id between 1 and 101) or id in(300)) and (id not in(51)) "
         "ORDER BY id",
         101},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.query);
        auto engine = m_db.Engine();
        auto listed = std::make_shared<CListOfIdResource>();
        listed->ids = c.ids;
        engine->resources["listed"] = listed;
        engine->Run(ParsePlanText(Plan(usage, sql, c.join, false)));
        const auto& scan = dynamic_cast<CSqlScanOp&>(OperatorOf(*engine, "t"));
        EXPECT_EQ(scan.query, c.query);
        EXPECT_EQ(scan.outputTable->getRowCount(), c.rows);
    }
    // A resource that was never registered stops the run, whereas a registered one with no ids
    // reads the whole table.
    auto engine = m_db.Engine();
    EXPECT_THAT([&] { engine->Run(ParsePlanText(Plan(usage, sql, "", false))); },
                ThrowsMessage<std::runtime_error>("cannot find resource 'listed'"));
    // A duplicate id in the temporary table is refused by its primary key.
    auto duplicated = m_db.Engine();
    auto listed = std::make_shared<CListOfIdResource>();
    // These 102 ids are above the in-list limit, and the join text is given, so the ids take the
    // temporary table path where the repeated 7 collides.
    listed->ids = Iota(1, 101);
    listed->ids.push_back(7);
    duplicated->resources["listed"] = listed;
    EXPECT_THAT([&] { duplicated->Run(ParsePlanText(Plan(usage, sql, join, false))); },
                ThrowsMessage<otl_exception>(HasSubstr("Duplicate entry '7'")));
}

TEST_F(ScanFragmentsDatabaseTest, DimensionFiltersOfFiftyKeysAreListedAboveInATemporaryTable)
{
    const std::string usage = R"({"name":"$f","fnName":"DIM_FILTER_FRAGMENT_FN","parameters":["id"]})";
    const std::string sql = "SELECT id, name FROM tbl_items WHERE id > 0 $f ORDER BY id";
    const std::string join = "SELECT id, name FROM tbl_items JOIN $f f ON f.skey = tbl_items.id ORDER BY id";
    const std::string whole = "SELECT id, name FROM tbl_items WHERE id > 0  ORDER BY id";
    // Fifty keys are listed and fifty-one go into the temporary table. No filter at all is a
    // normal state and reads everything silently. The join text is required even when the keys are
    // few enough to be listed: five keys without it are logged as a wrong plan and the filter is
    // dropped, so all 1200 rows come back.
    const struct
    {
        std::optional<std::vector<std::int32_t>> keys;
        std::string join;
        std::string query;
        std::uint64_t rows;
        std::string logged;
    } cases[] = {
        {std::nullopt, join, whole, 1200, ""},
        // Plan faults are logged and the whole table is read.
        {std::vector<std::int32_t>{}, join, whole, 1200,
         "CSqlScanOp::GetNext(): Detected push-down filter without data."},
        {Iota(1, 5), "", whole, 1200,
         "CSqlScanOp::GetNext(): Detected wrong plan. Missing SqlJoin statement for table 'tbl_items'."},
        {Iota(1, 50), join,
         "SELECT id, name FROM tbl_items WHERE id > 0  AND " + InList("id", Iota(1, 50)) + " ORDER BY id", 50,
         ""},
        {Iota(1, 51), join,
         "SELECT id, name FROM tbl_items JOIN _tmp_tbl_list_filter_fragment_skey f ON f.skey = tbl_items.id "
         "ORDER BY id",
         51, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.query);
        Brix::Testing::CLogCapture capture;
        auto engine = m_db.Engine();
        // Parsing and creating the operators are done separately instead of through Run, because
        // the filter has to be attached to the scan after it exists and before it is asked for its
        // block.
        engine->parseFromJson(ParsePlanText(Plan(usage, sql, c.join, false)));
        engine->CreateOperators();
        auto& scan = dynamic_cast<CSqlScanOp&>(OperatorOf(*engine, "t"));
        if (c.keys)
        {
            scan.pushDownFilter = std::make_shared<COperatorPushDownFilter>();
            scan.pushDownFilter->keys = *c.keys;
        }
        // Asks the scan directly for its block; the query text and the log are looked at
        // afterwards, when the fragment has been put in.
        EXPECT_EQ(scan.GetNext(-1)->table->getRowCount(), c.rows);
        EXPECT_EQ(scan.query, c.query);
        if (!c.logged.empty())
        {
            EXPECT_TRUE(capture.Contains(c.logged));
        }
    }
}

TEST_F(ScanFragmentsDatabaseTest, FragmentParametersAreChecked)
{
    // These faults end the run with an exception, unlike the filter faults above, which are
    // logged. Whole messages are compared, so the differing colons and blanks count. In the last
    // case the plan has no node called "other", and the message names both that node and the
    // placeholder.
    const struct
    {
        std::string usage;
        std::string error;
    } cases[] = {
        {R"({"name":"$f","fnName":"ID_LIST_FRAGMENT_FN","parameters":["id"]})",
         "ID_LIST_FRAGMENT_FN:: size != 2"},
        {R"({"name":"$f","fnName":"ID_LIST_FRAGMENT_FN","parameters":["id",3]})",
         "ID_LIST_FRAGMENT_FN: object[1] is not string"},
        {R"({"name":"$f","fnName":"DIM_FILTER_FRAGMENT_FN","parameters":["a","b"]})",
         "DIM_FILTER_FRAGMENT_FN:: size != 1"},
        {R"({"name":"$f","fnName":"DIM_FILTER_FRAGMENT_FN","parameters":[1]})",
         "DIM_FILTER_FRAGMENT_FN: object [0] is not string"},
        {R"({"name":"$f","fnName":"WHERE_FRAGMENT_FN","parameters":[{"node":"other","column":"k"}]})",
         "CScanOperator: cannot find operator other among executed nodes; required for parameter $f"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(m_db.Failure(Plan(c.usage, "SELECT id, name FROM tbl_items $f", "", false)), c.error);
    }
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
