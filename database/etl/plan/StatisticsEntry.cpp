/*
 * Turns clock readings into whole elapsed milliseconds for operator statistics: one helper works
 * on processor time, the others on the real-time clock.
 */
#include "database/etl/plan/StatisticsEntry.h"

#include <chrono>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

std::uint64_t CpuMillisecondsSince(std::clock_t start, std::clock_t now)
{
    return static_cast<std::uint64_t>(static_cast<double>(now - start) * 1000.0 / 1000000.0);
}

std::int64_t WallNanosecondsNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t WallMillisecondsSince(std::int64_t startNanoseconds, std::int64_t nowNanoseconds)
{
    // Integer division drops the remainder: 1999999 ns gives 1 ms. A clock set back in between can
    // give a negative result.
    return (nowNanoseconds - startNanoseconds) / 1000000;
}

void TraceOperatorTime(std::clock_t, const std::string&) {}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
