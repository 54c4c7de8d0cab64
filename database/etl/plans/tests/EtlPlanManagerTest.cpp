/*
 * Checks the built-in plan catalogue against the registry data file and against rules that hold
 * across the catalogue. DataRecords reads the file's records of one kind: "golden" records hold
 * reference texts, which Golden and GoldenValue look up by id, and "plan" records describe the
 * registered log types. Each test builds its own EtlPlanManager, parses plan texts with
 * ParsePlanText and compares chosen nodes, or walks all the plans. Many checks compare the
 * returned pointers themselves, since one constant registered twice is how a text is shared
 * between database types.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "database/etl/plan/PlanNode.h"
#include "database/etl/plan/PlanNodeFactory.h"
#include "database/etl/plan/PlanText.h"
#include "database/etl/plans/EtlPlanManager.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

using testing::ThrowsMessage;

// These form the second half of the catalogue's key and must match the numbers used in the
// registrations.
constexpr int kMySql = 0;
constexpr int kMsSql = 1;

/// The records of the plan registry data file, split at tabs.
std::vector<std::vector<std::string>> DataRecords(const std::string& kind)
{
    // A file that cannot be opened gives an empty list, not an error. A reference lookup then
    // reports a missing text, and the fixed count of generated plans fails.
    std::ifstream data(BRIX_ETL_PLANS_DATA);
    std::vector<std::vector<std::string>> records;
    for (std::string line; std::getline(data, line);)
    {
        std::vector<std::string> fields;
        std::stringstream split(line);
        // Empty fields between tabs are kept, so positions stay fixed, but an empty field after
        // the last tab is dropped: "a", tab, tab, "b", tab gives three fields.
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        // A blank line yields no fields, so emptiness must be tested before the first field is
        // read.
        if (!fields.empty() && fields[0] == kind)
            records.push_back(fields);
    }
    return records;
}

/// A reference text of the data file: a text, or a list of statements.
Json::Value GoldenValue(const std::string& id)
{
    // A golden record is read as kind, id and JSON text, so it needs at least three fields. The
    // first record with the id wins.
    for (const auto& record : DataRecords("golden"))
        if (record[1] == id)
        {
            Json::Value value;
            std::istringstream text(record[2]);
            std::string errors;
            EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), text, &value, &errors)) << errors;
            return value;
        }
    // Records a failure but lets the test go on with a null value, which reads as an empty string
    // through asString.
    ADD_FAILURE() << "no reference text " << id;
    return {};
}

// Fits references that are a single text. A list of statements cannot be converted to a string and
// has to be compared through GoldenValue.
std::string Golden(const std::string& id)
{
    return GoldenValue(id).asString();
}

TEST(EtlPlanManagerTest, DirectPlanOfMuteLogsEqualsItsReferenceText)
{
    const EtlPlanManager plans;
    const std::string expected = Golden("plan.129");
    // A missing reference reads as empty, so the test stops here instead of comparing against
    // nothing.
    ASSERT_FALSE(expected.empty());
    // Compared with a std::string, the plan is checked by content. The check that follows compares
    // two char pointers, so it holds only when both registrations name the same constant.
    EXPECT_EQ(plans.GetPlan(129, kMySql), expected);
    // One text serves both database types.
    EXPECT_EQ(plans.GetPlan(129, kMySql), plans.GetPlan(129, kMsSql));
}

TEST(EtlPlanManagerTest, EveryTextIsReadByTheEngineAndItsEdgesNameTwoNodes)
{
    const EtlPlanManager plans;
    // Without this an empty catalogue would pass, because the loop would never run.
    ASSERT_FALSE(plans.Plans().empty());
    for (const auto& [key, text] : plans.Plans())
    {
        SCOPED_TRACE(testing::Message() << key.first << "/" << key.second);
        const Json::Value plan = ParsePlanText(text);
        const Json::Value& nodes = plan["nodes"];
        ASSERT_TRUE(nodes.isObject());
        ASSERT_GT(plan["edges"].size(), 0u);
        for (const Json::Value& edge : plan["edges"])
        {
            // The first two items of an edge are node names; further items are allowed and not
            // looked at here.
            ASSERT_GE(edge.size(), 2u);
            EXPECT_TRUE(nodes.isMember(edge[0].asString())) << edge[0].asString();
            EXPECT_TRUE(nodes.isMember(edge[1].asString())) << edge[1].asString();
        }
        // These nodes need no edge but must be in every plan. Reading a missing member of a const
        // value gives null, so an absent node shows up as an empty type and fails the comparison.
        for (const char* unconnected : {"print0", "print1", "print2"})
            EXPECT_EQ(nodes[unconnected]["type"].asString(), "PRINT_PLAN_NODE");
    }
}

TEST(EtlPlanManagerTest, GeneratedPlansAreRegisteredUnderBothDatabaseTypes)
{
    const EtlPlanManager plans;
    std::map<int, int> registered;
    // Keys are unique, so this counts the database types under which each log type is registered.
    for (const auto& [key, text] : plans.Plans())
        ++registered[key.first];
    int generated = 0;
    for (const auto& record : DataRecords("plan"))
    {
        // Only these two kinds are generated as one text for both database types with the scan and
        // fact nodes checked below.
        if (record[3] != "direct" && record[3] != "blobkey")
            continue;
        ++generated;
        const int logType = std::stoi(record[1]);
        SCOPED_TRACE(record[2]);
        // A log type that is not in the catalogue reads as 0 here, which fails the check as well.
        EXPECT_EQ(registered[logType], 2);
        EXPECT_EQ(plans.GetPlan(logType, kMySql), plans.GetPlan(logType, kMsSql));
        const Json::Value plan = ParsePlanText(plans.GetPlan(logType, kMySql));
        // The scanned table is named after the log type in lower case: a record named SAMPLE_EVENT
        // would need tbl_log_sample_event.
        EXPECT_EQ(
            plan["nodes"]["scan1"]["table"].asString(),
            "tbl_log_" +
                [&]
                {
                    std::string lower = record[2];
                    for (char& c : lower)
                        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    return lower;
                }());
        EXPECT_EQ(plan["nodes"]["insertFact"]["tname"].asString(), record[5]);
    }
    // A fixed count also catches a data file that was not read or a kind that was renamed, either
    // of which would leave the loop with nothing to check. Adding or removing such a plan means
    // changing it.
    EXPECT_EQ(generated, 38);
}

TEST(EtlPlanManagerTest, HistoryPlansMarkTheirRowsAndAddressesGetBinaryTwins)
{
    const EtlPlanManager plans;
    const Json::Value history = ParsePlanText(plans.GetPlan(65, kMySql));
    EXPECT_EQ(history["nodes"]["insertFact"]["tname"].asString(), "tblf_network_ipaddresses_status");
    // The marker must be the first scalar of the scan: a constant 1 in is_history, which the fact
    // insert then lists as its last column.
    const Json::Value& marker = history["nodes"]["scan1"]["scalars"][0];
    EXPECT_EQ(marker["column"].asString(), "is_history");
    EXPECT_EQ(marker["value"].asInt(), 1);
    const Json::Value& columns = history["nodes"]["insertFact"]["columns"];
    EXPECT_EQ(columns[columns.size() - 1].asString(), "is_history");
    std::vector<std::string> twins;
    for (const Json::Value& scalar : history["nodes"]["insertFact"]["scalars"])
        twins.push_back(scalar["from"].asString() + ">" + scalar["column"].asString());
    // The whole list is compared, so an extra twin, a missing one or a different order fails. Each
    // entry reads as source column, then the binary column made from it.
    EXPECT_EQ(twins, (std::vector<std::string>{"Address>Address_bin", "Mask>Mask_bin", "Subnet>Subnet_bin"}));
}

TEST(EtlPlanManagerTest, BlobKeyPlanStoresTheBlobUnderANewKey)
{
    const EtlPlanManager plans;
    const Json::Value plan = ParsePlanText(plans.GetPlan(101, kMsSql));
    EXPECT_EQ(plan["nodes"]["scan_dim0"]["sql"].asString(), Golden("blobkey.maxskey"));
    EXPECT_EQ(plan["nodes"]["insertDim0_0"]["tname"].asString(),
              "tbld_exportedconfiguration_event_configuration");
    std::vector<std::string> fact;
    for (const Json::Value& column : plan["nodes"]["insertFact"]["columns"])
        fact.push_back(column.asString());
    // The fact table must take the key column in place of the blob. Contains matches whole
    // elements, so "Configuration_skey" does not count as "Configuration".
    EXPECT_THAT(fact, testing::Contains("Configuration_skey"));
    EXPECT_THAT(fact, testing::Not(testing::Contains("Configuration")));
}

TEST(EtlPlanManagerTest, MissingPlanNamesTheLogType)
{
    // The cases cover a known log type without a plan, a number with no name, so that the message
    // ends after the colon, and a log type that has plans but not for database type 2.
    const struct
    {
        int logType;
        int databaseType;
        std::string error;
    } cases[] = {
        {6, kMsSql, "EtlPlanManager::GetPlan: Cannot find plan for logtype: COMPUTER_CONNECTED_EVENT"},
        {0, kMySql, "EtlPlanManager::GetPlan: Cannot find plan for logtype: "},
        {129, 2, "EtlPlanManager::GetPlan: Cannot find plan for logtype: THREATSMUTE_EVENT"},
    };
    const EtlPlanManager plans;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.logType);
        EXPECT_THAT([&] { plans.GetPlan(c.logType, c.databaseType); },
                    ThrowsMessage<std::runtime_error>(c.error));
    }
}

TEST(EtlPlanManagerTest, RegistryHoldsEveryLogTypeUnderBothDatabaseTypes)
{
    const EtlPlanManager plans;
    std::set<int> logTypes;
    int shared = 0;
    int pairs = 0;
    for (const auto& [key, text] : plans.Plans())
    {
        logTypes.insert(key.first);
        // Each log type is visited once, through its MySQL entry. The lookup of its counterpart
        // throws if there is no SQL Server entry.
        if (key.second != kMySql)
            continue;
        const char* other = plans.GetPlan(key.first, kMsSql);
        // The first test compares addresses and the second contents. Two separate constants with
        // equal text would be counted in neither group, so the totals would fall short.
        if (other == text)
            ++shared;
        else if (std::string(other) != text)
            ++pairs;
    }
    // The numbers depend on each other: 42 shared and 75 differing log types make 117, and two
    // database types for each make 234 entries. A new log type changes several of them.
    EXPECT_EQ(plans.Plans().size(), 234u);
    EXPECT_EQ(logTypes.size(), 117u);
    EXPECT_EQ(shared, 42);
    EXPECT_EQ(pairs, 75);
    // Every plan record of the data file is registered, shared or per database type as it says.
    for (const auto& record : DataRecords("plan"))
    {
        SCOPED_TRACE(record[2]);
        const int logType = std::stoi(record[1]);
        // Again a comparison of addresses: the record must say "shared" exactly when both lookups
        // return the same constant.
        const bool same = plans.GetPlan(logType, kMySql) == plans.GetPlan(logType, kMsSql);
        EXPECT_EQ(same, record[4] == "shared");
    }
}

// Goes beyond the check of edges by building every node of every plan, with its name set before
// the parse as ParseNode does in the plan tests. The trace names the log type, database type and
// node, because a failure does not end the loops.
TEST(EtlPlanManagerTest, EveryNodeIsReadByTheEnginesNodeParser)
{
    const EtlPlanManager plans;
    for (const auto& [key, text] : plans.Plans())
    {
        const Json::Value plan = ParsePlanText(text);
        for (const std::string& name : plan["nodes"].getMemberNames())
        {
            SCOPED_TRACE(testing::Message() << key.first << "/" << key.second << " " << name);
            const Json::Value& definition = plan["nodes"][name];
            EXPECT_NO_THROW({
                auto node = PlanNodeTypeFromString(definition["type"].asString());
                node->name = name;
                node->parseFromJson(definition);
            });
        }
    }
}

/// The node names of a plan and its edges as texts.
std::pair<std::vector<std::string>, std::vector<std::string>> Graph(const Json::Value& plan)
{
    // Edges are kept in the order of the plan text, so two graphs are equal only if their edges
    // also come in the same order. What the nodes contain is left out, which lets plans in
    // different dialects compare equal.
    std::vector<std::string> edges;
    for (const Json::Value& edge : plan["edges"])
        edges.push_back(edge.toStyledString());
    return {plan["nodes"].getMemberNames(), edges};
}

TEST(EtlPlanManagerTest, StatusPlanTextsDifferOnlyInDialectAndHoldTheReferenceStatements)
{
    const EtlPlanManager plans;
    const Json::Value mysql = ParsePlanText(plans.GetPlan(220, kMySql));
    const Json::Value mssql = ParsePlanText(plans.GetPlan(220, kMsSql));
    // One side is made a std::string so that the contents are compared; two pointers would differ
    // even for equal texts held in separate constants.
    EXPECT_NE(std::string(plans.GetPlan(220, kMySql)), plans.GetPlan(220, kMsSql));
    EXPECT_EQ(Graph(mysql), Graph(mssql));

    const struct
    {
        const char* node;
        const char* member;
        std::string reference;
    } dialectCases[] = {
        {"db_tmp_create", "sql", "status.db_tmp_create"},
        {"db_tmp_create2", "sql", "status.db_tmp_create2"},
        {"db_tmp_update", "sql", "status.db_tmp_update"},
        {"db_tmp_delete", "sql", "status.db_tmp_delete"},
    };
    // Pairs each parsed plan with the suffix of its references, so "status.db_tmp_create" becomes
    // "status.db_tmp_create.mysql" for the first. Pointers avoid copying the parsed plans.
    for (const auto& [plan, dialect] : {std::pair{&mysql, ".mysql"}, std::pair{&mssql, ".mssql"}})
    {
        for (const auto& c : dialectCases)
        {
            SCOPED_TRACE(c.reference + dialect);
            // Compares JSON values rather than strings, so the reference may be a single text or a
            // list of statements.
            EXPECT_EQ((*plan)["nodes"][c.node][c.member], GoldenValue(c.reference + dialect));
        }
        // One reference holds both temporary table names: item 0 for insert_tmp and item 1 for
        // insert_tmp2.
        const Json::Value tnames = GoldenValue(std::string("status.tnames") + dialect);
        EXPECT_EQ((*plan)["nodes"]["insert_tmp"]["tname"], tnames[0]);
        EXPECT_EQ((*plan)["nodes"]["insert_tmp2"]["tname"], tnames[1]);
        // The references from here on carry no dialect suffix, so both database types must hold
        // the same statements for reading the old state.
        EXPECT_EQ((*plan)["nodes"]["old_state0"]["sql"].asString(), Golden("status.old_state0.sql"));
        EXPECT_EQ((*plan)["nodes"]["old_state0"]["sql_join"].asString(),
                  Golden("status.old_state0.sql_join"));
        EXPECT_EQ((*plan)["nodes"]["old_kf"]["sql"].asString(), Golden("status.old_kf.sql"));
        EXPECT_EQ((*plan)["nodes"]["old_kf"]["sql_join"].asString(), Golden("status.old_kf.sql_join"));
    }
    // A status type without key columns reads only the stored rows' identity.
    EXPECT_EQ(ParsePlanText(plans.GetPlan(8, kMsSql))["nodes"]["old_state0"]["sql"].asString(),
              Golden("status.old_state0.sql.nokey"));
    // Every status plan carries the unconnected key-frame distinct node.
    EXPECT_EQ(mysql["nodes"]["distinct_kf"]["type"].asString(), "DISTINCT_PLAN_NODE");
}

TEST(EtlPlanManagerTest, AggregateRefreshOfAppliedPoliciesEqualsItsReference)
{
    const EtlPlanManager plans;
    for (const auto& [databaseType, dialect] : {std::pair{kMySql, "mysql"}, std::pair{kMsSql, "mssql"}})
    {
        SCOPED_TRACE(dialect);
        // The nodes are copied into a value of their own, so they outlive the temporary plan they
        // are taken from.
        const Json::Value nodes = ParsePlanText(plans.GetPlan(106, databaseType))["nodes"];
        Json::Value statements(Json::arrayValue);
        // The reference is one flat list, so the statements of both nodes are joined in this
        // order, creation before update. Swapping the names would break the comparison.
        for (const char* node : {"_db_tmp_create", "_db_tmp_update"})
            for (const Json::Value& statement : nodes[node]["sql"])
                statements.append(statement);
        EXPECT_EQ(statements, GoldenValue(std::string("refresh.106.") + dialect));
        EXPECT_EQ(nodes["_db_tmp_update"]["order"].asInt(), 5);
    }
}

TEST(EtlPlanManagerTest, DimensionScansTakeTheirFourForms)
{
    const EtlPlanManager plans;
    // Each case names one member of one node and the reference text it must equal. Only the MySQL
    // plans are read here.
    const struct
    {
        int logType;
        const char* node;
        const char* member;
        const char* reference;
    } cases[] = {
        {93, "scan_dim0", "sql", "dimscan.0"},  // localised, filtered
        {93, "scan_dim0", "sql_join", "dimscan.1"},
        {88, "scan_dim8", "sql", "dimscan.2"},  // another column name: Account from UserName
        {88, "scan_dim8", "sql_join", "dimscan.3"},
        {103, "scan_dim0", "sql", "dimscan.4"},  // localised, unfiltered
        {51, "scan_dim0", "sql", "dimscan.5"},   // plain, filtered
        {51, "scan_dim0", "sql_join", "dimscan.6"},
        {93, "scan_dim2", "sql", "dimscan.7"},  // plain, unfiltered
        {139, "scan_dim0", "sql", "dimscan.8"},
        {93, "_scan_causedim", "sql", "causescan.mysql"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reference);
        const Json::Value plan = ParsePlanText(plans.GetPlan(c.logType, kMySql));
        EXPECT_EQ(plan["nodes"][c.node][c.member].asString(), Golden(c.reference));
    }
    const Json::Value account = ParsePlanText(plans.GetPlan(88, kMySql))["nodes"];
    // The dimension is scanned under the name Account, but its insert writes to the column
    // UserName, so the two names must be checked separately.
    EXPECT_EQ(account["scan_dim8"]["columns"][0]["name"].asString(), "Account");
    EXPECT_EQ(account["insertDim8_0"]["columns"][0]["dst_column"].asString(), "UserName");
    EXPECT_EQ(account["scan_dim8"]["usage_parameters"][0]["fnName"].asString(), "DIM_FILTER_FRAGMENT_FN");
}

TEST(EtlPlanManagerTest, HandWrittenPlansKeepTheirCommentsAndRemoveLowSeverityFrontEndRows)
{
    const EtlPlanManager plans;
    for (const int logType : {102, 163, 223})
    {
        SCOPED_TRACE(logType);
        const std::string mysql = plans.GetPlan(logType, kMySql);
        const std::string mssql = plans.GetPlan(logType, kMsSql);
        // The comments are part of the stored text, so the plan parser has to accept them; the
        // graph comparison that follows parses the same texts.
        EXPECT_NE(mysql.find("/*"), std::string::npos);
        EXPECT_EQ(Graph(ParsePlanText(mysql)), Graph(ParsePlanText(mssql)));
    }
    for (const auto& [databaseType, dialect] : {std::pair{kMySql, "mysql"}, std::pair{kMsSql, "mssql"}})
    {
        const Json::Value hips = ParsePlanText(plans.GetPlan(102, databaseType));
        // Only the first statement of the node is compared with the reference.
        EXPECT_EQ(hips["nodes"]["delete_tmp"]["sql"][0].asString(),
                  Golden(std::string("hips.delete_tmp.") + dialect));
        EXPECT_EQ(hips["nodes"]["insertFact"]["order"].asInt(), 15);
    }
    // The MySQL single-record mute reads one copy of its temporary table per detection table.
    const std::string copies = plans.GetPlan(163, kMySql);
    // Looks for five numbered copies, from "temp_tbl_threat_mute2 T" to "temp_tbl_threat_mute6 T".
    // The space and T after the number keep a longer number, such as 20, from matching 2.
    for (int copy = 2; copy <= 6; ++copy)
        EXPECT_NE(copies.find("temp_tbl_threat_mute" + std::to_string(copy) + " T"), std::string::npos)
            << copy;
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
