#pragma once

#include <cstdint>
#include <string>

#include <boost/date_time/posix_time/ptime.hpp>

namespace Brix::Common::TraceLog
{

/// Files the statistics are read from; the defaults are the running process's.
struct ProcessStatisticsSources
{
    std::string processStat = "/proc/self/stat";
    std::string systemStat = "/proc/stat";
    std::string processStatm = "/proc/self/statm";
    std::string processIo = "/proc/self/io";
};

/// Samples the process's own resource use. A file that cannot be opened or
/// parsed is no error: its figures are 0 (the up time text empty, the start
/// time untouched). Callers set `startTime` to not-a-date-time before the
/// call. Safe on any thread.
///
/// upTime: "H:MM:SS" with at least two hour digits, hours not wrapped;
/// startTime: process start (UTC); kernelTime/userTime: whole CPU seconds,
/// with their share of the up time in percent; residentKiB: resident memory;
/// programSizeMiB, programSizeMiB2: program size (the same value twice);
/// freePhysicalMiB: free physical memory of the system; readKiB, writtenKiB:
/// characters read and written; otherKiB: always 0.
void GetProcessStatistics(std::string& upTime, boost::posix_time::ptime& startTime, std::uint64_t& kernelTime,
                          float& kernelPercent, std::uint64_t& userTime, float& userPercent,
                          std::uint64_t& residentKiB, std::uint64_t& programSizeMiB,
                          std::uint64_t& programSizeMiB2, std::uint64_t& freePhysicalMiB,
                          std::uint64_t& readKiB, std::uint64_t& writtenKiB, std::uint64_t& otherKiB,
                          const ProcessStatisticsSources& sources = ProcessStatisticsSources());

}  // namespace Brix::Common::TraceLog
