/*
 * Pins the exact text that numbers, uuids, time points and byte strings turn into. The argument's
 * type picks the ValueToText overload, which is why the literals carry explicit types. The minimum
 * values of both integer widths are included because their magnitude has no positive counterpart
 * in the same type.
 */
#include <limits>

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "database/etl/store/TextForms.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

using namespace boost::posix_time;

TEST(TextFormsTest, NumbersInTheClassicForm)
{
    EXPECT_EQ(IntToText(0), "0");
    EXPECT_EQ(IntToText(-1), "-1");
    EXPECT_EQ(IntToText(std::numeric_limits<std::int32_t>::min()), "-2147483648");
    EXPECT_EQ(ValueToText(std::int64_t{1234567}), "1234567");
    EXPECT_EQ(ValueToText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    // Doubles have six decimals, without grouping or exponent, so 0.0000004 rounds down to
    // "0.000000" and loses its value.
    const struct
    {
        double value;
        const char* text;
    } doubles[] = {{0.1, "0.100000"},
                   {-2.5, "-2.500000"},
                   {123456.789, "123456.789000"},
                   {0.0000004, "0.000000"},
                   {std::numeric_limits<double>::infinity(), "inf"}};
    for (const auto& c : doubles)
        EXPECT_EQ(DoubleToText(c.value), c.text);
}

TEST(TextFormsTest, UuidIsLowerCaseInGroups)
{
    boost::uuids::uuid value{};
    // Sixteen different byte values make a swapped byte or a misplaced hyphen visible.
    for (std::uint8_t i = 0; i < 16; ++i)
        value.data[i] = i;
    EXPECT_EQ(ValueToText(value), "00010203-0405-0607-0809-0a0b0c0d0e0f");
    EXPECT_EQ(ValueToText(boost::uuids::uuid{}), "00000000-0000-0000-0000-000000000000");
    value.data[15] = 0xAB;
    std::string text = "unchanged";
    EXPECT_TRUE(UuidToText(value, text));
    // The text has 36 characters, so position 34 starts the last byte. The earlier content of the
    // string must be replaced, not extended.
    EXPECT_EQ(text.substr(34), "ab");
}

TEST(TextFormsTest, TimePointsWithFractionOnlyWhenThereIsOne)
{
    const ptime base(boost::gregorian::date(2024, 3, 5), hours(14) + minutes(7) + seconds(9));
    // A fraction is written with six digits or not at all: 250 milliseconds give ".250000". The
    // special values have words of their own instead of a date.
    const struct
    {
        ptime value;
        const char* text;
    } cases[] = {{base, "2024-Mar-05 14:07:09"},
                 {base + milliseconds(250), "2024-Mar-05 14:07:09.250000"},
                 {base + microseconds(1), "2024-Mar-05 14:07:09.000001"},
                 {ptime(), "not-a-date-time"},
                 {ptime(boost::date_time::pos_infin), "+infinity"},
                 {ptime(boost::date_time::neg_infin), "-infinity"}};
    for (const auto& c : cases)
        EXPECT_EQ(ValueToText(c.value), c.text);
}

TEST(TextFormsTest, BlobBytesUnchanged)
{
    const std::string text = ValueToText(brix_blob_t{0x61, 0x00, 0x62});
    // The length is given because a plain literal would end at the zero byte and compare as "a".
    EXPECT_EQ(text, std::string("a\0b", 3));
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
