/*
 * Checks the cron schedule search against independent answers: an exhaustive stepping search,
 * tables of known dates and, for one named zone, UTC minutes stepped one by one. An expression is
 * parsed into a schedule, and a search starts from a time and may take a limit. Feeding each
 * result back in as the next start walks through successive occurrences, which works because a
 * search never returns its own start. These times are plain calendar readings without a zone. Only
 * the last test turns them into UTC instants, and it needs the process time zone that its fixture
 * sets and restores.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "automation/scheduler/CrontabExceptions.h"
#include "automation/scheduler/CrontabParser.h"
#include "automation/scheduler/CrontabScheduler.h"
#include "automation/scheduler/SchedulerClock.h"
#include "automation/scheduler/TimeScheduler.h"
#include "automation/scheduler/testing/BruteForceCron.h"

namespace Brix::Testing
{

using namespace Brix::Scheduler;
namespace
{

namespace pt = boost::posix_time;
using ::testing::ThrowsMessage;

// Reads a date and time with an optional fraction of a second. The result carries no zone, so each
// test decides whether it means local time or UTC.
pt::ptime T(const char* text)
{
    return pt::time_from_string(text);
}

CCrontabScheduler Schedule(std::string text)
{
    CCrontabParser parser;
    return CCrontabScheduler(parser.Parse(text));
}

// The plain forms against the minute-stepping yardstick: five successive
// occurrences from each start, over leap years, month ends and the days on
// which Central Europe changes to and from summer time (the search works on
// calendar fields, so those days have all their wall-clock hours).
TEST(CrontabSchedulerTest, PlainFormsAgreeWithBruteForceStepping)
{
    const char* const expressions[] = {
        "0 0 12 * * ?",
        "0 0 0 29 2 ?",
        "0 0 0 31 * ?",
        "*/15 */10 * * * ?",
        "30 5 8-10/2 ? * MON-FRI",
        "0 0 6 1,15 jan,jul ?",
        "0 30 2 * * ?",
        "0 0 0 ? * SUN 2025-2026",
        "5/20 7 5/20 * * ? *",
        "0 0 0 30 2,3 ? *",
        "59 59 23 L-0 * ?",
        "0 15 1-3 ? 3,10 7",
    };
    const char* const starts[] = {"2024-02-28 13:00:00", "2023-12-31 23:59:59.5", "2026-03-28 23:00:00",
                                  "2026-10-24 12:00:00", "2028-02-29 00:00:00"};
    for (const char* expression : expressions)
    {
        // The match is case-sensitive: "jul" stays in the comparison, while "JUL" would be left
        // out along with the real L forms.
        if (std::string(expression).find('L') != std::string::npos)
        {
            continue;  // not a plain form
        }
        const auto cron = Schedule(expression);
        const CBruteForceCron bruteForce(expression);
        for (const char* start : starts)
        {
            SCOPED_TRACE(std::string(expression) + " from " + start);
            // The yardstick steps through at most nine years.
            const auto bound = T(start) + pt::hours(24 * (365 * 9 + 2));
            auto a = T(start);
            auto b = a;
            for (int i = 0; i < 5; ++i)
            {
                // Both searches continue from their own last result, so one wrong answer would
                // shift all the later ones.
                a = cron.GetNextOccurrence(a, pt::not_a_date_time);
                b = bruteForce.Next(b, bound);
                // The yardstick gave up at its bound while the schedule went further, so only the
                // distance can be checked. From 2024-02-28 13:00 the bound is 2033-02-27 13:00:
                // February 29 matches in 2024, 2028 and 2032, and the fourth answer, in 2036, must
                // lie past it.
                if (b.is_not_a_date_time() && !a.is_not_a_date_time())
                {
                    EXPECT_GT(a, bound) << "occurrence " << i;
                    break;
                }
                // As text, two searches that found nothing compare equal as "not-a-date-time", and
                // a failure shows readable dates.
                ASSERT_EQ(pt::to_simple_string(a), pt::to_simple_string(b)) << "occurrence " << i;
                if (a.is_not_a_date_time())
                {
                    break;
                }
            }
        }
    }
}

