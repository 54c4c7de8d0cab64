/*
 * Exercises threads, mutexes, semaphores, reader-writer locks, event sets, conditions and
 * thread-local keys through the numbered services. Probe threads report through shared structures
 * and semaphores, so a test knows when a thread is running and decides when a joinable one may
 * end. Joinable threads use the fixture's probe and must be joined before teardown; the detached
 * one uses static data. A try or timed wait that gets nothing gives 5000, a mutex held elsewhere
 * 7013 and a refused argument 7010.
 */
#include <atomic>

#include <gtest/gtest.h>

#include "kernel/modhost/tests/ServiceCall.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

/// What a module thread of these tests sees.
struct ThreadProbe
{
    std::int32_t ownId = 0;
    void* started = nullptr;  // semaphore posted once the thread runs
    void* release = nullptr;  // semaphore the thread waits for before it ends
    void* mutex = nullptr;    // locked by the thread while it runs, when set
};

// The Microsoft calling convention passes the argument in a different register from the System V
// one, so thread entry points need this attribute.
__attribute__((ms_abi)) std::uint32_t ProbeThread(void* argument)
{
    auto* probe = static_cast<ThreadProbe*>(argument);
    // A null thread means the caller itself. The identifier is stored before started is posted, so
    // the test may read it after its wait.
    Service(353, nullptr, &probe->ownId);
    if (probe->mutex != nullptr)
    {
        // Locked before the post below, so the mutex is certainly held once the test wakes.
        Service(2111, probe->mutex);
    }
    Service(2103, probe->started);
    Service(2101, probe->release);
    if (probe->mutex != nullptr)
    {
        Service(2112, probe->mutex);
    }
    return 42;
}

/// A detached thread may still be inside its last call when the test
/// goes on, so what it touches lives as long as the process.
struct DetachedProbe
{
    std::atomic<std::int32_t> ownId{0};
    void* done = nullptr;
};

DetachedProbe& Detached()
{
    static DetachedProbe probe;
    // Made once, on the first call, and not released, because the detached thread may still be
    // inside its post when the test ends.
    static const bool made = Service(2100, 0, &probe.done) == 0;
    EXPECT_TRUE(made);
    return probe;
}

__attribute__((ms_abi)) std::uint32_t DetachedThread(void* argument)
{
    auto* probe = static_cast<DetachedProbe*>(argument);
    std::int32_t id = 0;
    Service(353, nullptr, &id);
    probe->ownId = id;
    Service(2103, probe->done);
    return 0;
}

class ThreadServicesTest : public ::testing::Test
{
protected:
    // Both semaphores start at 0, so a wait blocks until the other side posts.
    void SetUp() override
    {
        ASSERT_EQ(Service(2100, 0, &probe.started), 0u);
        ASSERT_EQ(Service(2100, 0, &probe.release), 0u);
    }
    // The probe thread waits on these handles, so a test that starts one has to join it first.
    void TearDown() override
    {
        Service(2104, probe.started);
        Service(2104, probe.release);
    }

    ThreadProbe probe;
};

TEST_F(ThreadServicesTest, JoinableThreadReportsItsIdentifierAndExitCode)
{
    void* thread = nullptr;
    ASSERT_EQ(Service(350, &ProbeThread, &probe, &thread), 0u);
    ASSERT_EQ(Service(2101, probe.started), 0u);
    // The identifier of a running thread comes without waiting for it.
    std::int32_t id = 0;
    ASSERT_EQ(Service(353, thread, &id), 0u);
    EXPECT_EQ(id, probe.ownId);
    std::int32_t mine = 0;
    ASSERT_EQ(Service(353, nullptr, &mine), 0u);
    EXPECT_NE(mine, id);
    // The thread is blocked on this semaphore; without the post the join below would not return.
    Service(2103, probe.release);
    std::int32_t exitCode = 0;
    EXPECT_EQ(Service(352, thread, &exitCode), 0u);
    EXPECT_EQ(exitCode, 42);
    // A joinable start with no place for the handle is refused.
    EXPECT_EQ(Service(350, &ProbeThread, &probe, nullptr), 7010u);
    EXPECT_EQ(Service(353, nullptr, nullptr), 7010u);
}

TEST_F(ThreadServicesTest, DetachedThreadRuns)
{
    auto& detached = Detached();
    // A detached start hands back no handle, so the semaphore is how the test learns that the
    // thread ran.
    ASSERT_EQ(Service(351, &DetachedThread, &detached), 0u);
    ASSERT_EQ(Service(2101, detached.done), 0u);
    EXPECT_NE(detached.ownId, 0);
}

TEST_F(ThreadServicesTest, RecursiveMutexTryLockFailsOnlyForAnotherHolder)
{
    void* mutex = nullptr;
    ASSERT_EQ(Service(2110, &mutex), 0u);
    ASSERT_EQ(Service(2111, mutex), 0u);
    EXPECT_EQ(Service(2114, mutex), 0u);  // held by this thread: taken again
    // Two locks need two unlocks. After only one, the probe thread would block on the mutex and
    // not post started.
    Service(2112, mutex);
    Service(2112, mutex);

    probe.mutex = mutex;
    void* thread = nullptr;
    ASSERT_EQ(Service(350, &ProbeThread, &probe, &thread), 0u);
    ASSERT_EQ(Service(2101, probe.started), 0u);
    EXPECT_EQ(Service(2114, mutex), 7013u);
    Service(2103, probe.release);
    // The thread unlocks the mutex only after its wait, so the join must come before the next try.
    // The exit code may be left out.
    Service(352, thread, nullptr);
    EXPECT_EQ(Service(2114, mutex), 0u);
    Service(2112, mutex);
    EXPECT_EQ(Service(2113, mutex), 0u);
    EXPECT_EQ(Service(2110, nullptr), 7010u);
}

