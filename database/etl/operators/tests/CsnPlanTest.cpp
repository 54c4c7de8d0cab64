// Change sequence numbers of incremental plans on the test MariaDB with the
// server's schema and routines: the scan's CSN fragment and its store after
// the last row, the parameter operator's store, the describe-columns
// operator, and a failing scan rolled back with the run's transaction.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <json/value.h>

#include "database/etl/operators/CsnParameters.h"
#include "database/etl/operators/ParameterOperator.h"
#include "database/etl/operators/SqlScanOp.h"
#include "database/etl/operators/tests/OperatorPlan.h"
#include "database/etl/operators/tests/ScanDatabase.h"
#include "database/etl/plan/PlanText.h"
#include "database/testing/ResultRows.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

using testing::HasSubstr;
using testing::ThrowsMessage;

Json::Value JsonOf(const std::string& text)
{
    return ParsePlanText(text);
}

// Runs each text through both parsers: ParseCsnParameters wants exactly two strings,
// CCSNOutOperator::Parse exactly three.
TEST(CsnParametersTest, ParametersAreTwoOrThreeStrings)
{
    EXPECT_EQ(ParseCsnParameters(JsonOf(R"(["plan","table"])")),
              std::make_pair(std::string("plan"), std::string("table")));
    // The cases fix the order of the checks: array first, then size, then the type of each
    // element. So ["plan",1] is a wrong element for the first parser but already a wrong size for
    // the second.
    const struct
    {
        std::string parameters;
        std::string csnError;
        std::string outError;
    } cases[] = {
        {R"({"a":1})", "CCSNOperator: is not array", "CCSNOutOperator: is not array"},
        {R"(["plan"])", "CCSNOperator: size != 2", "CCSNOutOperator: size != 3"},
        {R"(["plan",1])", "CCSNOperator: object[1] is not string", "CCSNOutOperator: size != 3"},
        {R"(["plan",1,"csn"])", "CCSNOperator: size != 2", "CCSNOutOperator: object[1] is not string"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.parameters);
        EXPECT_THAT([&] { ParseCsnParameters(JsonOf(c.parameters)); },
                    ThrowsMessage<std::runtime_error>(c.csnError));
        // A new record for each case, so nothing from an earlier parse remains in it.
        CCSNOutOperator record;
        EXPECT_THAT([&] { CCSNOutOperator::Parse(record, JsonOf(c.parameters)); },
                    ThrowsMessage<std::runtime_error>(c.outError));
    }
}

// Starts with three rows whose largest number, 30, is neither in the first nor the last row, so a
// scan that merely kept the last number it read would store 20 and fail the tests.
class CsnPlanTest : public testing::Test
{
protected:
    CsnPlanTest() : m_db("etlcsn", true)
    {
        m_db.Exec("CREATE TABLE tbl_csn_items (id INT, csn BIGINT)");
        m_db.Exec("INSERT INTO tbl_csn_items VALUES (1, 10), (2, 30), (3, 20)");
        // Commits the starting rows, so that a rollback in a test undoes only what came after
        // them.
        m_db.connection.commit();
    }

    /// The scan of tbl_csn_items after its stored number, the maximum of its
    /// csn column and the parameter node that stores it under its own key.
    static std::string IncrementalPlan()
    {
        // The data goes from scan "s" through aggregate "a" to parameter node "p". The text $csn
        // is replaced by a condition or by nothing, so it stands before ORDER BY in a query
        // without a WHERE of its own. The scan stores under "incremental" and the parameter node
        // under "incremental_out", which lets a test tell the two stores apart.
        return R"({"nodes":{"s":)" +
               ScanNodeText(
                   "tbl_csn_items", R"(["id","csn"])", "SELECT id, csn FROM tbl_csn_items $csn ORDER BY id",
                   R"(,"usage_parameters":[{"name":"$csn","fnName":"CSN_FRAGMENT_FN","parameters":["incremental","tbl_csn_items"]}])") +
               R"(,"a":{"type":"AGG_PLAN_NODE","columns":[],"agg":[{"type":"AGG_MAX","src_column":"csn","dst_column":"max_csn"}]})"
               R"(,"p":{"type":"PARAMETER_PLAN_NODE","columns":[],"fnName":"CSN_FRAGMENT_FN_OUT","parameters":["incremental_out","tbl_csn_items","max_csn"]}})"
               R"(,"edges":[["s","a"],["a","p"]]})";
    }

    // Reads through the connection that ran the plan, so numbers not yet committed are seen as
    // well. An empty table gives an empty text.
    std::string Stored()
    {
        return Brix::Testing::RowsText(Brix::Testing::ResultRows(
            m_db.connection,
            "SELECT plan_name, table_name, last_csn FROM tbl_etl_event_csn ORDER BY plan_name"));
    }

    CScanDatabase m_db;
};

