/*
 * Checks the ad hoc column functions from their JSON text to the cells they write. The fixture
 * registers the functions, creates them from plan elements and has helpers that write and read
 * cells through the column dictionaries. The tests follow a function's life: lookup by name,
 * parsing of its keys, the type checks in Walk, and the values that Compute gives for ordinary,
 * null and malformed input. Most value tests use one table as both input and output.
 */
#include <functional>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "database/etl/operators/AdHocFunction.h"
#include "database/etl/operators/SortableIpAddress.h"
#include "database/etl/plan/PlanText.h"
#include "database/etl/store/BaseDictionary.h"
#include "database/etl/store/Table.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

using boost::posix_time::ptime;
using testing::ThrowsMessage;

Json::Value Json(const std::string& text)
{
    return ParsePlanText(text);
}

ColumnDescription Column(const std::string& name, ColumnType type)
{
    return {name, type, 512, ColumnMetadataType::Plain, kColumnOptions};
}

// The test framework builds a new fixture for each test, so changes to the registry or to a table
// do not carry over.
class AdHocFunctionTest : public testing::Test
{
protected:
    AdHocFunctionTest() { RegisterAdHocFunctions(m_registry); }

    std::shared_ptr<CAdHocFunction> Create(const std::string& element)
    {
        return CreateAdHocFunction(m_registry, Json(element));
    }

    /// Walks the function over the table and computes every row into it.
    void ComputeAll(CAdHocFunction& function, CTable& table)
    {
        // Walk has to run before the first Compute, as it is the step that looks at the table's
        // columns and checks their types.
        function.Walk(table, table);
        for (std::uint64_t row = 0; row < table.getRowCount(); ++row)
            function.Compute(table, row, table, row);
    }

    // T must be the value type of the column's dictionary, for example std::int16_t for an INT16
    // column; otherwise the reference cast throws std::bad_cast. The cell stores the code that the
    // dictionary gives for the value.
    template <class T>
    void Put(CTable& table, const std::string& column, std::uint64_t row, const T& value)
    {
        const auto index = static_cast<std::uint64_t>(table.getColumnIndex(column));
        auto& dictionary = dynamic_cast<BaseDictionary<T>&>(*table.getDictionary(index, 0));
        table.setSurrogateValue0(index, row, dictionary.getCodeForValue(value));
    }

    // Reads the value behind the code. Tests on the narrow integer columns call getSurrogateValue
    // instead, because there they expect the stored number to be the value itself.
    template <class T>
    T Get(CTable& table, const std::string& column, std::uint64_t row)
    {
        return GetCellValue<T>(table, static_cast<std::uint64_t>(table.getColumnIndex(column)), row);
    }

    AdHocRegistry m_registry;
};

TEST_F(AdHocFunctionTest, RegistryHoldsTheFiveNamesAndRefusesOthers)
{
    std::vector<std::string> names;
    for (const auto& [name, factory] : m_registry)
        names.push_back(name);
    // The expected names are in alphabetical order, so the test also fixes the order in which the
    // registry is walked.
    EXPECT_EQ(names, (std::vector<std::string>{"brix.constant", "brix.fw_object_uri", "brix.ipaddress",
                                               "brix.occurred_to_hour", "brix.ones_complement"}));
    EXPECT_THROW(Create(R"({"name":"brix.unknown","column":"c"})"), std::out_of_range);
    // A second registration must leave existing entries alone: the same factory object has to be
    // found under the name afterwards.
    auto kept = m_registry.at("brix.constant");
    RegisterAdHocFunctions(m_registry);
    EXPECT_EQ(m_registry.at("brix.constant"), kept);
    EXPECT_EQ(Create(R"({"name":"brix.ipaddress","column":"c","from":"a"})")->GetMetadataCode(), 2);
}