// Expected days can be checked on a calendar. February 1, 2025 is a Saturday, and 1W may not go
// back into January, so it gives Monday the 3rd. L-3 in February 2024 is 29 - 3 = 26, whereas L-29
// leaves day 0 and so no occurrence. February to April 2025 have four Fridays each, so 5#5 waits
// until May 30.
TEST(CrontabSchedulerTest, SpecialFormsFindTheirDays)
{
    const struct
    {
        const char* expression;
        const char* from;
        // Held as text so that a date and "not-a-date-time" fit the same column.
        const char* expected;
    } cases[] = {
        {"0 0 12 * * ?", "2026-05-04 11:59:59.5", "2026-May-04 12:00:00"},
        {"0 0 12 * * ?", "2026-05-04 12:00:00", "2026-May-05 12:00:00"},
        {"0 0 0 L 2 ?", "2024-01-01 00:00:00", "2024-Feb-29 00:00:00"},
        {"0 0 0 L 2 ?", "2025-01-01 00:00:00", "2025-Feb-28 00:00:00"},
        {"0 0 0 L-3 2 ?", "2024-01-01 00:00:00", "2024-Feb-26 00:00:00"},
        {"0 0 0 L-29 2 ? 2024", "2024-01-01 00:00:00", "not-a-date-time"},
        {"0 0 0 1W * ?", "2025-01-31 12:00:00", "2025-Feb-03 00:00:00"},
        {"0 0 0 LW * ?", "2025-08-01 00:00:00", "2025-Aug-29 00:00:00"},
        {"0 0 0 15W * ?", "2025-03-01 00:00:00", "2025-Mar-14 00:00:00"},
        {"0 0 0 15W * ?", "2025-06-01 00:00:00", "2025-Jun-16 00:00:00"},
        {"0 0 0 ? * 5#5", "2025-01-01 00:00:00", "2025-Jan-31 00:00:00"},
        {"0 0 0 ? * 5#5", "2025-02-01 00:00:00", "2025-May-30 00:00:00"},
        {"0 0 0 ? * 5L", "2025-02-01 00:00:00", "2025-Feb-28 00:00:00"},
        {"0 0 0 ? * FRIL", "2025-03-01 00:00:00", "2025-Mar-28 00:00:00"},
        {"0 0 0 30 2,3 ?", "2024-12-31 12:00:00", "2025-Mar-30 00:00:00"},
        {"0 0 12 * * ? 2024", "2025-06-01 00:00:00", "not-a-date-time"},
        {"0 0 0 * * ? 2000-2010", "2026-01-01 00:00:00", "not-a-date-time"},
        {"0 0 0 30 2 ?", "2026-01-01 00:00:00", "not-a-date-time"},
        {"0 0 0 ? 2 5#5 2025", "2025-01-01 00:00:00", "not-a-date-time"},
        {"0 0 0 31 4,6,9,11 ?", "2026-01-01 00:00:00", "not-a-date-time"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.expression) + " from " + c.from);
        EXPECT_EQ(
            pt::to_simple_string(Schedule(c.expression).GetNextOccurrence(T(c.from), pt::not_a_date_time)),
            c.expected);
    }
}

TEST(CrontabSchedulerTest, LimitsAndSpecialValues)
{
    const auto daily = Schedule("0 0 12 * * ?");
    const auto answer = T("2026-05-04 12:00:00");
    // The limit is inclusive: an occurrence exactly on it is returned, and a limit one second
    // earlier yields nothing. Passing not_a_date_time as the limit means no limit.
    EXPECT_EQ(daily.GetNextOccurrence(T("2026-05-04 08:00:00"), answer), answer);
    EXPECT_TRUE(
        daily.GetNextOccurrence(T("2026-05-04 08:00:00"), answer - pt::seconds(1)).is_not_a_date_time());
    // A start that is no real point in time has no next occurrence; the search returns instead of
    // running on.
    EXPECT_TRUE(daily.GetNextOccurrence(pt::not_a_date_time, pt::not_a_date_time).is_not_a_date_time());
    EXPECT_TRUE(daily.GetNextOccurrence(pt::ptime(pt::pos_infin), pt::not_a_date_time).is_not_a_date_time());
    EXPECT_EQ(CCrontabScheduler(nullptr).ToString(), "UNSET CRON");
    EXPECT_EQ(daily.ToString(), "0 0 12 * * ?");
}

TEST(CrontabSchedulerTest, BackwardSearchAndLastOccurrence)
{
    const auto twice = Schedule("0 30 0,12 * * ?");
    // At 00:10 the day's first occurrence, 00:30, is still ahead, so the search crosses midnight
    // to 12:30 of the day before.
    EXPECT_EQ(twice.GetPreviousOccurrence(T("2026-05-04 00:10:00"), pt::not_a_date_time),
              T("2026-05-03 12:30:00"));
    EXPECT_EQ(twice.GetPreviousOccurrence(T("2026-05-04 12:30:00.7"), pt::not_a_date_time),
              T("2026-05-04 12:30:00"));
    // The lower limit cuts off that same answer, since 12:30 on May 3 lies before midnight of May
    // 4.
    EXPECT_TRUE(
        twice.GetPreviousOccurrence(T("2026-05-04 00:10:00"), T("2026-05-04 00:00:00")).is_not_a_date_time());
    // Without a year field the schedule has no end, so the result is empty. The following lines
    // dereference it only for schedules with a last year.
    EXPECT_FALSE(twice.GetLastOccurrence());
    EXPECT_EQ(*Schedule("0 30 0,12 * * ? 2030").GetLastOccurrence(), T("2030-12-31 12:30:00"));
    EXPECT_EQ(*Schedule("0 0 0 L 2 ? 2024-2030").GetLastOccurrence(), T("2030-02-28 00:00:00"));
    // 2030 is allowed but has no February 29, so the search falls back to 2028, the last leap year
    // in the range.
    EXPECT_EQ(*Schedule("0 0 0 29 2 ? 2024-2030").GetLastOccurrence(), T("2028-02-29 00:00:00"));
}

