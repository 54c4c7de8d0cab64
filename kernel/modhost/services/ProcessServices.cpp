/*
 * Answers a module's questions about time, the process and the last error, and lets it sleep.
 * Apart from Sleep and FeatureSupported, the bodies write their answer through a pointer the
 * module passes in. The type of the stored value sets how many bytes are written there, and the
 * casts fix that width, so changing one changes what modules must provide.
 */
#include <unistd.h>

#include <cstdio>

#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/Time.h"
#include "kernel/modhost/services/HostServiceTable.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

using namespace HostStatus;

std::uint32_t Sleep(const HostServiceArguments& a)
{
    // Only the low 32 bits count: a word of 0x100000005 is passed on as 5.
    PlatformSleep(static_cast<std::uint32_t>(a[0]));
    return kSuccess;
}

std::uint32_t LastError(const HostServiceArguments& a)
{
    // Hands out the raw platform number, not the status MappedLastError would make of it.
    return StoreRequired(a[0], static_cast<std::int32_t>(PlatformGetLastError()));
}

std::uint32_t ProcessId(const HostServiceArguments& a)
{
    return StoreRequired(a[0], static_cast<std::uint32_t>(::getpid()));
}

std::uint32_t FeatureSupported(const HostServiceArguments& a)
{
    // The answer is the status itself: 0 for 256 and 257, 7000 for other numbers.
    return a[0] == 256 || a[0] == 257 ? kSuccess : kNotServed;
}

std::uint32_t TickMs(const HostServiceArguments& a)
{
    // A null out pointer is accepted here, whereas UnixTime answers it with 7010.
    StoreIfGiven(a[0], PlatformTickMs());
    return kSuccess;
}

std::uint32_t UnixTime(const HostServiceArguments& a)
{
    return StoreRequired(a[0], static_cast<std::int64_t>(PlatformTime()));
}

std::uint32_t SplitTime(const HostServiceArguments& a)
{
    if (a[2] == 0)
    {
        return kInvalidArgument;
    }
    auto* record = As<PlatformBrokenDownTime*>(a[2]);
    // A set flag means local time here and in MakeTime, the reverse of FormatTime, where it means
    // UTC.
    const auto result =
        a[1] != 0 ? PlatformLocalTime(Int64(a[0]), record) : PlatformUtcTime(Int64(a[0]), record);
    return result == 0 ? kSuccess : kFailure;
}

std::uint32_t MakeTime(const HostServiceArguments& a)
{
    if (a[0] == 0 || a[2] == 0)
    {
        return kInvalidArgument;
    }
    const auto* record = As<const PlatformBrokenDownTime*>(a[0]);
    // The platform call writes straight into the caller's variable, hence the null check above.
    auto* unixTime = As<std::int64_t*>(a[2]);
    const auto result =
        a[1] != 0 ? PlatformMakeLocalTime(record, unixTime) : PlatformMakeUtcTime(record, unixTime);
    return result == 0 ? kSuccess : kFailure;
}

/// Date (2013) or time of day (2014) of a Unix time, UTC when the flag is
/// set, as UTF-16 cut to the caller's buffer.
template <bool Date>
std::uint32_t FormatTime(const HostServiceArguments& a)
{
    PlatformBrokenDownTime record{};
    const auto result =
        a[1] != 0 ? PlatformUtcTime(Int64(a[0]), &record) : PlatformLocalTime(Int64(a[0]), &record);
    if (result != 0)
    {
        return kFailure;
    }
    char text[256];
    if (Date)
    {
        // The record counts months from 0 and years from 1900, and %2d pads with a space: day 5,
        // month 2, year 124 gives " 5. 3.2024".
        std::snprintf(text, sizeof(text), "%2d.%2d.%4d", record.dayOfMonth, record.month + 1,
                      record.year + 1900);
    }
    else
    {
        std::snprintf(text, sizeof(text), "%02d:%02d:%02d", record.hour, record.minute, record.second);
    }
    // The returned length is dropped, so a text that was cut still reports success.
    CopyToUtf16(text, a[2], a[3]);
    return kSuccess;
}

std::uint32_t FileTimeNow(const HostServiceArguments& a)
{
    StoreIfGiven(a[0], PlatformNowFileTime());
    return kSuccess;
}

std::uint32_t TickMicros(const HostServiceArguments& a)
{
    return StoreRequired(a[0], static_cast<std::uint64_t>(PlatformMonotonicMicros()));
}

std::uint32_t Elapsed(const HostServiceArguments& a)
{
    return StoreRequired(a[2], static_cast<std::uint64_t>(PlatformElapsedSince(a[0], a[1])));
}

// FormatTime is listed twice, once for each value of Date.
constexpr HostServiceEntry kServices[] = {
    {2001, 1, &TickMs},
    {2002, 1, &UnixTime},
    {2003, 3, &SplitTime},
    {2010, 3, &MakeTime},
    {2013, 4, &FormatTime<true>},
    {2014, 4, &FormatTime<false>},
    {2029, 1, &Sleep},
    {2036, 1, &LastError},
    {2037, 1, &FileTimeNow},
    {2040, 1, &ProcessId},
    {2045, 1, &TickMicros},
    {2046, 3, &Elapsed},
    {2062, 1, &FeatureSupported},
};

}  // namespace

std::span<const HostServiceEntry> ProcessServices()
{
    return kServices;
}

}  // namespace Brix::Kernel::ModuleHost