TEST_F(AdHocFunctionTest, ConstantsOfEachWidth)
{
    CTable table({Column("small", ColumnType::INT16), Column("wide", ColumnType::INT32),
                  Column("big", ColumnType::INT64_U)});
    // Writing a null to row 1 gives the table two rows, so ComputeAll visits rows 0 and 1. It also
    // shows that a constant replaces a null.
    table.setNullValue0(0, 1);
    const auto small = Create(R"({"name":"brix.constant","column":"small","type":"smallint","value":1})");
    // 4294967297 is 2 to the power 32 plus 1, so narrowing it to 32 bits leaves the 1 expected
    // below.
    const auto wide = Create(R"({"name":"brix.constant","column":"wide","type":"int","value":4294967297})");
    // With no type the constant is 64 bits wide, and 5.0 is accepted because it has no fractional
    // part.
    const auto big = Create(R"({"name":"brix.constant","column":"big","value":5.0})");
    EXPECT_EQ(small->GetOutputType(), DataType::Int16Type);
    EXPECT_EQ(big->GetOutputType(), DataType::Int64Type);
    for (const auto& function : {small, wide, big})
        ComputeAll(*function, table);
    for (std::uint64_t row = 0; row < 2; ++row)
    {
        EXPECT_EQ(table.getSurrogateValue(0, row), 1);
        EXPECT_EQ(table.getSurrogateValue(1, row), 1);
        EXPECT_EQ(Get<std::int64_t>(table, "big", row), 5);
    }
}