TEST_F(CsnPlanTest, IncrementalRunsReadOnlyNewerRowsAndStoreTheLargestNumber)
{
    auto engine = m_db.Run(IncrementalPlan());
    // The reference is into this engine, so it is used only until engine is assigned again below.
    auto& first = dynamic_cast<CSqlScanOp&>(OperatorOf(*engine, "s"));
    // With no stored number the fragment is empty, which leaves the two spaces around $csn next to
    // each other.
    EXPECT_EQ(first.query, "SELECT id, csn FROM tbl_csn_items  ORDER BY id");
    EXPECT_EQ(first.outputTable->getRowCount(), 3u);
    EXPECT_EQ(Stored(), "incremental|tbl_csn_items|30;incremental_out|tbl_csn_items|30");
    EXPECT_EQ(first.stepStatistics.back().label, "max_csn");

    // The stored number is 30, so 40 and 35 are read and 25 is left out, although its row is new.
    // The larger number comes first, which again tells a maximum from a last value.
    m_db.Exec("INSERT INTO tbl_csn_items VALUES (4, 40), (5, 35), (6, 25)");
    engine = m_db.Run(IncrementalPlan());
    auto& second = dynamic_cast<CSqlScanOp&>(OperatorOf(*engine, "s"));
    EXPECT_EQ(second.query, "SELECT id, csn FROM tbl_csn_items  where csn > 30 ORDER BY id");
    EXPECT_EQ(Rows(*second.outputTable), (std::vector<std::vector<std::string>>{{"4", "40"}, {"5", "35"}}));
    EXPECT_EQ(Stored(), "incremental|tbl_csn_items|40;incremental_out|tbl_csn_items|40");

    // No newer row: nothing is read and nothing stored.
    engine = m_db.Run(IncrementalPlan());
    // The stored number is 40 by now, and no row exceeds it.
    EXPECT_EQ(BlockOf(*engine, "s")->getRowCount(), 0u);
    // The maximum of no rows is a null cell, which stores nothing either.
    const auto maximum = BlockOf(*engine, "p");
    // The check holds for a block with no rows as well as for one with a null cell.
    for (std::uint64_t row = 0; row < maximum->getRowCount(); ++row)
        EXPECT_TRUE(maximum->isNull(0, row));
    EXPECT_EQ(Stored(), "incremental|tbl_csn_items|40;incremental_out|tbl_csn_items|40");

    // The numbers belong to the run's transaction.
    m_db.connection.rollback();
    EXPECT_EQ(Stored(), "");
}

TEST_F(CsnPlanTest, StoredZeroReadsEverythingNegativeNumbersStoreZeroAndOnlyCsnCounts)
{
    // A stored 0 means no condition at all. With "csn > 0" the negative numbers set next would
    // give no rows, but all three are read.
    m_db.Exec("INSERT INTO tbl_etl_event_csn VALUES ('incremental', 'tbl_csn_items', 0)");
    m_db.Exec("UPDATE tbl_csn_items SET csn = -csn");
    const auto engine = m_db.Run(IncrementalPlan());
    EXPECT_EQ(BlockOf(*engine, "s")->getRowCount(), 3u);
    // The numbers are now -10, -30 and -20. The scan's entry stays at 0, while the parameter node
    // stores the true maximum, -10.
    EXPECT_EQ(Stored(), "incremental|tbl_csn_items|0;incremental_out|tbl_csn_items|-10");
    // Clears both entries, so that the last check can show that neither scan below stored
    // anything.
    m_db.Exec("DELETE FROM tbl_etl_event_csn");

    // The scan stores only a 64-bit column named exactly csn.
    m_db.Exec("CREATE TABLE tbl_csn_narrow (id INT, csn INT)");
    m_db.Exec("CREATE TABLE tbl_csn_upper (id INT, CSN BIGINT)");
    m_db.Exec("INSERT INTO tbl_csn_narrow VALUES (1, 5)");
    m_db.Exec("INSERT INTO tbl_csn_upper VALUES (1, 6)");
    // Builds a scan whose block is read by a describe-columns node. The table name is used twice,
    // in the query and in the key of the stored number.
    auto plan = [&](const std::string& table, const std::string& columns, const std::string& select)
    {
        return R"({"nodes":{"s":)" +
               ScanNodeText(
                   table, columns, select + " FROM " + table + " $csn",
                   R"(,"usage_parameters":[{"name":"$csn","fnName":"CSN_FRAGMENT_FN","parameters":["p",")" +
                       table + R"("]}])") +
               R"(,"d":{"type":"DESCRIBE_COLUMNS_PLAN_NODE","columns":[]}},"edges":[["s","d"]]})";
    };
    // An INT column named csn is an error raised after reading, not a column that is silently
    // passed over.
    EXPECT_EQ(m_db.Failure(plan("tbl_csn_narrow", R"(["id","csn"])", "SELECT id, csn")),
              "CSqlScanOp::AfterRead(): csn is not i64!");
    // An empty text means that the run succeeded. The name CSN differs in case, so its number 6 is
    // not stored.
    EXPECT_EQ(m_db.Failure(plan("tbl_csn_upper", R"(["id","CSN"])", "SELECT id, CSN")), "");
    EXPECT_EQ(Stored(), "");
}

