/*
 * Reads counters from four text files and one system call and converts them to seconds,
 * percentages, MiB and KiB. Process times are counted in clock ticks since boot, so they are
 * combined with the boot time from the system file to get a start date and an up time. The sources
 * are handled one after another, and a file that does not open affects only its own figures.
 */
#include "infrastructure/logging/ProcessStatistics.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <sys/sysinfo.h>
#include <unistd.h>
#include <boost/date_time/posix_time/posix_time.hpp>

namespace Brix::Common::TraceLog
{

namespace
{

std::uint64_t ClockTicksPerSecond()
{
    // Asked for once and cached; initialisation of a local static is thread-safe. The fallback
    // also keeps the divisor from being 0 or negative.
    static const std::uint64_t ticks = []
    {
        const long value = sysconf(_SC_CLK_TCK);
        return value > 0 ? static_cast<std::uint64_t>(value) : std::uint64_t{100};
    }();
    return ticks;
}

std::uint64_t PageSize()
{
    static const std::uint64_t size = []
    {
        const long value = sysconf(_SC_PAGESIZE);
        return value > 0 ? static_cast<std::uint64_t>(value) : std::uint64_t{4096};
    }();
    return size;
}

// Hours (at least two digits, not wrapped), minutes and seconds, no sign.
std::string FormatUpTime(std::int64_t totalSeconds)
{
    // The sign is dropped, so -90 gives "00:01:30"; 360000 seconds give "100:00:00".
    const std::uint64_t seconds = static_cast<std::uint64_t>(totalSeconds < 0 ? -totalSeconds : totalSeconds);
    char text[64];
    std::snprintf(text, sizeof(text), "%02llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

boost::posix_time::ptime BootTime(const std::string& systemStat, const boost::posix_time::ptime& now)
{
    std::ifstream file(systemStat);
    std::string word;
    // Reads word by word, so the position of the btime entry does not matter; the number after it
    // is in seconds since the Unix epoch.
    while (file >> word)
    {
        if (word == "btime")
        {
            std::int64_t seconds = 0;
            if (file >> seconds)
            {
                return boost::posix_time::from_time_t(static_cast<std::time_t>(seconds));
            }
            break;
        }
    }
    // Reached when the file, the entry or its number is missing; the caller still gets a valid
    // date to calculate with.
    return now;
}

}  // namespace

void GetProcessStatistics(std::string& upTime, boost::posix_time::ptime& startTime, std::uint64_t& kernelTime,
                          float& kernelPercent, std::uint64_t& userTime, float& userPercent,
                          std::uint64_t& residentKiB, std::uint64_t& programSizeMiB,
                          std::uint64_t& programSizeMiB2, std::uint64_t& freePhysicalMiB,
                          std::uint64_t& readKiB, std::uint64_t& writtenKiB, std::uint64_t& otherKiB,
                          const ProcessStatisticsSources& sources)
{
    std::ifstream stat(sources.processStat);
    if (!stat.is_open())
    {
        upTime.clear();
        kernelTime = 0;
        kernelPercent = 0;
        userTime = 0;
        userPercent = 0;
    }
    else
    {
        const boost::posix_time::ptime now = boost::posix_time::second_clock::universal_time();
        const boost::posix_time::ptime boot = BootTime(sources.systemStat, now);

        std::string word;
        // Skips 13 words so that the next two are the user and system ticks, words 14 and 15. The
        // second loop skips six more to reach the start ticks, word 22.
        for (int i = 0; i < 13 && stat >> word; ++i)
        {
        }
        std::uint64_t utime = 0;
        std::uint64_t stime = 0;
        std::uint64_t startTicks = 0;
        stat >> utime >> stime;
        for (int i = 0; i < 6 && stat >> word; ++i)
        {
        }
        stat >> startTicks;

        // Integer division drops the fraction: 250 ticks at 100 per second count as 2 seconds, and
        // the percentages below use this rounded value.
        userTime = utime / ClockTicksPerSecond();
        kernelTime = stime / ClockTicksPerSecond();
        const auto startSeconds = static_cast<std::int64_t>(startTicks / ClockTicksPerSecond());

        startTime = boot + boost::posix_time::seconds(startSeconds);
        const boost::posix_time::time_duration up = now - boot - boost::posix_time::seconds(startSeconds);
        const std::int64_t upSeconds = up.total_microseconds() / 1000000;

        kernelPercent = 0;
        userPercent = 0;
        // Within the first second the up time is 0, and the percentages stay 0 instead of dividing
        // by it. Otherwise 2 CPU seconds over 40 seconds give 5 percent; several busy threads can
        // bring it above 100.
        if (upSeconds != 0)
        {
            kernelPercent = static_cast<float>(kernelTime) / static_cast<float>(upSeconds) * 100;
            userPercent = static_cast<float>(userTime) / static_cast<float>(upSeconds) * 100;
        }
        upTime = FormatUpTime(upSeconds);
    }

    residentKiB = 0;
    programSizeMiB = 0;
    programSizeMiB2 = 0;
    std::ifstream statm(sources.processStatm);
    if (statm.is_open())
    {
        // Preset because extraction from a stream that has already failed leaves its target
        // unchanged.
        std::uint64_t size = 0;
        std::uint64_t resident = 0;
        statm >> size >> resident;
        // The file counts pages, and the product is formed before the shift: 2560 pages of 4096
        // bytes are 10 MiB. Below, 300 resident pages give 1200 KiB.
        programSizeMiB = size * PageSize() >> 20;
        programSizeMiB2 = programSizeMiB;
        residentKiB = resident * PageSize() >> 10;
    }

    freePhysicalMiB = 0;
    // The struct keyword is needed because a function has the same name.
    struct sysinfo info
    {
    };
    if (sysinfo(&info) == 0)
    {
        // freeram is counted in units of mem_unit bytes; widening it first keeps the product in 64
        // bits.
        freePhysicalMiB = static_cast<std::uint64_t>(info.freeram) * info.mem_unit >> 20;
    }

    readKiB = 0;
    writtenKiB = 0;
    otherKiB = 0;
    std::ifstream io(sources.processIo);
    if (io.is_open())
    {
        std::string label;
        std::uint64_t read = 0;
        std::uint64_t written = 0;
        // Relies on file order: each label is read and dropped, and the first two entries are the
        // characters read and written. Later entries are not read.
        io >> label >> read >> label >> written;
        readKiB = read >> 10;
        writtenKiB = written >> 10;
    }
}

}  // namespace Brix::Common::TraceLog
