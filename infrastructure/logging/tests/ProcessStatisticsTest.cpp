/*
 * Checks GetProcessStatistics against the running process and against hand-written stat, statm and
 * io files in the test's folder. A test puts paths into a ProcessStatisticsSources, calls
 * Figures::Sample and compares the figures it leaves behind. Expected values are built from the
 * machine's own tick rate and page size, so they do not depend on one kernel configuration.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "TempDir.h"
#include "infrastructure/logging/ProcessStatistics.h"

using namespace Brix::Common::TraceLog;

namespace
{

// The numbers start at 99 and the text at "unset", so a figure the function fails to set is not
// mistaken for one it set to zero.
struct Figures
{
    std::string upTime = "unset";
    boost::posix_time::ptime start{boost::posix_time::not_a_date_time};
    std::uint64_t kernel = 99, user = 99, resident = 99, size = 99, size2 = 99, freeMem = 99, read = 99,
                  written = 99, other = 99;
    float kernelShare = 99, userShare = 99;

    void Sample(const ProcessStatisticsSources& sources = ProcessStatisticsSources())
    {
        GetProcessStatistics(upTime, start, kernel, kernelShare, user, userShare, resident, size, size2,
                             freeMem, read, written, other, sources);
    }
};

class ProcessStatisticsTest : public TempDirTest
{
};

TEST_F(ProcessStatisticsTest, RunningProcess)
{
    Figures figures;
    figures.Sample();
    // Hours have two or more digits because they are not carried over into days.
    EXPECT_TRUE(std::regex_match(figures.upTime, std::regex(R"(\d{2,}:\d{2}:\d{2})"))) << figures.upTime;
    EXPECT_FALSE(figures.start.is_not_a_date_time());
    EXPECT_GT(figures.resident, 0u);
    EXPECT_GT(figures.size, 0u);
    EXPECT_EQ(figures.size2, figures.size);
    EXPECT_GT(figures.freeMem, 0u);
    EXPECT_EQ(figures.other, 0u);
}

TEST_F(ProcessStatisticsTest, FiguresFromTheFiles)
{
    // The stat file counts times in clock ticks, so whole seconds are multiplied by this rate to
    // come back as whole seconds.
    const long ticks = sysconf(_SC_CLK_TCK);
    const std::int64_t btime = 1700000000;
    const auto now = boost::posix_time::second_clock::universal_time();
    const std::int64_t nowSeconds = (now - boost::posix_time::from_time_t(0)).total_seconds();
    // Started 26:03:09 ago (93789 seconds) relative to boot.
    const std::int64_t startSeconds = nowSeconds - btime - 93789;
    ProcessStatisticsSources sources{PathOf("stat"), PathOf("sysstat"), PathOf("statm"), PathOf("io")};
    // User and kernel time are fields 14 and 15 and the start time is field 22, counted with the
    // name in parentheses as field 2. The zeros only keep these positions.
    WriteFile(sources.processStat, "1 (hubcore) S 0 0 0 0 0 0 0 0 0 0 " + std::to_string(20 * ticks) + " " +
                                       std::to_string(10 * ticks) + " 0 0 0 0 0 0 " +
                                       std::to_string(startSeconds * ticks) + " 0 0\n");
    // The btime line stands between others, so it has to be found by its name and not by its
    // position.
    WriteFile(sources.systemStat, "cpu 1 2 3\nbtime " + std::to_string(btime) + "\nprocesses 5\n");
    // These are counts of pages. With 4096-byte pages, 524288 of them make 2048 MB and 2048 of
    // them make 8192 KB.
    WriteFile(sources.processStatm, "524288 2048 0 0 0 0 0\n");
    WriteFile(sources.processIo, "rchar: 4096\nwchar: 10240\nsyscr: 1\n");

    Figures figures;
    figures.Sample(sources);
    // The clock may tick between the test's and the function's reading.
    EXPECT_TRUE(figures.upTime == "26:03:09" || figures.upTime == "26:03:10") << figures.upTime;
    EXPECT_EQ(figures.start,
              boost::posix_time::from_time_t(btime) + boost::posix_time::seconds(startSeconds));
    EXPECT_EQ(figures.user, 20u);
    EXPECT_EQ(figures.kernel, 10u);
    // The share is a percentage of the up time, here about 0.0213. One second more of up time
    // changes it far less than the tolerance.
    EXPECT_NEAR(figures.userShare, 20.0f / 93789 * 100, 0.001);
    const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    EXPECT_EQ(figures.size, 524288 * page >> 20);
    EXPECT_EQ(figures.size2, figures.size);
    EXPECT_EQ(figures.resident, 2048 * page >> 10);
    EXPECT_EQ(figures.read, 4u);
    EXPECT_EQ(figures.written, 10u);
    EXPECT_EQ(figures.other, 0u);
}

TEST_F(ProcessStatisticsTest, MissingFilesZeroTheirFigures)
{
    ProcessStatisticsSources sources{PathOf("none1"), PathOf("none2"), PathOf("none3"), PathOf("none4")};
    Figures figures;
    figures.Sample(sources);
    EXPECT_EQ(figures.upTime, "");
    EXPECT_TRUE(figures.start.is_not_a_date_time());
    // One leftover 99 would already make this sum differ from 0.
    EXPECT_EQ(figures.kernel + figures.user + figures.resident + figures.size + figures.size2 + figures.read +
                  figures.written + figures.other,
              0u);
    EXPECT_EQ(figures.kernelShare, 0.0f);
    EXPECT_GT(figures.freeMem, 0u);  // filled without statm
}

TEST_F(ProcessStatisticsTest, WithoutBootTimeTheStartOffsetShowsUnsigned)
{
    const long ticks = sysconf(_SC_CLK_TCK);
    // Only the system stat and io files are absent; statm is the real one, so the resident size
    // must still be filled.
    ProcessStatisticsSources sources{PathOf("stat"), PathOf("none"), "/proc/self/statm", PathOf("none")};
    WriteFile(sources.processStat,
              "1 (x) S 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 " + std::to_string(3725 * ticks) + "\n");
    Figures figures;
    figures.Sample(sources);
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds: the start offset itself appears as the up
    // time, without a sign, while the start time lies ahead of the clock.
    EXPECT_EQ(figures.upTime, "01:02:05");
    EXPECT_GT(figures.start, boost::posix_time::second_clock::universal_time());
    EXPECT_EQ(figures.read, 0u);
    EXPECT_GT(figures.resident, 0u);
}

TEST_F(ProcessStatisticsTest, YoungProcessHasNoShare)
{
    const long ticks = sysconf(_SC_CLK_TCK);
    const auto now = boost::posix_time::second_clock::universal_time();
    const std::int64_t nowSeconds = (now - boost::posix_time::from_time_t(0)).total_seconds();
    ProcessStatisticsSources sources{PathOf("stat"), PathOf("sysstat"), PathOf("none"), PathOf("none")};
    // Boot "now", started at boot: up time 0 (or 1 if the clock ticks).
    WriteFile(sources.systemStat, "btime " + std::to_string(nowSeconds) + "\n");
    WriteFile(sources.processStat,
              "1 (x) S 0 0 0 0 0 0 0 0 0 0 " + std::to_string(5 * ticks) + " 0 0 0 0 0 0 0 0\n");
    Figures figures;
    figures.Sample(sources);
    // At up time 0 there is nothing to divide by, so the shares must be 0. If the clock has
    // ticked, 5 seconds of user time in 1 second would be 500 percent, so the shares are left
    // unchecked.
    if (figures.upTime == "00:00:00")
    {
        EXPECT_EQ(figures.userShare, 0.0f);
        EXPECT_EQ(figures.kernelShare, 0.0f);
    }
    EXPECT_EQ(figures.user, 5u);
}

}  // namespace
