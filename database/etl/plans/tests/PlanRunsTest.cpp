// Every built-in plan run by the engine on MariaDB, over logs built from its
// log type's descriptor, in a database with the installer's base tables,
// routines and star schema: a first batch and a second one that repeats a
// log's values and, for a status type, moves one computer to a newer key
// frame.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <json/value.h>

#include "database/etl/imprint/MemoryTableImprintManager.h"
#include "database/etl/plan/PlanText.h"
#include "database/etl/plans/EtlPlanManager.h"
#include "database/etl/plans/tests/PlanDatabase.h"
#include "database/etl/testing/LogValues.h"
#include "database/logs/LogTypeRegistry.h"
#include "database/logs/SymbolContainer.h"
#include "database/testing/ResultRows.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

namespace Logs = Brix::Common::Logs;
using ETLUtils::CETLInternalLogItem;

constexpr std::int32_t kThreatEvent = 93;
constexpr std::int32_t kThreatsMute2 = 163;
constexpr std::int32_t kThreatsMuteGroup = 223;

// A dimension of a plan: the fact table's key column, the dimension table
// and the table's value column; a blob key gives every log a row of its own.
struct Dimension
{
    std::string keyColumn;
    std::string table;
    std::string valueColumn;
    bool perLog = false;
};

// What a generated plan writes: its fact table (empty for the mute plans),
// whether it is a status plan (rows replaced per key frame) or writes history
// rows into a status table, and its dimensions.
struct PlanShape
{
    std::string factTable;
    bool status = false;
    bool history = false;
    std::vector<Dimension> dimensions;
    // The log columns that the fact row stores under their own names.
    std::vector<std::string> copiedColumns;
    bool frontEnd = false;
};

std::string WrittenName(const Json::Value& column)
{
    return column.isString() ? column.asString() : column["dst_column"].asString();
}

std::string ReadName(const Json::Value& column)
{
    return column.isString() ? column.asString() : column["src_column"].asString();
}

bool HasColumn(const Json::Value& node, const std::string& name)
{
    for (const auto& column : node["columns"])
        if (WrittenName(column) == name)
            return true;
    return false;
}

PlanShape ShapeOf(const Json::Value& plan)
{
    PlanShape shape;
    const Json::Value& nodes = plan["nodes"];
    if (!nodes.isMember("insertFact"))
        return shape;
    const Json::Value& fact = nodes["insertFact"];
    shape.factTable = fact["tname"].asString();
    shape.history = HasColumn(fact, "is_history");
    shape.status = nodes.isMember("diff_merge");
    for (const auto& column : fact["columns"])
        if (column.isString())
            shape.copiedColumns.push_back(column.asString());
    for (const auto& name : nodes.getMemberNames())
        if (nodes[name]["tname"].asString() == "fact_fe_threat_event")
            shape.frontEnd = true;
    // The dimension chains: a dimension or blob-key node that feeds the fact
    // join and whose new rows (its result 1) go to an insert node; a blob
    // key's chain has no "dim" and keys the blob's own column.
    std::set<std::string> joined;
    for (const auto& edge : plan["edges"])
        if (edge[1].asString() == "join_fact")
            joined.insert(edge[0].asString());
    for (const auto& edge : plan["edges"])
    {
        const Json::Value& source = nodes[edge[0].asString()];
        const Json::Value& insert = nodes[edge[1].asString()];
        const std::string type = source["type"].asString();
        if (edge.size() < 3 || edge[2].asInt() != 1 || insert["type"].asString() != "INSERT_PLAN_NODE" ||
            !joined.count(edge[0].asString()) ||
            (type != "DIMENSION_PLAN_NODE" && type != "SURROGATE_KEY_PLAN_NODE"))
            continue;
        const Json::Value& firstColumn = insert["columns"][0];
        const std::string value =
            source.isMember("dim") ? source["dim"][0].asString() : ReadName(firstColumn);
        shape.dimensions.push_back({value + "_skey", insert["tname"].asString(), WrittenName(firstColumn),
                                    type == "SURROGATE_KEY_PLAN_NODE"});
        EXPECT_TRUE(HasColumn(fact, value + "_skey")) << value;
    }
    return shape;
}

std::string CsnList(const std::vector<std::int64_t>& csns)
{
    std::string list;
    for (const auto csn : csns)
        list += (list.empty() ? "" : ",") + std::to_string(csn);
    return list;
}

std::vector<std::int32_t> PlannedLogTypes()
{
    const EtlPlanManager registry;
    std::set<std::int32_t> types;
    for (const auto& [key, text] : registry.Plans())
        types.insert(key.first);
    return {types.begin(), types.end()};
}

