#pragma once

#include <chrono>
#include <cstdint>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
{

/// The detector's log lines give durations in whole milliseconds of the wall clock.
using WallClock = std::chrono::system_clock;

inline std::int64_t ElapsedMs(WallClock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(WallClock::now() - start).count() / 1000000;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
