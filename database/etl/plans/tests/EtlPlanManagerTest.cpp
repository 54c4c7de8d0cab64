#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "database/etl/plan/PlanText.h"
#include "database/etl/plans/EtlPlanManager.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

using testing::ThrowsMessage;

constexpr int kMySql = 0;
constexpr int kMsSql = 1;

/// The records of the plan registry data file, split at tabs.
std::vector<std::vector<std::string>> DataRecords(const std::string& kind)
{
    std::ifstream data(BRIX_ETL_PLANS_DATA);
    std::vector<std::vector<std::string>> records;
    for (std::string line; std::getline(data, line);)
    {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        if (!fields.empty() && fields[0] == kind)
            records.push_back(fields);
    }
    return records;
}

std::string Golden(const std::string& id)
{
    for (const auto& record : DataRecords("golden"))
        if (record[1] == id)
        {
            Json::Value value;
            std::istringstream text(record[2]);
            std::string errors;
            EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), text, &value, &errors)) << errors;
            return value.asString();
        }
    ADD_FAILURE() << "no reference text " << id;
    return {};
}

TEST(EtlPlanManagerTest, DirectPlanOfMuteLogsEqualsItsReferenceText)
{
    const EtlPlanManager plans;
    const std::string expected = Golden("plan.129");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(plans.GetPlan(129, kMySql), expected);
    // One text serves both database types.
    EXPECT_EQ(plans.GetPlan(129, kMySql), plans.GetPlan(129, kMsSql));
}

TEST(EtlPlanManagerTest, EveryTextIsReadByTheEngineAndItsEdgesNameTwoNodes)
{
    const EtlPlanManager plans;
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
            ASSERT_GE(edge.size(), 2u);
            EXPECT_TRUE(nodes.isMember(edge[0].asString())) << edge[0].asString();
            EXPECT_TRUE(nodes.isMember(edge[1].asString())) << edge[1].asString();
        }
        for (const char* unconnected : {"print0", "print1", "print2"})
            EXPECT_EQ(nodes[unconnected]["type"].asString(), "PRINT_PLAN_NODE");
    }
}

TEST(EtlPlanManagerTest, GeneratedPlansAreRegisteredUnderBothDatabaseTypes)
{
    const EtlPlanManager plans;
    std::map<int, int> registered;
    for (const auto& [key, text] : plans.Plans())
        ++registered[key.first];
    int generated = 0;
    for (const auto& record : DataRecords("plan"))
    {
        if (record[3] != "direct" && record[3] != "blobkey")
            continue;
        ++generated;
        const int logType = std::stoi(record[1]);
        SCOPED_TRACE(record[2]);
        EXPECT_EQ(registered[logType], 2);
        EXPECT_EQ(plans.GetPlan(logType, kMySql), plans.GetPlan(logType, kMsSql));
        const Json::Value plan = ParsePlanText(plans.GetPlan(logType, kMySql));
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
    EXPECT_EQ(generated, 38);
}

TEST(EtlPlanManagerTest, HistoryPlansMarkTheirRowsAndAddressesGetBinaryTwins)
{
    const EtlPlanManager plans;
    const Json::Value history = ParsePlanText(plans.GetPlan(65, kMySql));
    EXPECT_EQ(history["nodes"]["insertFact"]["tname"].asString(), "tblf_network_ipaddresses_status");
    const Json::Value& marker = history["nodes"]["scan1"]["scalars"][0];
    EXPECT_EQ(marker["column"].asString(), "is_history");
    EXPECT_EQ(marker["value"].asInt(), 1);
    const Json::Value& columns = history["nodes"]["insertFact"]["columns"];
    EXPECT_EQ(columns[columns.size() - 1].asString(), "is_history");
    std::vector<std::string> twins;
    for (const Json::Value& scalar : history["nodes"]["insertFact"]["scalars"])
        twins.push_back(scalar["from"].asString() + ">" + scalar["column"].asString());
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
    EXPECT_THAT(fact, testing::Contains("Configuration_skey"));
    EXPECT_THAT(fact, testing::Not(testing::Contains("Configuration")));
}

TEST(EtlPlanManagerTest, MissingPlanNamesTheLogType)
{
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

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
