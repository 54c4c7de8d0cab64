#pragma once
// Clocks and calendar helpers of the platform layer: Unix time, Windows file
// time (100 ns units since 1601-01-01 UTC), broken-down calendar time, a
// monotonic millisecond tick for time-outs. Calendar conversions report
// failure as -1 with the error recorded; a clock that cannot be read ends
// the process.

#include <stddef.h>
#include <stdint.h>
#include <sys/time.h>
#include <time.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /// Calendar record exchanged with native modules: exactly nine 32-bit fields.
    typedef struct PlatformBrokenDownTime
    {
        int32_t second;          ///< 0..60
        int32_t minute;          ///< 0..59
        int32_t hour;            ///< 0..23
        int32_t dayOfMonth;      ///< 1..31
        int32_t month;           ///< 0..11
        int32_t year;            ///< year minus 1900
        int32_t dayOfWeek;       ///< 0 = Sunday
        int32_t dayOfYear;       ///< 0..365
        int32_t daylightSaving;  ///< > 0 in effect, 0 not, < 0 unknown
    } PlatformBrokenDownTime;

/// File time of the Unix epoch.
#define PLATFORM_FILETIME_UNIX_EPOCH 116444736000000000ULL

    int64_t PlatformTime(void);
    uint64_t UnixToFileTime(int64_t unixTime);

    int PlatformLocalTime(int64_t unixTime, PlatformBrokenDownTime* record);
    int PlatformUtcTime(int64_t unixTime, PlatformBrokenDownTime* record);
    /// Converts a copy of the record (the caller's is not normalised); 0, or -1
    /// when the conversion gives -1.
    int PlatformMakeLocalTime(const PlatformBrokenDownTime* record, int64_t* unixTime);
    int PlatformMakeUtcTime(const PlatformBrokenDownTime* record, int64_t* unixTime);
    /// strftime of the time in UTC (nonzero flag) or local time; 0 when the
    /// result is not empty and fits, else -1.
    int PlatformFormatTime(char* buffer, size_t size, const char* format, int64_t unixTime, int utc);

    /// Monotonic tick in milliseconds.
    uint64_t PlatformTickMs(void);
    /// Milliseconds since start, an earlier PlatformTickMs value cut to 32 bits;
    /// correct across the 32-bit wrap.
    uint32_t PlatformTickElapsedMs(uint32_t start);
    /// The 32-bit difference now - start that PlatformTickElapsedMs computes.
    uint32_t PlatformTickDifferenceMs(uint32_t now, uint32_t start);

    /// Wall clock (gettimeofday) plus ms, as an absolute deadline.
    void PlatformDeadlineAfter(struct timespec* deadline, uint64_t ms);
    /// The same from a given wall-clock reading.
    void PlatformDeadlineFrom(const struct timeval* now, uint64_t ms, struct timespec* deadline);
    /// Sleeps ms milliseconds, resuming after interruptions with the remaining time.
    void PlatformSleep(uint32_t ms);
    /// Wall clock as a Windows file time.
    uint64_t PlatformNowFileTime(void);
    /// Raw monotonic clock (or the monotonic clock) in microseconds.
    uint64_t PlatformMonotonicMicros(void);
    /// later - earlier, 0 when later is smaller.
    uint64_t PlatformElapsedSince(uint64_t earlier, uint64_t later);

#ifdef __cplusplus
}
#endif