// The installed database that the test processes share, one test at a time,
// each in its own transaction that is rolled back.
// The parameter: the log type, and whether the runs use dimension imprints
// (a manager of the test's own, as a server starts with empty imprints).
class PlanRunsTest : public ::testing::TestWithParam<std::tuple<std::int32_t, bool>>,
                     protected Testing::CPlanDatabase
{
protected:
    PlanRunsTest()
    {
        if (std::get<1>(GetParam()))
        {
            runOptions.imprints = std::make_shared<CMemoryTableImprintManager>();
            runOptions.dimensionImprints = true;
        }
    }

    // The fact rows of the batch's CSNs and, per dimension, that each has its
    // dimension key, that the table holds the number of keys given and that
    // no value is stored under two keys (a localised dimension keeps one row
    // per language set of a key).
    void ExpectStored(const PlanShape& shape, const std::vector<std::int64_t>& csns,
                      const std::vector<long long>& dimensionKeys)
    {
        const std::string where = " WHERE F.csn IN (" + CsnList(csns) + ")" +
                                  (shape.history ? " AND F.is_history=1" : "") +
                                  (shape.status && !shape.history ? " AND F.is_history=0" : "");
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + shape.factTable + " F" + where),
                  static_cast<long long>(csns.size()));
        for (std::size_t k = 0; k < shape.dimensions.size(); ++k)
        {
            const auto& dimension = shape.dimensions[k];
            SCOPED_TRACE(dimension.table);
            EXPECT_EQ(Scalar("SELECT COUNT(DISTINCT F.csn) FROM " + shape.factTable + " F JOIN " +
                             dimension.table + " D ON F." + dimension.keyColumn + "=D.skey" + where),
                      static_cast<long long>(csns.size()));
            EXPECT_EQ(Scalar("SELECT COUNT(DISTINCT skey) FROM " + dimension.table), dimensionKeys[k]);
            if (!dimension.perLog)
            {
                EXPECT_EQ(Scalar("SELECT COUNT(DISTINCT skey) - COUNT(DISTINCT IFNULL(" +
                                 dimension.valueColumn + ", '')) FROM " + dimension.table),
                          0);
            }
        }
    }

    // The fact row of the first batch's first log holds that log's values.
    void ExpectFirstLogValues(std::int32_t logType, const PlanShape& shape)
    {
        const std::string row = "SELECT COUNT(*) FROM " + shape.factTable + " WHERE csn=101";
        EXPECT_EQ(Scalar(row + " AND SourceUuid_id=71 AND sequence_no=11"), 1);
        for (const auto& column : shape.copiedColumns)
        {
            if (!Brix::Testing::IsScanned(logType, column))
                continue;
            SCOPED_TRACE(column);
            EXPECT_EQ(
                Scalar(row + " AND `" + column + "` <=> " + Brix::Testing::ValueLiteral(logType, column, 1)),
                1);
        }
        if (shape.frontEnd)
        {
            EXPECT_EQ(Scalar("SELECT COUNT(*) FROM fact_fe_threat_event WHERE csn IN (101, 102)"), 2);
        }
    }

    // The detection that a mute log names, made by the THREAT_EVENT plan.
    void StoreDetection(std::int64_t csn)
    {
        RunPlan(kThreatEvent, {Log(kThreatEvent, 1, 71, -1, csn)});
        ASSERT_EQ(Scalar("SELECT COUNT(*) FROM tblf_threat_event WHERE csn=" + std::to_string(csn)), 1);
    }
};

