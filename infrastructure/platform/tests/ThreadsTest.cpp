/*
 * Runs the thread layer with real threads: mutexes, semaphores, reader-writer locks, conditions,
 * per-thread keys and sets of numbered events. A thread gets a pointer to a struct on the test's
 * stack, which carries the objects in and the results out, so the test joins the thread or waits
 * for its signal before it reads them. Where the order matters, semaphores, locks and joins
 * enforce it instead of sleeping. Short timeouts are used where nothing is expected to happen, and
 * long or unlimited ones where a wake-up must come.
 */
#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/Threads.h"
#include "infrastructure/platform/Time.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <cstring>

namespace
{

struct TryLockProbe
{
    PlatformMutex* mutex;
    int result;
};

// Tries the lock from a thread that does not hold it and stores the outcome. A lock obtained here
// is released at once by the same thread, so the probe leaves the mutex as it found it.
int TryLockFromOtherThread(void* argument)
{
    auto* probe = static_cast<TryLockProbe*>(argument);
    probe->result = PlatformMutexTryLock(probe->mutex);
    if (probe->result == 0)
        PlatformMutexUnlock(probe->mutex);
    return 0;
}

// Runs the function to its end and returns its exit code. The join also makes everything the
// thread wrote visible here, so plain fields such as the probe's result need no atomics.
int RunOnThread(PlatformThreadFunction function, void* argument)
{
    PlatformThread* thread = PlatformThreadCreate(function, argument);
    EXPECT_NE(thread, nullptr);
    int32_t code = -1;
    PlatformThreadJoin(thread, &code);
    return code;
}

}  // namespace

TEST(ThreadsTest, RecursiveMutexTryLock)
{
    PlatformMutex* mutex = PlatformMutexCreate();
    ASSERT_NE(mutex, nullptr);
    PlatformMutexLock(mutex);
    // The mutex is recursive: the holder's second attempt succeeds and adds a hold, so two unlocks
    // are needed below before another thread can get it.
    EXPECT_EQ(PlatformMutexTryLock(mutex), 0);  // already held by this thread
    TryLockProbe probe{mutex, -1};
    RunOnThread(&TryLockFromOtherThread, &probe);
    // The result 1 means that another thread holds the lock, and 0 means that it was obtained.
    EXPECT_EQ(probe.result, 1);
    PlatformMutexUnlock(mutex);
    PlatformMutexUnlock(mutex);
    RunOnThread(&TryLockFromOtherThread, &probe);
    EXPECT_EQ(probe.result, 0);
    PlatformMutexDestroy(mutex);
    PlatformMutexDestroy(nullptr);
}

TEST(ThreadsTest, JoinReturnsExitCodeAndIdentifierIsKnownAtCreation)
{
    struct Shared
    {
        // Starts at 0, so the thread stays blocked until the test has looked at its identifier.
        PlatformSemaphore* release;
        std::atomic<int64_t> ownId{0};
    } shared{PlatformSemaphoreCreate(0)};
    auto body = [](void* argument) -> int
    {
        auto* s = static_cast<Shared*>(argument);
        s->ownId = PlatformThreadId(nullptr);
        PlatformSemaphoreWait(s->release);
        return -7;
    };
    PlatformThread* thread = PlatformThreadCreate(body, &shared);
    ASSERT_NE(thread, nullptr);
    // The identifier is in the handle while the thread is still blocked.
    const int64_t id = PlatformThreadId(thread);
    EXPECT_GT(id, 0);
    // A null handle stands for the calling thread, here the test's own, which must differ from the
    // new one.
    EXPECT_NE(id, PlatformThreadId(nullptr));
    PlatformSemaphorePost(shared.release);
    int32_t code = 0;
    PlatformThreadJoin(thread, &code);
    // The exit code comes through with its sign.
    EXPECT_EQ(code, -7);
    // Read after the join, when the thread has certainly stored its own identifier.
    EXPECT_EQ(shared.ownId.load(), id);
    PlatformSemaphoreDestroy(shared.release);
}

