/*
 * Reads the system clocks and converts between Unix seconds, file time and calendar records.
 * Calendar calls go through Convert or MakeTime, where a flag picks UTC or local time and records
 * are copied field by field to and from struct tm. Ticks come from a monotonic clock and suit
 * measuring intervals, while deadlines and file time come from the wall clock, so the two kinds of
 * value must not be mixed.
 */
#include "infrastructure/platform/Time.h"

#include "infrastructure/platform/LastError.h"

#include <cerrno>
#include <cstdlib>

namespace
{

void ToRecord(const struct tm& in, PlatformBrokenDownTime* out)
{
    out->second = in.tm_sec;
    out->minute = in.tm_min;
    out->hour = in.tm_hour;
    out->dayOfMonth = in.tm_mday;
    out->month = in.tm_mon;
    out->year = in.tm_year;
    out->dayOfWeek = in.tm_wday;
    out->dayOfYear = in.tm_yday;
    out->daylightSaving = in.tm_isdst;
}

struct tm FromRecord(const PlatformBrokenDownTime* in)
{
    struct tm out = {};
    out.tm_sec = in->second;
    out.tm_min = in->minute;
    out.tm_hour = in->hour;
    out.tm_mday = in->dayOfMonth;
    out.tm_mon = in->month;
    out.tm_year = in->year;
    out.tm_wday = in->dayOfWeek;
    out.tm_yday = in->dayOfYear;
    out.tm_isdst = in->daylightSaving;
    return out;
}

int Convert(int64_t unixTime, PlatformBrokenDownTime* record, bool utc)
{
    const time_t t = static_cast<time_t>(unixTime);
    struct tm result = {};
    // Cleared first so that the error recorded on failure cannot be left over from an earlier
    // call.
    errno = 0;
    if (!(utc ? gmtime_r(&t, &result) : localtime_r(&t, &result)))
    {
        PlatformSetLastErrno();
        return -1;
    }
    ToRecord(result, record);
    return 0;
}

int MakeTime(const PlatformBrokenDownTime* record, int64_t* unixTime, bool utc)
{
    struct tm copy = FromRecord(record);
    // Both functions normalise the struct they are given, so 32 January is read as 1 February.
    const time_t result = utc ? timegm(&copy) : mktime(&copy);
    if (result == static_cast<time_t>(-1))
        return -1;
    if (unixTime)
        *unixTime = result;
    return 0;
}

struct timespec ReadClock(clockid_t clock)
{
    struct timespec now = {};
    if (clock_gettime(clock, &now) != 0)
        std::abort();
    return now;
}

uint64_t MonotonicMicros()
{
    struct timespec now = {};
    // The raw clock is free of rate adjustments; where it cannot be read, the ordinary monotonic
    // clock is used, and if that fails too the process ends.
    if (clock_gettime(CLOCK_MONOTONIC_RAW, &now) != 0)
        now = ReadClock(CLOCK_MONOTONIC);
    return static_cast<uint64_t>(now.tv_sec) * 1000000ULL + static_cast<uint64_t>(now.tv_nsec) / 1000ULL;
}

struct timeval WallClock()
{
    struct timeval now = {};
    if (gettimeofday(&now, nullptr) != 0)
        std::abort();
    return now;
}

}  // namespace

extern "C"
{
    int64_t PlatformTime(void)
    {
        return static_cast<int64_t>(time(nullptr));
    }

    uint64_t UnixToFileTime(int64_t unixTime)
    {
        // A second holds 10,000,000 units of 100 ns, so Unix time 1 gives 116444736010000000. For
        // a negative time the unsigned product wraps and the addition wraps it back, giving a
        // value below the epoch constant.
        return static_cast<uint64_t>(unixTime) * 10000000ULL + PLATFORM_FILETIME_UNIX_EPOCH;
    }

    int PlatformLocalTime(int64_t unixTime, PlatformBrokenDownTime* record)
    {
        return Convert(unixTime, record, false);
    }

    int PlatformUtcTime(int64_t unixTime, PlatformBrokenDownTime* record)
    {
        return Convert(unixTime, record, true);
    }

    int PlatformMakeLocalTime(const PlatformBrokenDownTime* record, int64_t* unixTime)
    {
        return MakeTime(record, unixTime, false);
    }

    int PlatformMakeUtcTime(const PlatformBrokenDownTime* record, int64_t* unixTime)
    {
        return MakeTime(record, unixTime, true);
    }

    int PlatformFormatTime(char* buffer, size_t size, const char* format, int64_t unixTime, int utc)
    {
        const time_t t = static_cast<time_t>(unixTime);
        struct tm broken = {};
        errno = 0;
        if (!(utc ? gmtime_r(&t, &broken) : localtime_r(&t, &broken)))
        {
            PlatformSetLastErrno();
            return -1;
        }
        // strftime returns 0 both for an empty result and for one that does not fit, and in the
        // second case the buffer's content is undefined, hence the terminator written below.
        if (size == 0 || strftime(buffer, size, format, &broken) == 0)
        {
            if (size > 0)
                buffer[0] = '\0';
            PlatformSetLayerError(PLATFORM_E_BUFFER_TOO_SMALL);
            return -1;
        }
        return 0;
    }

    uint64_t PlatformTickMs(void)
    {
        return MonotonicMicros() / 1000ULL;
    }

    uint32_t PlatformTickDifferenceMs(uint32_t now, uint32_t start)
    {
        // Unsigned subtraction wraps: start 4294967290 and now 10 give 16. An interval of 2^32 ms
        // (about 49.7 days) or more loses its whole turns.
        return now - start;
    }

    uint32_t PlatformTickElapsedMs(uint32_t start)
    {
        return PlatformTickDifferenceMs(static_cast<uint32_t>(PlatformTickMs()), start);
    }

    void PlatformDeadlineFrom(const struct timeval* now, uint64_t ms, struct timespec* deadline)
    {
        // With tv_usec 900000 and ms 1250 the sum is 1,150,000,000 ns: one second comes from ms,
        // one is carried, and 150,000,000 ns remain. The carry keeps tv_nsec below one second, as
        // timed waits require.
        uint64_t nanoseconds = static_cast<uint64_t>(now->tv_usec) * 1000ULL + (ms % 1000ULL) * 1000000ULL;
        uint64_t seconds = static_cast<uint64_t>(now->tv_sec) + ms / 1000ULL + nanoseconds / 1000000000ULL;
        nanoseconds %= 1000000000ULL;
        deadline->tv_sec = static_cast<time_t>(seconds);
        deadline->tv_nsec = static_cast<long>(nanoseconds);
    }

    void PlatformDeadlineAfter(struct timespec* deadline, uint64_t ms)
    {
        const struct timeval now = WallClock();
        PlatformDeadlineFrom(&now, ms, deadline);
    }

    void PlatformSleep(uint32_t ms)
    {
        struct timespec remaining = {static_cast<time_t>(ms / 1000U),
                                     static_cast<long>(ms % 1000U) * 1000000L};
        while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
        {
        }
    }

    uint64_t PlatformNowFileTime(void)
    {
        const struct timeval now = WallClock();
        return UnixToFileTime(now.tv_sec) + static_cast<uint64_t>(now.tv_usec) * 10ULL;
    }

    uint64_t PlatformMonotonicMicros(void)
    {
        return MonotonicMicros();
    }

    uint64_t PlatformElapsedSince(uint64_t earlier, uint64_t later)
    {
        return later > earlier ? later - earlier : 0;
    }

}  // extern "C"
