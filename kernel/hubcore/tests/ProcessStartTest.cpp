/*
 * Checks the start-up preparation in two ways: with the real C calls, by reading the signal masks
 * of the preparing thread and of a thread it creates, and with stub calls that accept or refuse,
 * by comparing the failure text exactly.
 */
#include "kernel/hubcore/ProcessStart.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <thread>

namespace Brix::Service
{
namespace
{

constexpr int kTerminationSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGUSR1};

sigset_t CurrentMask()
{
    sigset_t mask;
    sigemptyset(&mask);
    // With a null set nothing is changed and the first argument is ignored; the call only reads
    // the mask.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return mask;
}

// The preparation runs on a thread of its own so that the test program's
// threads keep their mask; the threads it creates afterwards inherit its mask.
TEST(ProcessStartTest, TerminationSignalsAreBlockedForTheThreadAndEveryLaterThread)
{
    std::ostringstream failures;
    sigset_t preparing;
    sigset_t later;
    std::thread(
        [&]
        {
            PrepareProcessStart(failures);
            preparing = CurrentMask();
            // Both threads are joined before the masks are read below, so the plain variables need
            // no lock.
            std::thread([&] { later = CurrentMask(); }).join();
        })
        .join();

    EXPECT_EQ(failures.str(), "");
    for (const int signal : kTerminationSignals)
    {
        SCOPED_TRACE(signal);
        EXPECT_EQ(sigismember(&preparing, signal), 1);
        EXPECT_EQ(sigismember(&later, signal), 1);
    }
    // SIGHUP is not in the blocked set, which shows that the preparation does not simply block
    // everything.
    EXPECT_EQ(sigismember(&preparing, SIGHUP), 0);
    const sigset_t own = CurrentMask();
    EXPECT_EQ(sigismember(&own, SIGTERM), 0) << "the test's own thread was changed";
}

int RefuseOption(int, int)
{
    return 0;
}
int RefuseMask(int, const sigset_t*, sigset_t*)
{
    return EINVAL;
}
int AcceptOption(int, int)
{
    return 1;
}
int KeepMask(int, const sigset_t*, sigset_t*)
{
    return 0;
}

TEST(ProcessStartTest, EachFailingStepIsReportedAndTheNextOneStillRuns)
{
    // The four rows are all combinations of accept and refuse. The last expects both lines in step
    // order, so an early return after the first failure would break it.
    const struct
    {
        ProcessStartCalls calls;
        const char* report;
    } cases[] = {
        {{&AcceptOption, &KeepMask}, ""},
        {{&RefuseOption, &KeepMask}, "PrepareProcessStart: limiting the allocator to one arena failed\n"},
        {{&AcceptOption, &RefuseMask},
         "PrepareProcessStart: blocking the termination signals failed: Invalid argument\n"},
        {{&RefuseOption, &RefuseMask},
         "PrepareProcessStart: limiting the allocator to one arena failed\n"
         "PrepareProcessStart: blocking the termination signals failed: Invalid argument\n"},
    };
    // Each case gets a fresh stream, so no text carries over from the one before.
    for (const auto& c : cases)
    {
        std::ostringstream failures;
        PrepareProcessStart(failures, c.calls);
        EXPECT_EQ(failures.str(), c.report);
    }
}

}  // namespace
}  // namespace Brix::Service
