/*
 * Checks the conversion of a UTC time message to Unix seconds, without a database. One table holds
 * valid times with their exact seconds, the other holds dates the conversion must refuse with the
 * date library's own text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DataDefinition/Common/utctime_protobuf.pb.h"
#include "database/mappers/certificates/CertificateDates.h"
#include "schemas/testing/UtcTimes.h"

namespace Brix::Testing
{
namespace
{

using Brix::Testing::MakeUtcTime;

using Brix::Common::DataDefinition::Common::UTCTime;
using Brix::Database::Common::DAL::OdbcOtl::Server::UtcTimeToUnixSeconds;

// The cases include the epoch itself and the leap day of 2000, a century year that is divisible by
// 400.
TEST(CertificateDatesTest, ValidTimesGiveTheirSecondsSince1970)
{
    const struct
    {
        UTCTime time;
        std::int64_t seconds;
    } cases[] = {
        {MakeUtcTime(1970, 1, 1), 0},
        {MakeUtcTime(2024, 2, 29, 12, 34, 56), 1709210096},
        {MakeUtcTime(2000, 2, 29), 951782400},
        // A negative field makes the whole time of day negative.
        {MakeUtcTime(2024, 3, 1, -1, 30, 0), 1709251200 - 5400},
    };
    // The printed time identifies the failing case, as all of them share this one check.
    for (const auto& c : cases)
        EXPECT_EQ(UtcTimeToUnixSeconds(c.time), c.seconds) << c.time.ShortDebugString();
}

// 2100 is divisible by 100 but not by 400, so its February has 28 days. A day of 31 in April
// passes the general range and fails on the month, while 32 and 0 fail on the range itself.
TEST(CertificateDatesTest, InvalidDatesFailWithTheDateLibrarysText)
{
    const struct
    {
        UTCTime time;
        const char* text;
    } cases[] = {
        {MakeUtcTime(2023, 2, 29), "Day of month is not valid for year"},
        {MakeUtcTime(2100, 2, 29), "Day of month is not valid for year"},
        {MakeUtcTime(2023, 4, 31), "Day of month is not valid for year"},
        {MakeUtcTime(2023, 1, 32), "Day of month value is out of range 1..31"},
        {MakeUtcTime(2023, 1, 0), "Day of month value is out of range 1..31"},
        {MakeUtcTime(2023, 13, 1), "Month number is out of range 1..12"},
        {MakeUtcTime(1399, 1, 1), "Year is out of valid range: 1400..9999"},
    };
    for (const auto& c : cases)
        EXPECT_THAT([&] { UtcTimeToUnixSeconds(c.time); }, ::testing::ThrowsMessage<std::exception>(c.text))
            << c.time.ShortDebugString();
}

}  // namespace
}  // namespace Brix::Testing
