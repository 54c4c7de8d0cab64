/*
 * Checks the platform time functions against fixed values where the result is known in advance and
 * against loose bounds where the real clock is read. Each test stands alone and shares no state
 * with the others. The calendar and formatting tests reuse one instant, a leap day, so a
 * conversion, its inverse and its text can be held against the same date.
 */
#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/Time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(TimeTest, FileTimeScale)
{
    // The epoch offset is counted in 100 ns units, so one Unix second adds 10000000.
    EXPECT_EQ(UnixToFileTime(0), 116444736000000000ULL);
    EXPECT_EQ(UnixToFileTime(1), 116444736010000000ULL);
    const uint64_t now = PlatformNowFileTime();
    const uint64_t fromSeconds = UnixToFileTime(PlatformTime());
    // The 20000000 units are two seconds of slack: the seconds clock drops the fraction, and the
    // two clocks are read one after the other.
    EXPECT_LE(now, fromSeconds + 20000000ULL);
    EXPECT_GE(now + 20000000ULL, fromSeconds);
}

TEST(TimeTest, DeadlineNormalisesNanoseconds)
{
    // First row: 100.9 s plus 1500 ms is 102.4 s, so the nanoseconds carry into the seconds.
    const struct
    {
        long seconds;
        long micros;
        uint64_t ms;
        long expectedSeconds;
        long expectedNanos;
    } cases[] = {
        {100, 900000, 1500, 102, 400000000},
        {100, 0, 0, 100, 0},
        {100, 999999, 1, 101, 999000},
        {5, 500000, 10000, 15, 500000000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ms);
        const struct timeval now = {c.seconds, c.micros};
        struct timespec deadline = {};
        PlatformDeadlineFrom(&now, c.ms, &deadline);
        EXPECT_EQ(deadline.tv_sec, c.expectedSeconds);
        EXPECT_EQ(deadline.tv_nsec, c.expectedNanos);
    }
}

TEST(TimeTest, TickDifferenceAcrossTheWrap)
{
    // 0xFFFFFFF0 lies 16 ticks before the wrap and 5 lies after it, which makes 21.
    EXPECT_EQ(PlatformTickDifferenceMs(5u, 0xFFFFFFF0u), 21u);
    EXPECT_EQ(PlatformTickDifferenceMs(1000u, 400u), 600u);
    const uint32_t start = static_cast<uint32_t>(PlatformTickMs());
    EXPECT_LT(PlatformTickElapsedMs(start), 1000u);
    // A start later than the end gives zero, not a huge unsigned number.
    EXPECT_EQ(PlatformElapsedSince(10, 4), 0u);
    EXPECT_EQ(PlatformElapsedSince(4, 10), 6u);
    const uint64_t a = PlatformMonotonicMicros();
    EXPECT_GE(PlatformMonotonicMicros(), a);
}

TEST(TimeTest, CalendarRoundTrip)
{
    PlatformBrokenDownTime record = {};
    ASSERT_EQ(PlatformUtcTime(951782400, &record), 0);  // 2000-02-29 00:00:00 UTC
    // Years count from 1900 and months from zero; day 59 is 31 + 28, also from zero.
    EXPECT_EQ(record.year, 100);
    EXPECT_EQ(record.month, 1);
    EXPECT_EQ(record.dayOfMonth, 29);
    EXPECT_EQ(record.dayOfWeek, 2);
    EXPECT_EQ(record.dayOfYear, 59);
    int64_t back = 0;
    ASSERT_EQ(PlatformMakeUtcTime(&record, &back), 0);
    EXPECT_EQ(back, 951782400);

    // The caller's record is not normalised.
    PlatformBrokenDownTime overflowing = record;
    overflowing.second = 90;
    ASSERT_EQ(PlatformMakeUtcTime(&overflowing, &back), 0);
    EXPECT_EQ(back, 951782490);
    EXPECT_EQ(overflowing.second, 90);

    ASSERT_EQ(PlatformLocalTime(951782400, &record), 0);
    ASSERT_EQ(PlatformMakeLocalTime(&record, &back), 0);
    EXPECT_EQ(back, 951782400);

    EXPECT_EQ(sizeof(PlatformBrokenDownTime), 36u);
}

TEST(TimeTest, OutOfRangeTimesFail)
{
    PlatformBrokenDownTime record = {};
    EXPECT_EQ(PlatformUtcTime(INT64_MAX, &record), -1);
    EXPECT_EQ(PlatformGetLastError(), 60);  // EOVERFLOW
    char buffer[64];
    EXPECT_EQ(PlatformFormatTime(buffer, sizeof(buffer), "%Y", INT64_MAX, 1), -1);
}

TEST(TimeTest, Formatting)
{
    char buffer[32];
    ASSERT_EQ(PlatformFormatTime(buffer, sizeof(buffer), "%Y-%m-%d %H:%M:%S", 951782400, 1), 0);
    EXPECT_STREQ(buffer, "2000-02-29 00:00:00");
    // Ten characters and a terminator cannot fit in five bytes.
    EXPECT_EQ(PlatformFormatTime(buffer, 5, "%Y-%m-%d", 951782400, 1), -1);
    EXPECT_EQ(PlatformFormatTime(buffer, sizeof(buffer), "", 951782400, 1), -1);
}
