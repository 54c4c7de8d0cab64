#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// One phase of an operator's work: its label ("hash", "probe", "agg" ...),
/// the plan node's name and type number, a unit letter, and the elapsed
/// milliseconds with up to two row counts.
struct StatisticsEntry
{
    std::string label;
    std::string name;
    std::int32_t type = 0;
    std::string letter;
    std::optional<std::uint64_t> elapsedMs;
    std::optional<std::uint64_t> rowCount;
    std::optional<std::uint64_t> secondRowCount;
};

/// Processor-clock milliseconds from start to now, truncated.
std::uint64_t CpuMillisecondsSince(std::clock_t start, std::clock_t now = std::clock());
/// The real-time clock in nanoseconds.
std::int64_t WallNanosecondsNow();
/// Wall-clock milliseconds from a nanosecond reading to now, truncated.
std::int64_t WallMillisecondsSince(std::int64_t startNanoseconds,
                                   std::int64_t nowNanoseconds = WallNanosecondsNow());
/// The operator trace hook; it records nothing.
void TraceOperatorTime(std::clock_t start, const std::string& label);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