TEST_F(ThreadServicesTest, SemaphoreTimedWaitOfZeroOnlyTries)
{
    void* semaphore = nullptr;
    // The count starts at 1: the first wait takes it and the next two tries find 0. One post then
    // lets a single try succeed again.
    ASSERT_EQ(Service(2100, 1, &semaphore), 0u);
    EXPECT_EQ(Service(2105, semaphore, 0), 0u);
    EXPECT_EQ(Service(2105, semaphore, 0), 5000u);
    EXPECT_EQ(Service(2102, semaphore), 5000u);
    Service(2103, semaphore);
    EXPECT_EQ(Service(2102, semaphore), 0u);
    EXPECT_EQ(Service(2104, semaphore), 0u);
}

TEST_F(ThreadServicesTest, ReaderWriterLockTries)
{
    void* lock = nullptr;
    ASSERT_EQ(Service(2115, &lock), 0u);
    // Two read holds can exist together, and the write try fails while they do. Each needs its own
    // release; the same call also releases the write hold.
    ASSERT_EQ(Service(2117, lock), 0u);
    EXPECT_EQ(Service(2085, lock), 0u);
    EXPECT_EQ(Service(2086, lock), 5000u);
    Service(2119, lock);
    Service(2119, lock);
    EXPECT_EQ(Service(2086, lock), 0u);
    EXPECT_EQ(Service(2085, lock), 5000u);
    Service(2119, lock);
    EXPECT_EQ(Service(2116, lock), 0u);
    for (const std::uint32_t code : {2085u, 2086u, 2116u, 2117u, 2118u, 2119u})
    {
        EXPECT_EQ(Service(code, nullptr), 7010u) << code;
    }
}

TEST_F(ThreadServicesTest, EventSetWaits)
{
    void* set = nullptr;
    ASSERT_EQ(Service(2120, 3, &set), 0u);
    std::int32_t result = 7;
    const std::int32_t events[] = {0, 2, 1};
    ASSERT_EQ(Service(2122, set, 3, events, 0, 0, &result), 0u);
    EXPECT_EQ(result, -1);  // nothing set: at once

    // In the list {0, 2, 1}, event 2 is at position 1 and event 1 at position 2. The waits
    // therefore give 1, then 2, then -1 once both are cleared.
    Service(2121, set, 1);
    Service(2121, set, 2);
    // Wait any gives the position of the first set event in the list and
    // clears only that one.
    ASSERT_EQ(Service(2122, set, 3, events, 0, 0, &result), 0u);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(Service(2122, set, 3, events, 0, 0, &result), 0u);
    EXPECT_EQ(result, 2);
    ASSERT_EQ(Service(2122, set, 3, events, 0, 0, &result), 0u);
    EXPECT_EQ(result, -1);

    Service(2121, set, 0);
    Service(2121, set, 1);
    const std::int32_t both[] = {0, 1};
    // The 1 after the list asks for all events. Both are already set, so the wait has nothing to
    // wait for and gives 0.
    ASSERT_EQ(Service(2122, set, 2, both, 1, -1, &result), 0u);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Service(2123, set), 0u);

    ASSERT_EQ(Service(2124, 2, 1, &set), 0u);
    Service(2121, set, 1);
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_EQ(Service(2122, set, 2, both, 0, 0, &result), 0u);
        EXPECT_EQ(result, 1);  // a manual event stays set
    }
    // Waiting does not clear an event of this set; this explicit reset does, so the next wait
    // finds nothing.
    Service(2067, set, 1);
    ASSERT_EQ(Service(2122, set, 2, both, 0, 0, &result), 0u);
    EXPECT_EQ(result, -1);
    Service(2123, set);
}

TEST_F(ThreadServicesTest, ConditionAndThreadLocalKeys)
{
    void* condition = nullptr;
    void* mutex = nullptr;
    ASSERT_EQ(Service(2125, &condition), 0u);
    ASSERT_EQ(Service(2110, &mutex), 0u);
    Service(2111, mutex);
    // The mutex must be held on entry and is held again on return, hence the unlock. The status
    // does not tell a wake-up from a timeout.
    EXPECT_EQ(Service(2128, condition, mutex, 0), 0u);  // also when the time passed
    Service(2112, mutex);
    EXPECT_EQ(Service(2127, condition, 1), 0u);
    EXPECT_EQ(Service(2126, condition), 0u);
    Service(2113, mutex);

    void* key = nullptr;
    ASSERT_EQ(Service(2130, &key), 0u);
    // Starts non-null to show that a fresh key really yields null.
    void* value = &key;
    ASSERT_EQ(Service(2131, key, &value), 0u);
    EXPECT_EQ(value, nullptr);
    ASSERT_EQ(Service(2132, key, &condition), 0u);
    ASSERT_EQ(Service(2131, key, &value), 0u);
    EXPECT_EQ(value, &condition);
    EXPECT_EQ(Service(2133, key), 0u);
    EXPECT_EQ(Service(2131, nullptr, &value), 7010u);
    EXPECT_EQ(Service(2132, nullptr, nullptr), 7010u);
}

}  // namespace
}  // namespace Brix::Kernel::ModuleHost
