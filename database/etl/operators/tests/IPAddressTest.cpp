/*
 * Sends address texts through the IPADDRESS_PLAN_NODE and checks the raw bytes that replace them,
 * along with the output columns and the step statistics. The rows carry their case number in a
 * second column, so a result can be matched to its input.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/operators/tests/OperatorPlan.h"
#include "database/etl/store/BaseDictionary.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

TEST(IPAddressTest, AddressTextsBecomeTheirNetworkOrderBytes)
{
    const struct
    {
        Cell text;
        std::string bytes;
    } cases[] = {
        {"192.168.1.2", "C0A80102"},
        {"::1", "00000000000000000000000000000001"},
        {"::ffff:1.2.3.4", "00000000000000000000FFFF01020304"},
        {"fe80::1%eth0", "FE800000000000000000000000000001"},
        {"fe80::1%7", "FE800000000000000000000000000001"},
        {std::string(64, 'a') + "%x", ""},
        {"server.example", ""},
        {"", ""},
        {"1.2.3", ""},
        {kNull, "null"},
    };
    std::vector<std::vector<Cell>> rows;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        rows.push_back({cases[i].text, Cell{static_cast<std::int64_t>(i)}});
    CPlanRun run;
    run.sources["src"] = MakeTable({{"ip", ColumnType::STRING}, {"n", ColumnType::INT32}}, rows);
    const auto block = run.Run(
        R"({"nodes":{"src":)" + SourceNode({"ip", "n"}) +
            R"(,"x":{"type":"IPADDRESS_PLAN_NODE","columns":["ip",{"src_column":"n","dst_column":"id"}],)"
            R"("bits":"ip"}},"edges":[["src","x"]]})",
        "x");
    auto& table = *block->table;
    // The converted column comes last although the plan lists it first, so the bytes are read from
    // column 1 below.
    EXPECT_EQ(GetColumnNames(table), (std::vector<std::string>{"id", "ip"}));
    const auto description = table.getColumnDescription(1, 0);
    EXPECT_EQ(description.dataType, ColumnType::STRING_U);
    EXPECT_EQ(description.metadataType, ColumnMetadataType::Raw16);
    // The loop below indexes the rows by case number, so a wrong row count has to stop the test
    // here.
    ASSERT_EQ(table.getRowCount(), std::size(cases));
    const auto& bytes = dynamic_cast<const BaseDictionary<std::string>&>(*table.getDictionary(1, 0));
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(Rows(table)[i][0], std::to_string(i));
        // The null check comes first because a null and an empty value would otherwise be hard to
        // tell apart: the empty value gives "" from HexText, the null gives "null".
        EXPECT_EQ(
            table.isNullValue(1, i) ? "null" : HexText(bytes.getValueForCode(table.getSurrogateValue(1, i))),
            cases[i].bytes);
    }
    const auto& statistics = run.Operator("x").stepStatistics;
    ASSERT_EQ(statistics.size(), 2U);
    EXPECT_EQ(statistics[0].label, "trans");
    EXPECT_EQ(statistics[1].label, "copy");
    EXPECT_EQ(statistics[1].rowCount, std::size(cases));
    EXPECT_EQ(statistics[1].type, 22);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
