/*
 * Tests the per-thread log context, the fmt formatters for UUIDs, thread ids and stopwatch times,
 * and the log level check. Format failures go through one helper that compares the whole error
 * message. The stopwatch tests run against real clocks, so they check bounds, or readings that
 * stay below one millisecond.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <boost/thread/thread.hpp>

#include "infrastructure/logging/LogFormatters.h"
#include "infrastructure/logging/ScopedLogContext.h"
#include "infrastructure/logging/Stopwatch.h"

using namespace Brix::Common::TraceLog;

namespace
{

// A call that returns normally is counted as a failure, and an exception of another type passes
// through to GoogleTest, which fails the test.
void ExpectFormatError(const std::function<void()>& call, const std::string& text)
{
    try
    {
        call();
        ADD_FAILURE() << "no error";
    }
    catch (const fmt::format_error& error)
    {
        EXPECT_EQ(error.what(), text);
    }
}

// Compared whole with what(), so both texts must match the parsers' messages letter for letter.
const std::string kNoOptions = "Brix::Common::TraceLog::NoOptionsFormatter::parse: Ivalid format.";
const std::string kOneOf = "Brix::Common::TraceLog::ParseOneOf: Ivalid format.";

TEST(LogContextTest, ScopesPutAndRemoveTheirKeys)
{
    {
        CScopedLogContext outer("method", "AuthLogin");
        EXPECT_EQ(GetThreadLogContext(), (LogContext{{"method", "AuthLogin"}}));
        {
            // Overwrites the outer value and leaves out the key with the empty value, so one pair
            // remains.
            CScopedLogContext inner({{"method", "GetSessionToken"}, {"enrollment-id", ""}});
            EXPECT_EQ(GetThreadLogContext(), (LogContext{{"method", "GetSessionToken"}}));
        }
        // The inner scope removed the key; the outer value is not restored.
        EXPECT_TRUE(GetThreadLogContext().empty());
        {
            CScopedLogContext empty("method", "");
            EXPECT_TRUE(GetThreadLogContext().empty());
        }
    }
    EXPECT_TRUE(GetThreadLogContext().empty());
}

TEST(LogContextTest, EmptyValueLeavesAnExistingKeyAlone)
{
    CScopedLogContext outer("method", "AuthLogin");
    {
        CScopedLogContext inner("method", "");
    }
    // The inner scope recorded no key, so its destructor had nothing to erase.
    EXPECT_EQ(GetThreadLogContext(), (LogContext{{"method", "AuthLogin"}}));
}

TEST(LogContextTest, ContextIsPerThread)
{
    CScopedLogContext here("method", "Main");
    // Starts at 99 so that the check for 0 proves the thread did store a size.
    std::size_t otherSize = 99;
    std::thread([&] { otherSize = GetThreadLogContext().size(); }).join();
    EXPECT_EQ(otherSize, 0u);
}

TEST(UuidFormatterTest, BytesInStoredOrder)
{
    boost::uuids::uuid uuid{};
    for (unsigned i = 0; i < 16; ++i)
    {
        // Sixteen different values, 00 to 0f, make a swapped byte show up in the text.
        uuid.data[i] = static_cast<std::uint8_t>(i);
    }
    EXPECT_EQ(fmt::format("{}", uuid), "00010203-0405-0607-0809-0a0b0c0d0e0f");
    for (auto& byte : uuid.data)
    {
        byte = 0xAB;
    }
    EXPECT_EQ(fmt::format("[{}]", uuid), "[abababab-abab-abab-abab-abababababab]");
    // fmt::runtime moves the check of the format text from compile time to run time, where the
    // throw can be caught.
    ExpectFormatError([&] { (void)fmt::format(fmt::runtime("{:x}"), uuid); }, kNoOptions);
}

TEST(ThreadIdFormatterTest, HexadecimalOrNoThread)
{
    EXPECT_EQ(fmt::format("{}", boost::thread::id()), "{Not-any-thread}");
    const std::string text = fmt::format("{}", boost::this_thread::get_id());
    EXPECT_FALSE(text.empty());
    // Only lower-case hex digits may occur, so a "0x" prefix would fail as well.
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
    ExpectFormatError([] { (void)fmt::format(fmt::runtime("{:d}"), boost::this_thread::get_id()); },
                      kNoOptions);
}

TEST(LevelCheckTest, OnlyTraceToCritical)
{
    EXPECT_EQ(ValidateLogLevel(0), 0);
    EXPECT_EQ(ValidateLogLevel(5), 5);
    // The nearest values outside the range 0 to 5; 6 is spdlog's "off" level.
    for (int bad : {6, -1})
    {
        try
        {
            ValidateLogLevel(bad);
            ADD_FAILURE() << "no error";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "Unknown log level.");
        }
    }
}

TEST(StopwatchTest, FreshStopwatchPrintsZero)
{
    CStopwatch stopwatch;
    // One reading serves all four checks, and anything under 1 ms is cut to 0.
    const StopwatchTimes times = stopwatch.Elapsed();
    EXPECT_EQ(fmt::format("{}", times), "0ms (total) 0ms (cpu)");
    EXPECT_EQ(fmt::format("{:c}", times), "0ms (total) 0ms (cpu)");
    EXPECT_EQ(fmt::format("{:w}", times), "0ms");
    EXPECT_EQ(CStopwatch::ToString(times), "0ms (total) 0ms (cpu)");
}

TEST(StopwatchTest, FormatsTimesAndNegativeValues)
{
    EXPECT_EQ(fmt::format("{}", StopwatchTimes{1234, 56}), "1234ms (total) 56ms (cpu)");
    EXPECT_EQ(fmt::format("{:w}", StopwatchTimes{-5, 0}), "-5ms");
    // Formatting a stopwatch takes a reading at that moment and passes it to the StopwatchTimes
    // formatter.
    EXPECT_EQ(fmt::format("Takes {:w}.", CStopwatch()), "Takes 0ms.");
}

TEST(StopwatchTest, BadSpecificationsThrow)
{
    const StopwatchTimes times{1, 2};
    CStopwatch stopwatch;
    for (const char* spec : {"{:x}", "{:cw}", "{:5}", "{:ww}"})
    {
        SCOPED_TRACE(spec);
        ExpectFormatError([&] { (void)fmt::format(fmt::runtime(spec), times); }, kOneOf);
        // The stopwatch formatter inherits parse from the StopwatchTimes one, so the message is
        // the same.
        ExpectFormatError([&] { (void)fmt::format(fmt::runtime(spec), stopwatch); }, kOneOf);
    }
}

TEST(StopwatchTest, WallTimeIsTruncatedAndRestartMeasuresFromTheRestart)
{
    CStopwatch stopwatch;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const StopwatchTimes first = stopwatch.Restart();
    EXPECT_GE(first.wall_ms, 30);
    const StopwatchTimes second = stopwatch.Restart();
    // Had Restart kept the old start, the second reading would include the 30 ms sleep as well and
    // not be smaller.
    EXPECT_LT(second.wall_ms, first.wall_ms);
    EXPECT_GE(stopwatch.ElapsedMilliseconds(), 0);
}

long ThreadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

TEST(StopwatchTest, ProcessorTimeCountsAllThreads)
{
    // Each worker burns a fixed amount of its own processor time, however
    // long the machine makes it wait for a core; the stopwatch must count
    // the time of every thread of the process, not only the calling one.
    constexpr int kWorkers = 4;
    constexpr long kWorkerCpuMs = 100;
    CStopwatch stopwatch;
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i)
    {
        workers.emplace_back(
            []
            {
                // volatile keeps the compiler from removing the loop, whose only purpose is to use
                // processor time.
                volatile std::uint64_t sink = 0;
                while (ThreadCpuMilliseconds() < kWorkerCpuMs)
                {
                    for (int n = 0; n < 10000; ++n)
                    {
                        sink = sink + 1;
                    }
                }
            });
    }
    for (auto& worker : workers)
    {
        worker.join();
    }
    // Read after the joins, when the workers have used at least 4 * 100 = 400 ms together; the
    // calling thread alone spent almost none.
    const StopwatchTimes times = stopwatch.Elapsed();
    EXPECT_GE(times.cpu_ms, kWorkers * kWorkerCpuMs);
}

}  // namespace