TEST(CrontabSchedulerTest, NearestWeekdayPastTheMonthEndFails)
{
    // February 2025 ends on the 28th, so 30W has no day to start from. The search throws at that
    // month instead of moving on to March.
    EXPECT_THAT(
        [] { Schedule("0 0 0 30W * ?").GetNextOccurrence(T("2025-02-01 00:00:00"), pt::not_a_date_time); },
        ThrowsMessage<std::out_of_range>("Day of month is not valid for year"));
}

TEST(CrontabSchedulerTest, RandomValuesStayFixedForTheirExpression)
{
    const auto cron = Schedule("R 0 * * * ?");
    auto t = T("2026-01-01 00:00:00");
    const auto first = cron.GetNextOccurrence(t, pt::not_a_date_time);
    for (int i = 0; i < 3; ++i)
    {
        // The first pass repeats the search from the unchanged start, so it also shows that asking
        // twice gives the same second.
        t = cron.GetNextOccurrence(t, pt::not_a_date_time);
        EXPECT_EQ(t.time_of_day().seconds(), first.time_of_day().seconds());
        EXPECT_EQ(t.time_of_day().minutes(), 0);
    }
}

// Local-time events in a named time zone: each occurrence is armed at the
// UTC instant of its own wall-clock time, also across the changes to and from
// summer time; cross-checked by stepping UTC instants through the zone's rules.
class NamedTimeZoneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old value is copied because setenv may invalidate the pointer that getenv returned.
        // The flag keeps an unset variable apart from an empty one, so TearDown can restore
        // either.
        const char* old = getenv("TZ");
        m_oldTz = old ? old : "";
        m_hadTz = old != nullptr;
        setenv("TZ", "Europe/Berlin", 1);
        // Makes the C library read the changed TZ variable.
        tzset();
    }
    void TearDown() override
    {
        m_hadTz ? setenv("TZ", m_oldTz.c_str(), 1) : unsetenv("TZ");
        tzset();
    }

private:
    std::string m_oldTz;
    bool m_hadTz = false;
};

TEST_F(NamedTimeZoneTest, LocalOccurrencesMapToTheirUtcInstantsAcrossDaylightSaving)
{
    CSystemSchedulerClock clock;
    // The argument is a UTC instant: Berlin changes at 01:00 UTC on both dates.
    EXPECT_EQ(clock.LocalOffsetAt(T("2026-03-29 00:59:59")), pt::hours(1));
    EXPECT_EQ(clock.LocalOffsetAt(T("2026-03-29 01:00:00")), pt::hours(2));
    EXPECT_EQ(clock.LocalOffsetAt(T("2026-10-25 01:00:00")), pt::hours(1));

    CTimeScheduler scheduler;
    // None of these fires between 02:00 and 03:00, the hour that is skipped in March and repeated
    // in October, so each wall-clock time has exactly one UTC instant.
    for (const char* expression : {"0 0 12 * * ?", "0 0 4,22 * * ?", "0 45 */3 * * ?"})
    {
        SCOPED_TRACE(expression);
        const auto cron = Schedule(expression);
        const CBruteForceCron bruteForce(expression);
        for (const char* start : {"2026-03-27 00:00:00", "2026-10-23 00:00:00"})
        {
            auto local = T(start);
            // Brute force: step UTC minutes, read each as Berlin wall-clock time.
            auto utc = T(start) - clock.LocalOffsetAt(T(start));
            for (int i = 0; i < 8; ++i)
            {
                local = cron.GetNextOccurrence(local, pt::not_a_date_time);
                pt::ptime expected;
                // Stepping on before the first check keeps the previous match from being found
                // again.
                for (utc += pt::minutes(1);; utc += pt::minutes(1))
                {
                    const auto wall = utc + clock.LocalOffsetAt(utc);
                    // Asks whether this minute is itself an occurrence: the search begins just
                    // before it and may go no further than it.
                    if (bruteForce.Next(wall - pt::seconds(1), wall) == wall)
                    {
                        expected = utc;
                        break;
                    }
                }
                // For the noon schedule this is 11:00 UTC on March 28 and 10:00 UTC on March 29.
                ASSERT_EQ(scheduler.LocalToUtc(local), expected) << pt::to_simple_string(local);
            }
        }
    }
}

}  // namespace
}  // namespace Brix::Testing