TEST(ThreadsTest, DetachedThreadRunsAndKeyDestructorFires)
{
    // Static, because a lambda that is passed as a plain function pointer cannot capture locals.
    static std::atomic<int> destroyed{0};
    struct Shared
    {
        PlatformSemaphore* done;
        PlatformThreadKey* key;
        // Starts at a value the test does not expect, so 0 proves that the thread really set the
        // key.
        std::atomic<int> setResult{-2};
    };
    PlatformThreadKey* key =
        PlatformThreadKeyCreate([](void* value) { destroyed += *static_cast<int*>(value); });
    ASSERT_NE(key, nullptr);
    // Static so that it outlives the threads: the key's destructor reads it while a thread is
    // ending, and for the detached thread that may come after its post.
    static int five = 5;
    Shared shared{PlatformSemaphoreCreate(0), key};
    auto body = [](void* argument) -> int
    {
        auto* s = static_cast<Shared*>(argument);
        s->setResult = PlatformThreadKeySet(s->key, &five);
        PlatformSemaphorePost(s->done);
        return 0;
    };
    // The joinable form makes the destructor's run observable at join.
    ASSERT_EQ(RunOnThread(body, &shared), 0);
    EXPECT_EQ(shared.setResult.load(), 0);
    // The destructor added the value 5 to 0 before the join returned.
    EXPECT_EQ(destroyed.load(), 5);
    // Uses up the post from the joined run. Without this, the wait for the detached thread below
    // would succeed before that thread had done anything.
    PlatformSemaphoreWait(shared.done);

    ASSERT_EQ(PlatformThreadCreateDetached(body, &shared), 0);
    // A detached thread cannot be joined, so its post is the only sign that it ran.
    EXPECT_EQ(PlatformSemaphoreWaitTimeout(shared.done, 10000), 0);

    // Each thread has its own value for the key, so what the other threads stored is not seen
    // here.
    EXPECT_EQ(PlatformThreadKeyGet(key), nullptr);
    int mine = 3;
    EXPECT_EQ(PlatformThreadKeySet(key, &mine), 0);
    EXPECT_EQ(PlatformThreadKeyGet(key), &mine);
    // The slot holds the address of a local variable, so it is emptied before that variable goes
    // away.
    PlatformThreadKeySet(key, nullptr);
    PlatformThreadKeyDelete(key);
    PlatformSemaphoreDestroy(shared.done);
}

TEST(ThreadsTest, SemaphoreTimedWaits)
{
    PlatformSemaphore* semaphore = PlatformSemaphoreCreate(0);
    ASSERT_NE(semaphore, nullptr);
    // A timeout of 0 only looks at the count and does not wait.
    EXPECT_EQ(PlatformSemaphoreWaitTimeout(semaphore, 0), -1);
    EXPECT_EQ(PlatformSemaphoreTryWait(semaphore), -1);
    EXPECT_EQ(PlatformSemaphoreWaitTimeout(semaphore, 30), -1);
    // Posts are counted: two of them with nobody waiting let two later waits through.
    PlatformSemaphorePost(semaphore);
    PlatformSemaphorePost(semaphore);
    EXPECT_EQ(PlatformSemaphoreWaitTimeout(semaphore, 0), 0);
    EXPECT_EQ(PlatformSemaphoreWaitTimeout(semaphore, 1000), 0);

    // A post from another thread ends an unlimited wait.
    auto poster = [](void* argument) -> int
    {
        PlatformSemaphorePost(static_cast<PlatformSemaphore*>(argument));
        return 0;
    };
    PlatformThread* thread = PlatformThreadCreate(poster, semaphore);
    // A negative timeout means no limit. It does not matter whether the post or the wait comes
    // first, since an early post stays counted.
    EXPECT_EQ(PlatformSemaphoreWaitTimeout(semaphore, -1), 0);
    PlatformThreadJoin(thread, nullptr);
    PlatformSemaphoreDestroy(semaphore);
}

TEST(ThreadsTest, ReaderWriterLockBusyAcrossThreads)
{
    PlatformRwLock* lock = PlatformRwLockCreate();
    ASSERT_NE(lock, nullptr);
    struct Probe
    {
        PlatformRwLock* lock;
        int read;
        int write;
    } probe{lock, -1, -1};
    auto tryBoth = [](void* argument) -> int
    {
        auto* p = static_cast<Probe*>(argument);
        p->read = PlatformRwLockTryRead(p->lock);
        // The read lock is given back before the write attempt, because this thread's own read
        // hold would otherwise make the write lock busy.
        if (p->read == 0)
            PlatformRwLockUnlock(p->lock);
        p->write = PlatformRwLockTryWrite(p->lock);
        if (p->write == 0)
            PlatformRwLockUnlock(p->lock);
        return 0;
    };
    PlatformRwLockRead(lock);
    RunOnThread(tryBoth, &probe);
    // A reader lets in other readers but no writer, so the write attempt reports 16, the busy
    // code. Under the writer below, both attempts report it.
    EXPECT_EQ(probe.read, 0);
    EXPECT_EQ(probe.write, 16);
    PlatformRwLockUnlock(lock);
    PlatformRwLockWrite(lock);
    RunOnThread(tryBoth, &probe);
    EXPECT_EQ(probe.read, 16);
    EXPECT_EQ(probe.write, 16);
    PlatformRwLockUnlock(lock);
    RunOnThread(tryBoth, &probe);
    EXPECT_EQ(probe.write, 0);
    PlatformRwLockDestroy(lock);
}