TEST_P(PlanRunsTest, BothBatchesWriteTheirRows)
{
    const std::int32_t logType = std::get<0>(GetParam());
    const Json::Value mysqlPlan = ParsePlanText(EtlPlanManager().GetPlan(logType, 0));
    const PlanShape shape = ShapeOf(mysqlPlan);

    if (logType == kThreatsMute2 || logType == kThreatsMuteGroup)
    {
        StoreDetection(50);
        RunPlan(logType, {MuteLog(logType, 50, true, 101)});
        EXPECT_EQ(Scalar("SELECT Resolved FROM tblf_threat_event WHERE csn=50"), 1);
        RunPlan(logType, {MuteLog(logType, 50, false, 102)});
        EXPECT_EQ(Scalar("SELECT Resolved FROM tblf_threat_event WHERE csn=50"), 0);
        return;
    }
    ASSERT_FALSE(shape.factTable.empty());

    std::vector<long long> seeded;
    for (const auto& dimension : shape.dimensions)
        seeded.push_back(Scalar("SELECT COUNT(DISTINCT skey) FROM " + dimension.table));
    // The keys after the batches: one per distinct value, or one per log.
    const auto plus = [&](long long values, long long logs)
    {
        std::vector<long long> counts = seeded;
        for (std::size_t k = 0; k < counts.size(); ++k)
            counts[k] += shape.dimensions[k].perLog ? logs : values;
        return counts;
    };

    // Two computers, one log each.
    RunPlan(logType, {Log(logType, 1, 71, 1, 101), Log(logType, 2, 72, 1, 102)});
    {
        SCOPED_TRACE("first batch");
        ExpectStored(shape, {101, 102}, plus(2, 2));
        ExpectFirstLogValues(logType, shape);
    }

    // Computer 71 sends key frame 2 with new values; a third computer sends
    // the values of the first batch's first log again.
    RunPlan(logType, {Log(logType, 3, 71, 2, 103), Log(logType, 1, 73, 1, 104)});
    {
        SCOPED_TRACE("second batch");
        if (shape.status)
        {
            ExpectStored(shape, {102, 103, 104}, plus(3, 4));
            EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + shape.factTable + " WHERE csn=101"), 0);
            EXPECT_EQ(Rows("SELECT SourceUuid_id, keyframe_no FROM tbl_log_kf_per_source WHERE logtype=" +
                           std::to_string(logType) + " ORDER BY SourceUuid_id"),
                      "71|2;72|1;73|1");
        }
        else
            ExpectStored(shape, {101, 102, 103, 104}, plus(3, 4));
    }
}

// The SQL Server texts cannot run here: each is read by the engine's reader
// and has the nodes and edges of the MySQL text.
class SqlServerPlanTextTest : public ::testing::TestWithParam<std::int32_t>
{
};

TEST_P(SqlServerPlanTextTest, HasTheGraphOfTheMySqlText)
{
    const std::int32_t logType = GetParam();
    const Json::Value mysqlPlan = ParsePlanText(EtlPlanManager().GetPlan(logType, 0));
    const Json::Value mssqlPlan = ParsePlanText(EtlPlanManager().GetPlan(logType, 1));
    EXPECT_EQ(mssqlPlan["nodes"].getMemberNames(), mysqlPlan["nodes"].getMemberNames());
    EXPECT_EQ(mssqlPlan["edges"], mysqlPlan["edges"]);
}

// The SQL texts and written table names of a plan's nodes.
std::vector<std::string> SqlOf(const Json::Value& plan)
{
    std::vector<std::string> texts;
    for (const auto& name : plan["nodes"].getMemberNames())
        for (const char* member : {"sql", "sql_join", "tname"})
        {
            const Json::Value& value = plan["nodes"][name][member];
            if (value.isString())
                texts.push_back(value.asString());
            for (const auto& statement : value.isArray() ? value : Json::Value(Json::arrayValue))
                texts.push_back(statement.asString());
        }
    return texts;
}

// Each text speaks its own dialect: no form of the other database type.
TEST_P(SqlServerPlanTextTest, EachTextKeepsToItsDialect)
{
    const struct
    {
        int databaseType;
        std::vector<std::string> foreign;
    } dialects[] = {{0, {"#", "ISNULL(", "MERGE ", "dbo.", "tempdb", "WITH ("}},
                    {1, {"TEMPORARY", "IFNULL(", "REPLACE INTO", "`"}}};
    for (const auto& dialect : dialects)
        for (const auto& text :
             SqlOf(ParsePlanText(EtlPlanManager().GetPlan(GetParam(), dialect.databaseType))))
            for (const auto& form : dialect.foreign)
                EXPECT_EQ(text.find(form), std::string::npos) << dialect.databaseType << ": " << text;
}

std::string LogTypeLabel(std::int32_t logType)
{
    return Logs::GetLogTypeName(logType) + "_" + std::to_string(logType);
}

std::string LogTypeTestName(const ::testing::TestParamInfo<std::int32_t>& info)
{
    return LogTypeLabel(info.param);
}

INSTANTIATE_TEST_SUITE_P(BuiltInPlans, PlanRunsTest,
                         ::testing::Combine(::testing::ValuesIn(PlannedLogTypes()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<std::int32_t, bool>>& info) {
                             return LogTypeLabel(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_WithImprints" : "");
                         });
INSTANTIATE_TEST_SUITE_P(BuiltInPlans, SqlServerPlanTextTest, ::testing::ValuesIn(PlannedLogTypes()),
                         LogTypeTestName);

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
