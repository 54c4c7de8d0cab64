#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DataDefinition/Common/utctime_protobuf.pb.h"
#include "database/mappers/certificates/CertificateDates.h"

namespace Brix::Testing
{
namespace
{

using Brix::Common::DataDefinition::Common::UTCTime;
using Brix::Database::Common::DAL::OdbcOtl::Server::UtcTimeToUnixSeconds;

UTCTime Time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    UTCTime time;
    time.set_year(year);
    time.set_month(month);
    time.set_day(day);
    time.set_hour(hour);
    time.set_minute(minute);
    time.set_second(second);
    return time;
}

TEST(CertificateDatesTest, ValidTimesGiveTheirSecondsSince1970)
{
    const struct
    {
        UTCTime time;
        std::int64_t seconds;
    } cases[] = {
        {Time(1970, 1, 1), 0},
        {Time(2024, 2, 29, 12, 34, 56), 1709210096},
        {Time(2000, 2, 29), 951782400},
        // A negative field makes the whole time of day negative.
        {Time(2024, 3, 1, -1, 30, 0), 1709251200 - 5400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UtcTimeToUnixSeconds(c.time), c.seconds) << c.time.ShortDebugString();
}

TEST(CertificateDatesTest, InvalidDatesFailWithTheDateLibrarysText)
{
    const struct
    {
        UTCTime time;
        const char* text;
    } cases[] = {
        {Time(2023, 2, 29), "Day of month is not valid for year"},
        {Time(2100, 2, 29), "Day of month is not valid for year"},
        {Time(2023, 4, 31), "Day of month is not valid for year"},
        {Time(2023, 1, 32), "Day of month value is out of range 1..31"},
        {Time(2023, 1, 0), "Day of month value is out of range 1..31"},
        {Time(2023, 13, 1), "Month number is out of range 1..12"},
        {Time(1399, 1, 1), "Year is out of valid range: 1400..9999"},
    };
    for (const auto& c : cases)
        EXPECT_THAT([&] { UtcTimeToUnixSeconds(c.time); }, ::testing::ThrowsMessage<std::exception>(c.text))
            << c.time.ShortDebugString();
}

}  // namespace
}  // namespace Brix::Testing