TEST(ThreadsTest, ConditionWaitWakesOnSignalAndReturnsOnTimeout)
{
    PlatformMutex* mutex = PlatformMutexCreate();
    PlatformCond* condition = PlatformCondCreate();
    ASSERT_NE(condition, nullptr);
    struct Shared
    {
        PlatformMutex* mutex;
        PlatformCond* condition;
        bool flag = false;
    } shared{mutex, condition};

    PlatformMutexLock(mutex);
    // Nobody signals yet, so this shows that the timed wait comes back by itself, with the mutex
    // held again.
    PlatformCondWait(condition, mutex, 10);  // returns when the time has passed
    auto signaller = [](void* argument) -> int
    {
        auto* s = static_cast<Shared*>(argument);
        // The test holds the mutex until its wait releases it, so the flag cannot be set between
        // the test's check and its wait, and no signal is lost.
        PlatformMutexLock(s->mutex);
        s->flag = true;
        PlatformCondSignal(s->condition, 1);
        PlatformMutexUnlock(s->mutex);
        return 0;
    };
    PlatformThread* thread = PlatformThreadCreate(signaller, &shared);
    // A condition may wake without a signal, so the flag decides and not the wake-up. It is read
    // only while the mutex is held.
    while (!shared.flag)
        PlatformCondWait(condition, mutex, -1);
    PlatformMutexUnlock(mutex);
    PlatformThreadJoin(thread, nullptr);
    PlatformCondDestroy(condition);
    PlatformMutexDestroy(mutex);
}

TEST(ThreadsTest, EventSetWaitAnyAndAll)
{
    // The order differs from the event numbers on purpose, because a wait returns the position in
    // this list: event 3 would give 0 and event 2 would give 2.
    const int32_t list[] = {3, 1, 2};
    const struct
    {
        bool manual;
        bool stillSetAfterwards;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.manual ? "manual" : "auto-clear");
        PlatformEventSet* set = PlatformEventSetCreate(4, c.manual);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(PlatformEventSetWait(set, 3, list, 0, 0), -1);
        PlatformEventSetSignal(set, 1);
        PlatformEventSetSignal(set, 2);
        // Events 1 and 2 are both set, and the one that comes first in the list is reported.
        EXPECT_EQ(PlatformEventSetWait(set, 3, list, 0, 0), 1);  // event 1 is at position 1
        // Only the event that was returned is cleared on an auto-clearing set.
        const int32_t justOne[] = {1};
        EXPECT_EQ(PlatformEventSetWait(set, 1, justOne, 0, 0), c.stillSetAfterwards ? 0 : -1);
        const int32_t justTwo[] = {2};
        // Event 2 was set but not returned by the first wait, so it is still set in both modes.
        EXPECT_EQ(PlatformEventSetWait(set, 1, justTwo, 0, 0), 0);

        // On a manual set both events are still set at this point, so clearing them gives both
        // modes the same start.
        PlatformEventSetClear(set, 1);
        PlatformEventSetClear(set, 2);
        PlatformEventSetSignal(set, 1);
        // Waiting for all fails with only event 1 set and must not use it up: the next wait for
        // all succeeds without event 1 being signalled again.
        EXPECT_EQ(PlatformEventSetWait(set, 3, list, 1, 20), -1);
        PlatformEventSetSignal(set, 2);
        PlatformEventSetSignal(set, 3);
        EXPECT_EQ(PlatformEventSetWait(set, 3, list, 1, 0), 0);
        // On an auto-clearing set, a successful wait for all clears the events it waited for,
        // event 1 among them.
        EXPECT_EQ(PlatformEventSetWait(set, 1, justOne, 0, 0), c.stillSetAfterwards ? 0 : -1);
        PlatformEventSetDestroy(set);
    }
}

TEST(ThreadsTest, EventSetSignalFromAnotherThreadWakesWaiter)
{
    PlatformEventSet* set = PlatformEventSetCreate(2, 0);
    auto signaller = [](void* argument) -> int
    {
        PlatformEventSetSignal(static_cast<PlatformEventSet*>(argument), 1);
        return 0;
    };
    PlatformThread* thread = PlatformThreadCreate(signaller, set);
    const int32_t events[] = {0, 1};
    EXPECT_EQ(PlatformEventSetWait(set, 2, events, 0, -1), 1);
    PlatformThreadJoin(thread, nullptr);
    // The first wait cleared event 1, so the second wait can only be ended by this new thread's
    // signal. It takes the path with a time limit instead of the unlimited one.
    PlatformThread* second = PlatformThreadCreate(signaller, set);
    EXPECT_EQ(PlatformEventSetWait(set, 2, events, 0, 60000), 1);
    PlatformThreadJoin(second, nullptr);
    PlatformEventSetDestroy(set);
}

// A set of two has the events 0 and 1, so 2 is one past the end, and signalling it ends the
// process instead of returning an error. The block runs in a child process, so the test program
// itself goes on.
TEST(ThreadsTest, InvalidEventEndsTheProcess)
{
    EXPECT_DEATH(
        {
            PlatformEventSet* set = PlatformEventSetCreate(2, 0);
            PlatformEventSetSignal(set, 2);
        },
        "");
}