TEST_F(AdHocFunctionTest, ParseFailuresCarryTheirTexts)
{
    // The first two elements lack a key common to all functions; the last gets past those checks
    // and fails in the constant's own parsing.
    const struct
    {
        const char* element;
        const char* message;
    } cases[] = {
        {R"({"column":"c"})", "CAdHocFunction::Parse(): required field 'name' is not available."},
        {R"({"name":"brix.constant"})", "CAdHocFunction::Parse(): required field 'column' is not available."},
        {R"({"name":"brix.constant","column":"c"})", "CScalar::DoParse(): field 'value' is required."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        // Parse repeats the grammar's tests of "name" and "column".
        EXPECT_THAT([&] { m_registry.at("brix.constant")->Create()->Parse(Json(c.element)); },
                    ThrowsMessage<std::runtime_error>(c.message));
    }
}

TEST_F(AdHocFunctionTest, EveryFunctionChecksItsOwnKeys)
{
    // Each element has a valid name and column, so the failure comes from the function's own keys.
    // The cases cover a missing key, a wrong JSON type and a value outside the allowed set. Type
    // names are case-sensitive, as "SMALLINT" is refused, and the index in the last message counts
    // from zero.
    const struct
    {
        const char* element;
        const char* message;
    } cases[] = {
        {R"({"name":"brix.constant","column":"c","value":2.5})",
         "CScalar::DoParse(): field 'value' is not int64."},
        {R"({"name":"brix.constant","column":"c","value":1,"type":1})",
         "CScalar::DoParse(): field 'type' is not string."},
        {R"({"name":"brix.constant","column":"c","value":1,"type":"SMALLINT"})",
         "CScalar::DoParse(): field 'type' can be only 'bigint', 'int' or 'smallint'."},
        {R"({"name":"brix.occurred_to_hour","column":"c"})",
         "COccurredToHour::DoParse(): field 'timecolumn' is required."},
        {R"({"name":"brix.occurred_to_hour","column":"c","timecolumn":1})",
         "COccurredToHour::DoParse(): field 'timecolumn' is not string."},
        {R"({"name":"brix.ones_complement","column":"c"})",
         "COnesComplement::DoParse(): field 'valuecolumn' is required."},
        {R"({"name":"brix.ones_complement","column":"c","valuecolumn":[]})",
         "COnesComplement::DoParse(): field 'valuecolumn' is not string."},
        {R"({"name":"brix.ipaddress","column":"c"})",
         "CSortableIpAddress::DoParse(): field 'from' is required."},
        {R"({"name":"brix.fw_object_uri","column":"c"})",
         "CObjectUri::DoParse(): field 'columns' is required."},
        {R"({"name":"brix.fw_object_uri","column":"c","columns":"a"})",
         "CObjectUri::DoParse(): field 'columns' must be array."},
        {R"({"name":"brix.fw_object_uri","column":"c","columns":["a","b"]})",
         "CObjectUri::DoParse(): field 'columns' required three items."},
        {R"({"name":"brix.fw_object_uri","column":"c","columns":["a",1,"c"]})",
         "CObjectUri::DoParse(): field in 'columns' [1] is not string"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        // Creation already parses the element, so no table is needed to see these errors.
        EXPECT_THAT([&] { Create(c.element); }, ThrowsMessage<std::runtime_error>(c.message));
    }
}

TEST_F(AdHocFunctionTest, WalkChecksTheInputTypes)
{
    // One string and one 32-bit column are enough to give every function an input of a type it
    // does not accept.
    CTable table({Column("text", ColumnType::STRING), Column("flag", ColumnType::INT32),
                  Column("out", ColumnType::INT32)});
    // The object URI cases fix the order of the checks. With flag, text, flag both the first and
    // the third column are wrong, and the first is reported; with text, flag, flag the second is
    // reported before the third. The last case shows that an unknown column name passes parsing
    // and fails only in Walk, with the table's own message.
    const struct
    {
        const char* element;
        const char* message;
    } cases[] = {
        {R"({"name":"brix.occurred_to_hour","column":"out","timecolumn":"text"})",
         "COccurredToHour::Walk(): required type of 'occurred' column is not DateTimeType."},
        {R"({"name":"brix.ones_complement","column":"out","valuecolumn":"flag"})",
         "COnesComplement::Walk(): required type of 'int16' column is not Int16Type."},
        {R"({"name":"brix.ipaddress","column":"out","from":"flag"})",
         "CSortableIpAddress::Walk(): required type of 'ip_address' column is not StringType."},
        {R"({"name":"brix.fw_object_uri","column":"out","columns":["flag","text","flag"]})",
         "CObjectUri::Walk(): required type of 'SourceAddress' is not StringType."},
        {R"({"name":"brix.fw_object_uri","column":"out","columns":["text","flag","flag"]})",
         "CObjectUri::Walk(): required type of 'TargetAddress' is not StringType."},
        {R"({"name":"brix.fw_object_uri","column":"out","columns":["text","text","flag"]})",
         "CObjectUri::Walk(): required type of 'TargetPort' is not Int64Type."},
        {R"({"name":"brix.ones_complement","column":"out","valuecolumn":"missing"})",
         "AbstractTable::getColumnIndex(): cannot find column name 'missing'"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        // Creation stays outside the expectation, so a parsing error fails the test and cannot be
        // taken for the error from Walk.
        auto function = Create(c.element);
        EXPECT_THAT([&] { function->Walk(table, table); }, ThrowsMessage<std::runtime_error>(c.message));
    }
}

TEST_F(AdHocFunctionTest, HoursSinceTheEpochRoundTowardZero)
{
    CTable table({Column("Occurred", ColumnType::DATE_TIME), Column("hour1", ColumnType::INT32)});
    const ptime epoch(boost::gregorian::date(1970, 1, 1));
    using boost::posix_time::hours;
    using boost::posix_time::minutes;
    using boost::posix_time::seconds;
    // Times before the epoch show the rounding: 30 minutes earlier gives 0, not -1, and one hour
    // and one second earlier gives -1, not -2. The value 475000 checks a time about 54 years after
    // the epoch.
    const std::vector<std::pair<ptime, std::int32_t>> cases = {{epoch + minutes(59) + seconds(59), 0},
                                                               {epoch + hours(1), 1},
                                                               {epoch - minutes(30), 0},
                                                               {epoch - hours(1) - seconds(1), -1},
                                                               {epoch + hours(475000), 475000}};
    for (std::size_t row = 0; row < cases.size(); ++row)
        Put(table, "Occurred", row, cases[row].first);
    // The extra row after the cases holds a null time, for which the last expectation wants hour
    // 0.
    table.setNullValue0(0, cases.size());
    ComputeAll(*Create(R"({"name":"brix.occurred_to_hour","column":"hour1","timecolumn":"Occurred"})"),
               table);
    for (std::size_t row = 0; row < cases.size(); ++row)
        EXPECT_EQ(table.getSurrogateValue(1, row), cases[row].second) << row;
    EXPECT_EQ(table.getSurrogateValue(1, cases.size()), 0);
}

TEST_F(AdHocFunctionTest, OnesComplementOfFlags)
{
    CTable table({Column("Resolved", ColumnType::INT16), Column("unresolved", ColumnType::INT32)});
    // The result is 1 minus the value, not a bitwise complement: 5 gives -4, where flipping the
    // bits would give -6.
    const std::vector<std::pair<std::int16_t, std::int32_t>> cases = {{0, 1}, {1, 0}, {5, -4}};
    for (std::size_t row = 0; row < cases.size(); ++row)
        Put(table, "Resolved", row, cases[row].first);
    table.setNullValue0(0, 3);
    ComputeAll(*Create(R"({"name":"brix.ones_complement","column":"unresolved","valuecolumn":"Resolved"})"),
               table);
    for (std::size_t row = 0; row < cases.size(); ++row)
        EXPECT_EQ(table.getSurrogateValue(1, row), cases[row].second);
    // A null flag gives 0, unlike a flag of 0, which gives 1.
    EXPECT_EQ(table.getSurrogateValue(1, 3), 0);
}

TEST_F(AdHocFunctionTest, AddressBytesInNetworkOrder)
{
    // The byte strings are built from counts or explicit lengths because they contain zero bytes;
    // a plain literal would end at the first one.
    const std::string loopback6 = std::string(15, '\0') + '\x01';
    const std::string linkLocal = std::string("\xfe\x80", 2) + std::string(13, '\0') + '\x01';
    const std::string mapped = std::string(10, '\0') + std::string("\xff\xff\x0a\x00\x00\x01", 6);
    // An IPv4 text gives 4 bytes and an IPv6 text 16, and a mapped IPv4 address keeps the 16-byte
    // form. A zone after the percent sign is ignored, even an empty one. An octet above 255, a
    // missing octet, empty text and an overlong text all give an empty result.
    const struct
    {
        std::string text;
        std::string bytes;
    } cases[] = {{"192.168.1.10", "\xc0\xa8\x01\x0a"},
                 {"::1", loopback6},
                 {"fe80::1%eth0", linkLocal},
                 {"fe80::1%", linkLocal},
                 {"::ffff:10.0.0.1", mapped},
                 {"10.0.0.256", ""},
                 {"1.2.3", ""},
                 {"", ""},
                 {std::string(64, '1') + "%x", ""}};
    CTable table(
        {Column("TargetAddress", ColumnType::STRING_U), Column("TargetAddress_bin", ColumnType::STRING)});
    for (std::size_t row = 0; row < std::size(cases); ++row)
    {
        // The conversion is tested directly here and again through the table below, so a failure
        // shows whether the conversion or the column function is at fault.
        EXPECT_EQ(SortableIpAddressBytes(cases[row].text), cases[row].bytes) << cases[row].text;
        Put(table, "TargetAddress", row, cases[row].text);
    }
    table.setNullValue0(0, std::size(cases));
    ComputeAll(*Create(R"({"name":"brix.ipaddress","column":"TargetAddress_bin","from":"TargetAddress"})"),
               table);
    for (std::size_t row = 0; row < std::size(cases); ++row)
        EXPECT_EQ(Get<std::string>(table, "TargetAddress_bin", row), cases[row].bytes) << cases[row].text;
    // A null address gives the same empty string as a malformed one, so the output column does not
    // tell them apart.
    EXPECT_EQ(Get<std::string>(table, "TargetAddress_bin", std::size(cases)), "");
}

TEST_F(AdHocFunctionTest, ObjectUriJoinsThePresentParts)
{
    CTable table({Column("SourceAddress", ColumnType::STRING), Column("TargetAddress", ColumnType::STRING),
                  Column("TargetPort", ColumnType::INT64), Column("object_uri", ColumnType::STRING)});
    Put(table, "SourceAddress", 0, std::string("10.0.0.1"));
    Put(table, "TargetAddress", 0, std::string("10.0.0.2"));
    Put(table, "TargetPort", 0, std::int64_t{443});
    // Row 1 has all three parts null, while row 2 has null addresses but a port.
    table.setNullValue0(0, 1);
    table.setNullValue0(1, 1);
    table.setNullValue0(2, 1);
    table.setNullValue0(0, 2);
    table.setNullValue0(1, 2);
    Put(table, "TargetPort", 2, std::int64_t{443});
    ComputeAll(
        *Create(
            R"({"name":"brix.fw_object_uri","column":"object_uri","columns":["SourceAddress","TargetAddress","TargetPort"]})"),
        table);
    EXPECT_EQ(Get<std::string>(table, "object_uri", 0), "10.0.0.1->10.0.0.2:443");
    // The arrow is written even when both addresses are null, but the colon appears only together
    // with a port.
    EXPECT_EQ(Get<std::string>(table, "object_uri", 1), "->");
    EXPECT_EQ(Get<std::string>(table, "object_uri", 2), "->:443");
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