TEST_F(CsnPlanTest, AFailingScanLeavesNothingOnceTheRunIsRolledBack)
{
    // The scan "s" stores its number, then the scan that reads its block
    // fails on a column its table does not have.
    const std::string plan =
        R"({"nodes":{"s":)" +
        ScanNodeText(
            "tbl_csn_items", R"(["id","csn"])", "SELECT id, csn FROM tbl_csn_items $csn",
            R"(,"usage_parameters":[{"name":"$csn","fnName":"CSN_FRAGMENT_FN","parameters":["failing","tbl_csn_items"]}])") +
        R"(,"t":)" +
        ScanNodeText(
            "tbl_csn_items", R"(["id",{"name":"missing","type":"int"}])",
            "SELECT id, missing FROM tbl_csn_items WHERE 1 = 1 $w",
            R"(,"usage_parameters":[{"name":"$w","fnName":"WHERE_FRAGMENT_FN","parameters":[{"node":"s","column":"id"}]}])") +
        R"(,"d":{"type":"DESCRIBE_COLUMNS_PLAN_NODE","columns":[]}},"edges":[["s","t"],["t","d"]]})";
    // The column missing is given a type in the plan, so the error comes from the database when
    // the second query runs, after "s" has finished.
    EXPECT_THAT(m_db.Failure(plan), HasSubstr("Unknown column 'missing'"));
    // The failed run does not undo the number by itself; it stays visible in the transaction until
    // the caller rolls back. Committing here would make later runs skip rows up to 30.
    EXPECT_EQ(Stored(), "failing|tbl_csn_items|30");
    m_db.connection.rollback();
    EXPECT_EQ(Stored(), "");

    // A table that does not exist: without types nothing can be deduced; with
    // them the database refuses the query.
    EXPECT_EQ(
        m_db.Failure(R"({"nodes":{"s":)" +
                     ScanNodeText("tbl_missing", R"(["id"])", "SELECT id FROM tbl_missing") +
                     R"(,"d":{"type":"DESCRIBE_COLUMNS_PLAN_NODE","columns":[]}},"edges":[["s","d"]]})"),
        "Cannot deduce datatype for column id. Table name is tbl_missing. Plan node name is s");
    EXPECT_THAT(
        m_db.Failure(
            R"({"nodes":{"s":)" +
            ScanNodeText("tbl_missing", R"([{"name":"id","type":"int"}])", "SELECT id FROM tbl_missing") +
            R"(,"d":{"type":"DESCRIBE_COLUMNS_PLAN_NODE","columns":[]}},"edges":[["s","d"]]})"),
        HasSubstr("tbl_missing' doesn't exist"));
}

TEST_F(CsnPlanTest, TheParameterOperatorStoresRowZeroOnceAndSkipsANullNumber)
{
    m_db.Exec("CREATE TABLE tbl_csn_values (v BIGINT, name VARCHAR(8))");
    // Sorted by name, row 0 holds 7. The larger 99 in the next row shows that the operator takes
    // the first row and no maximum.
    m_db.Exec("INSERT INTO tbl_csn_values VALUES (7, 'a'), (99, 'b')");
    // The argument is the node's whole parameter array as JSON: plan name, table name and the
    // column to read.
    auto plan = [](const std::string& parameters)
    {
        return R"({"nodes":{"s":)" +
               ScanNodeText("tbl_csn_values", R"(["v","name"])",
                            "SELECT v, name FROM tbl_csn_values ORDER BY name") +
               R"(,"p":{"type":"PARAMETER_PLAN_NODE","columns":[],"fnName":"CSN_FRAGMENT_FN_OUT","parameters":)" +
               parameters + R"(}},"edges":[["s","p"]]})";
    };
    auto engine = m_db.Run(plan(R"(["values","tbl_csn_values","v"])"));
    EXPECT_EQ(Stored(), "values|tbl_csn_values|7");
    auto& parameter = OperatorOf(*engine, "p");
    // The operator passes on the very block of its input, so a node behind it sees the data
    // unchanged.
    EXPECT_EQ(parameter.GetNext(-1), OperatorOf(*engine, "s").GetNext(-1));
    // Removes the entry so that a second store would show. The next call on the same operator must
    // not write it again.
    m_db.Exec("DELETE FROM tbl_etl_event_csn");
    parameter.GetNext(-1);
    EXPECT_EQ(Stored(), "");

    // Row 0 is now null. The 99 in the other row does not take its place, and nothing is stored.
    m_db.Exec("UPDATE tbl_csn_values SET v = NULL WHERE name = 'a'");
    // A new engine has an operator that has not stored yet, so it is the null that prevents the
    // store here, not the earlier call.
    m_db.Run(plan(R"(["values","tbl_csn_values","v"])"));
    EXPECT_EQ(Stored(), "");
    // A column that the input block lacks is an error naming the column, unlike a null value in an
    // existing column.
    EXPECT_THAT(m_db.Failure(plan(R"(["values","tbl_csn_values","w"])")), HasSubstr("'w'"));
    // A key longer than its bind width is refused by the stream.
    EXPECT_NE(m_db.Failure(plan(R"([")" + std::string(300, 'k') + R"(","tbl_csn_values","name"])")), "");
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
