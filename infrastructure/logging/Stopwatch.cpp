/*
 * Takes two start values, one from the processor clock and one from the real-time clock, and
 * subtracts them from fresh values at each reading. Elapsed leaves the start values alone; Start,
 * StartOver and Restart replace them.
 */
#include "infrastructure/logging/Stopwatch.h"

#include <ctime>

namespace Brix::Common::TraceLog
{

namespace
{

std::int64_t RealTimeNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Widened before the multiplication so that the nanosecond count is computed in 64 bits.
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

CStopwatch::CStopwatch()
{
    Start();
}

void CStopwatch::Start()
{
    cpu_start = static_cast<std::int64_t>(std::clock());
    wall_start = RealTimeNanoseconds();
}

void CStopwatch::StartOver()
{
    Start();
}

StopwatchTimes CStopwatch::Elapsed() const
{
    const auto cpu_now = static_cast<std::int64_t>(std::clock());
    const std::int64_t wall_now = RealTimeNanoseconds();
    StopwatchTimes times;
    // Cut toward zero: 1,999,999 ns gives 1 ms. A system clock set back can make the result
    // negative.
    times.wall_ms = (wall_now - wall_start) / 1000000;
    times.cpu_ms = static_cast<std::int64_t>(static_cast<double>(cpu_now - cpu_start) * 1000.0 /
                                             static_cast<double>(CLOCKS_PER_SEC));
    return times;
}

StopwatchTimes CStopwatch::Restart()
{
    const StopwatchTimes times = Elapsed();
    StartOver();
    return times;
}

std::int64_t CStopwatch::ElapsedMilliseconds() const
{
    return Elapsed().wall_ms;
}

std::string CStopwatch::ToString(const StopwatchTimes& times)
{
    return fmt::format("{}", times);
}

}  // namespace Brix::Common::TraceLog
