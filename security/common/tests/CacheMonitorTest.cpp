/*
 * Drives the cache monitor with a hand-set clock and compares the lines it logs. Each log line
 * needs a hit at or after the end of the interval, and its rate is the hits since the previous
 * line divided by the time that really passed.
 */
#include "security/common/CacheMonitor.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/testing/LogCapture.h"

namespace Brix::Authentication::Common
{
namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// A fixed starting point keeps the results independent of the real time.
const Clock::time_point kCreated = Clock::time_point{} + std::chrono::hours(24 * 365 * 50);

struct Hit
{
    Clock::duration after;  // since the monitor was made
    std::uint64_t cacheSize;
};

TEST(CacheMonitorTest, WritesOneLinePerIntervalOnTheHitThatEndsIt)
{
    // In the restart case the first line averages 1 hit over 600 seconds. The second averages the
    // 2 hits at 1199.999 and 1200 seconds over the next 600, giving 0.0033. With the clock set
    // back, the early hit still counts: 3 / 600 = 0.005.
    const struct
    {
        const char* name;
        std::int32_t intervalSeconds;
        std::vector<Hit> hits;
        std::vector<std::string> lines;
    } cases[] = {
        {"hits inside the first interval write nothing", 600, {{0ms, 1}, {1s, 1}, {599999ms, 1}}, {}},
        {"the third hit at 600 seconds writes the rate over the period",
         600,
         {{10s, 40}, {20s, 41}, {600s, 42}},
         {"sessions: cache size: 42, average hit rate per second: 0.005"}},
        {"a line restarts the count and the period",
         600,
         {{600s, 7}, {1199999ms, 7}, {1200s, 8}},
         {"sessions: cache size: 7, average hit rate per second: 0.0016666666666666666",
          "sessions: cache size: 8, average hit rate per second: 0.003333333333333333"}},
        {"a clock set back an hour writes nothing until the period has passed again",
         600,
         {{-1h, 3}, {599s, 3}, {600s, 3}},
         {"sessions: cache size: 3, average hit rate per second: 0.005"}},
        {"an interval of 0 writes at every hit",
         0,
         {{1s, 1}, {3s, 2}},
         {"sessions: cache size: 1, average hit rate per second: 1",
          "sessions: cache size: 2, average hit rate per second: 0.5"}},
        {"no hits, no line, however long", 600, {}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Brix::Testing::CLogCapture log;
        Clock::time_point now = kCreated;
        // The monitor reads the time through this reference, so assigning to now moves its clock.
        // A new monitor for each case starts a new period at kCreated.
        CCacheMonitor monitor("sessions", c.intervalSeconds, [&now] { return now; });
        for (const auto& hit : c.hits)
        {
            now = kCreated + hit.after;
            monitor.RecordHit(hit.cacheSize);
        }
        EXPECT_EQ(log.Lines(), c.lines);
    }
}

// The divisor is the whole pause and not the interval: 1 hit over 1000 seconds gives 0.001.
TEST(CacheMonitorTest, FirstHitAfterALongPauseAveragesOverThePause)
{
    const Brix::Testing::CLogCapture log;
    Clock::time_point now = kCreated;
    CCacheMonitor monitor("tokens", 600, [&now] { return now; });
    now += 1000s;
    monitor.RecordHit(5);
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"tokens: cache size: 5, average hit rate per second: 0.001"});
}

}  // namespace
}  // namespace Brix::Authentication::Common
