/*
 * Tests CValue on its own: conversions between kinds with range checks, text forms, pooled texts
 * and identifiers, and resetting to zero. Conversions return a new value of the target kind or
 * throw with a message naming both kinds. Values made from text or identifier bytes take a
 * CValuePool, which the tests keep alive for as long as they use the value.
 */
#include "database/dbquery/Value.h"

#include <cmath>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/dbquery/ValuePool.h"

namespace Brix::Common::Reports
{
namespace
{

using Brix::Database::Common::DBQuery::DataType;
using testing::ThrowsMessage;

CValue Int(DataType kind, std::int64_t value)
{
    return CValue::Int(kind, value);
}

// Integers and booleans convert to one another when the number fits the target; doubles and texts
// are refused even when their content would fit, as with 1.0 or "1".
TEST(ValueTest, ConversionsCheckRangesAndKinds)
{
    using Conversion = std::function<CValue(const CValue&)>;
    // std::function calls the member on its argument, so c.convert(c.source) runs
    // c.source.ToInt16(). This lets one table cover all target kinds.
    const Conversion toInt16 = &CValue::ToInt16;
    const Conversion toInt32 = &CValue::ToInt32;
    const Conversion toInt64 = &CValue::ToInt64;
    const Conversion toBool = &CValue::ToBool;
    const struct
    {
        const char* name;
        CValue source;
        Conversion convert;
        // Kind and expected number are compared only in rows without an error text.
        DataType kind;
        std::int64_t expected;
        // Null means that the conversion must succeed. The failing rows sit just past a limit,
        // such as 32768 for INT16 or 2 for BOOL, next to rows with the last number that fits.
        const char* error;
    } cases[] = {
        {"INT32 32767 to INT16", Int(DataType::INT32, 32767), toInt16, DataType::INT16, 32767, nullptr},
        {"INT32 32768 to INT16", Int(DataType::INT32, 32768), toInt16, DataType::INT16, 0,
         "Conversion from type INT32 to type INT16. CValue 32768 is out of range"},
        {"INT64 -32768 to INT16", Int(DataType::INT64, -32768), toInt16, DataType::INT16, -32768, nullptr},
        {"INT8 -5 to INT32", Int(DataType::INT8, -5), toInt32, DataType::INT32, -5, nullptr},
        {"INT64 -2147483648 to INT32", Int(DataType::INT64, -2147483648LL), toInt32, DataType::INT32,
         -2147483648LL, nullptr},
        {"INT64 2147483648 to INT32", Int(DataType::INT64, 2147483648LL), toInt32, DataType::INT32, 0,
         "Conversion from type INT64 to type INT32. CValue 2147483648 is out of range"},
        {"INT64 3000000000 to INT32", Int(DataType::INT64, 3000000000LL), toInt32, DataType::INT32, 0,
         "Conversion from type INT64 to type INT32. CValue 3000000000 is out of range"},
        {"INT16 1 to BOOL", Int(DataType::INT16, 1), toBool, DataType::BOOL, 1, nullptr},
        {"INT8 2 to BOOL", Int(DataType::INT8, 2), toBool, DataType::BOOL, 0,
         "Conversion from type INT8 to type BOOL. CValue 2 is out of range"},
        {"DOUBLE to BOOL", CValue::Double(1.0), toBool, DataType::BOOL, 0,
         "Cannot convert type DOUBLE to type BOOL"},
        {"DOUBLE to INT64", CValue::Double(1.0), toInt64, DataType::INT64, 0,
         "Cannot convert type DOUBLE to type INT64"},
        {"VARCHAR to INT64", CValue::Varchar("1"), toInt64, DataType::INT64, 0,
         "Cannot convert type VARCHAR to type INT64"},
        {"BOOL false to INT64", CValue::Bool(false), toInt64, DataType::INT64, 0, nullptr},
        {"BOOL true to INT16", CValue::Bool(true), toInt16, DataType::INT16, 1, nullptr},
        {"INT64 -1 to INT64", Int(DataType::INT64, -1), toInt64, DataType::INT64, -1, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.error != nullptr)
        {
            EXPECT_THAT([&] { c.convert(c.source); }, ThrowsMessage<std::runtime_error>(c.error));
            continue;
        }
        const auto result = c.convert(c.source);
        EXPECT_EQ(result.kind, static_cast<std::int32_t>(c.kind));
        // A BOOL result is read from the boolean payload; the integer kinds share the integer one,
        // whatever their width.
        if (c.kind == DataType::BOOL)
            EXPECT_EQ(result.payload.boolean, c.expected == 1);
        else
            EXPECT_EQ(result.payload.integer, c.expected);
    }
}

TEST(ValueTest, ToDouble)
{
    EXPECT_EQ(CValue::Bool(true).ToDouble(), 1.0);
    EXPECT_EQ(Int(DataType::INT64, -3).ToDouble(), -3.0);
    // The matcher asks for CTypeCastError here, so callers can tell a refused kind by its
    // exception type.
    EXPECT_THAT([] { CValue::Varchar("x").ToDouble(); },
                ThrowsMessage<CValue::CTypeCastError>("Cannot convert type VARCHAR to type DOUBLE"));
    EXPECT_THAT([] { CValue::Null().ToDouble(); },
                ThrowsMessage<CValue::CTypeCastError>("Cannot convert type NULL to type DOUBLE"));
}

TEST(ValueTest, TextForms)
{
    CValue invalid;
    // A double prints only the digits it needs, up to 17 significant ones: 1.0 gives "1". NaN and
    // infinity keep their sign.
    const struct
    {
        CValue value;
        const char* expected;
    } cases[] = {{Int(DataType::INT64, -42), "-42"},
                 {CValue::Double(0.1), "0.10000000000000001"},
                 {CValue::Double(1.0), "1"},
                 {CValue::Double(-std::nan("")), "-nan"},
                 {CValue::Double(std::nan("")), "nan"},
                 {CValue::Double(-HUGE_VAL), "-inf"},
                 {CValue::FromMilliseconds(0), "1970-01-01T00:00:00"},
                 {CValue::FromMilliseconds(1500), "1970-01-01T00:00:01.500000"},
                 {CValue::Bool(true), "1"},
                 {CValue::Null(), "NULL"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.value.ToString(), c.expected);
    EXPECT_THAT([&] { invalid.ToString(); }, ThrowsMessage<std::runtime_error>("CValue::ToString()"));
}

TEST(ValueTest, IntegersAreGroupedByANonClassicGlobalLocale)
{
    // The grouping string lists group sizes from the right and repeats the last one: three digits,
    // then pairs, so 1234567890 splits into 1, 23, 45, 67 and 890.
    struct CGrouping : std::numpunct<char>
    {
        char do_thousands_sep() const override { return '\''; }
        std::string do_grouping() const override { return "\3\2"; }
    };
    // The new locale owns the facet and deletes it, so there is no delete here. Setting the global
    // locale affects the whole process, which is why the old one is kept.
    const auto previous = std::locale::global(std::locale(std::locale::classic(), new CGrouping));
    const auto grouped = Int(DataType::INT64, -1234567890).ToString();
    const auto shortOne = Int(DataType::INT32, 999).ToString();
    // Restored before the comparisons, so that neither their output nor later tests run with the
    // grouping.
    std::locale::global(previous);
    EXPECT_EQ(grouped, "-1'23'45'67'890");
    EXPECT_EQ(shortOne, "999");
}

TEST(ValueTest, PooledTextsAndIdentifiers)
{
    // Declared before the values so that it is destroyed after them.
    CValuePool pool;
    const auto text = CValue::FromText("abc", pool);
    EXPECT_EQ(text.ToString(), "abc");
    // The stored text is NUL-terminated, so it can also be read as a C string.
    EXPECT_EQ(text.payload.text[3], '\0');
    // Only the 16 raw bytes are accepted; the written form has 36 characters and fails the size
    // check.
    EXPECT_THAT([&] { CValue::FromUuidBytes("01020304-0506-0708-090a-0b0c0d0e0f10", pool); },
                ThrowsMessage<std::runtime_error>("Invalid UUID size"));
    // The explicit length is needed because the second byte is zero and would end the string.
    const std::string bytes("\x01\x00\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16);
    const auto uuid = CValue::FromUuidBytes(bytes, pool);
    EXPECT_EQ(uuid.kind, 13);
    // The text form of an identifier is its raw bytes, not the dashed notation.
    EXPECT_EQ(uuid.ToString(), bytes);
}

// Numbers become 0 and a timestamp goes back to the epoch, but a text keeps its content and raises
// no error.
TEST(ValueTest, SetZero)
{
    CValuePool pool;
    auto text = CValue::FromText("keep", pool);
    text.SetZero();
    EXPECT_EQ(text.ToString(), "keep");
    auto real = CValue::Double(2.5);
    real.SetZero();
    EXPECT_EQ(real.payload.floating, 0.0);
    auto stamp = CValue::FromMilliseconds(99);
    stamp.SetZero();
    EXPECT_EQ(stamp.ToString(), "1970-01-01T00:00:00");
    // Kinds that CValue does not know are rejected instead of being left as they are.
    for (const std::int32_t kind : {6, 14})
    {
        CValue odd;
        odd.kind = kind;
        EXPECT_THAT([&] { odd.SetZero(); },
                    ThrowsMessage<std::runtime_error>("Unknown CValue DBQuery type."));
    }
}

}  // namespace
}  // namespace Brix::Common::Reports
