/*
 * Checks the helpers that place a range's start a number of units before its reference time, and
 * the constructor that breaks an anchor time into calendar fields. A helper changes the caller's
 * pair and also returns the new start together with the one it replaced. Special time values carry
 * over from reference to start in the helpers, while the constructor rejects them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/date_time/gregorian/greg_year.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "database/queryobjects/RelativeTimeRange.h"

namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects
{
namespace
{

using boost::posix_time::ptime;
using boost::posix_time::time_from_string;

TEST(RelativeTimeRangeTest, StepsSetTheStartBeforeTheReference)
{
    using Step = std::pair<ptime, ptime> (*)(TimePair&, std::int32_t);
    const ptime reference = time_from_string("2024-03-01 00:00:00");
    // This old start differs from every expected start, so a step that left it in place would
    // fail.
    const ptime previous = time_from_string("2000-01-01 00:00:00");
    // A positive count moves back in time and a negative one forward: -2 hours from midnight gives
    // 02:00 the same day. Ninety minutes before 2024-03-01 00:00 is 22:30 on 29 February, because
    // 2024 is a leap year.
    const struct
    {
        Step step;
        std::int32_t n;
        ptime reference;
        ptime start;
    } cases[] = {
        {SetStartDaysBefore, 1, reference, time_from_string("2024-02-29 00:00:00")},
        {SetStartSecondsBefore, 0, reference, reference},
        {SetStartHoursBefore, -2, reference, time_from_string("2024-03-01 02:00:00")},
        {SetStartMinutesBefore, 90, reference, time_from_string("2024-02-29 22:30:00")},
        {SetStartSecondsBefore, 61, reference, time_from_string("2024-02-29 23:58:59")},
        {SetStartDaysBefore, 5, ptime(boost::posix_time::pos_infin), ptime(boost::posix_time::pos_infin)},
        {SetStartHoursBefore, -3, ptime(boost::posix_time::not_a_date_time),
         ptime(boost::posix_time::not_a_date_time)},
        {SetStartMinutesBefore, 1, ptime(boost::posix_time::neg_infin), ptime(boost::posix_time::neg_infin)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(boost::posix_time::to_simple_string(c.start));
        TimePair pair{c.reference, previous};
        const auto [start, before] = c.step(pair, c.n);
        EXPECT_EQ(before, previous);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(pair.start, c.start);
        EXPECT_EQ(pair.reference, c.reference);
    }
}

TEST(RelativeTimeRangeTest, AnchorIsSplitIntoCalendarParts)
{
    const CRelativeTimeRange range(time_from_string("2026-12-17 23:59:59"), 3, -1, true, false);
    EXPECT_EQ(range.anchorYear, 2026);
    EXPECT_EQ(range.anchorMonth, 12);
    EXPECT_EQ(range.anchorDay, 17);
    // 23 * 3600 + 59 * 60 + 59 = 86399.
    EXPECT_EQ(range.anchorTimeOfDay.total_seconds(), 86399);
    EXPECT_EQ(range.count, 3);
    EXPECT_EQ(range.secondCount, -1);
    EXPECT_TRUE(range.firstFlag);
    EXPECT_FALSE(range.secondFlag);
}

TEST(RelativeTimeRangeTest, SpecialAnchorFailsWithTheYearRangeError)
{
    // None of these values has a calendar year, so the constructor throws when it splits them.
    for (const ptime anchor : {ptime(boost::posix_time::not_a_date_time), ptime(boost::posix_time::pos_infin),
                               ptime(boost::posix_time::neg_infin)})
    {
        EXPECT_THAT(
            [&] { CRelativeTimeRange(anchor, 1, -1, false, false); },
            testing::ThrowsMessage<boost::gregorian::bad_year>("Year is out of valid range: 1400..9999"));
    }
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects
