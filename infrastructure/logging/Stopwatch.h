#pragma once

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "infrastructure/logging/FormatParsers.h"

namespace Brix::Common::TraceLog
{

/// One reading of a stopwatch: wall-clock milliseconds and processor
/// milliseconds of the whole process (all threads) since the start.
struct StopwatchTimes
{
    std::int64_t wall_ms = 0;
    std::int64_t cpu_ms = 0;
};

/// Measures wall-clock time (real-time clock, so it follows changes of the
/// system clock) and process processor time since its start. It never stops:
/// every reading is taken against the start values.
///
/// Formats with fmt: "{}" or "{:c}" gives "<wall>ms (total) <cpu>ms (cpu)",
/// "{:w}" gives "<wall>ms"; other format texts throw fmt::format_error.
class CStopwatch
{
public:
    /// Starts the stopwatch.
    CStopwatch();

    void Start();
    /// Takes both start values anew.
    void StartOver();
    StopwatchTimes Elapsed() const;
    /// `Elapsed`, then `StartOver`.
    StopwatchTimes Restart();
    std::int64_t ElapsedMilliseconds() const;

    /// The times formatted with "{}".
    static std::string ToString(const StopwatchTimes& times);

    /// Writes the times in the presentation 'c' (both) or 'w' (wall-clock only).
    template <typename OutputIt>
    static OutputIt Format(char presentation, const StopwatchTimes& times, OutputIt out)
    {
        if (presentation == 'w')
        {
            return fmt::format_to(out, "{}ms", times.wall_ms);
        }
        return fmt::format_to(out, "{}ms (total) {}ms (cpu)", times.wall_ms, times.cpu_ms);
    }

private:
    std::int64_t cpu_start = 0;
    std::int64_t wall_start = 0;
};

}  // namespace Brix::Common::TraceLog

template <>
struct fmt::formatter<Brix::Common::TraceLog::StopwatchTimes>
{
    char presentation = 'c';

    template <typename ParseContext>
    constexpr auto parse(ParseContext& ctx) -> decltype(ctx.begin())
    {
        return Brix::Common::TraceLog::ParseOneOf(ctx, "cw", 'c', presentation);
    }

    template <typename FormatContext>
    auto format(const Brix::Common::TraceLog::StopwatchTimes& times, FormatContext& ctx) const
        -> decltype(ctx.out())
    {
        return Brix::Common::TraceLog::CStopwatch::Format(presentation, times, ctx.out());
    }
};

template <>
struct fmt::formatter<Brix::Common::TraceLog::CStopwatch>
    : fmt::formatter<Brix::Common::TraceLog::StopwatchTimes>
{
    template <typename FormatContext>
    auto format(const Brix::Common::TraceLog::CStopwatch& stopwatch, FormatContext& ctx) const
        -> decltype(ctx.out())
    {
        return fmt::formatter<Brix::Common::TraceLog::StopwatchTimes>::format(stopwatch.Elapsed(), ctx);
    }
};
