/*
 * Keeps a fixed group of on/off events behind one mutex and one condition variable, so that a
 * thread can wait for any or all of several events at once. Signalling sets a flag and wakes every
 * waiter, and each waiter then rechecks the flags it asked for under the mutex. In a set that
 * clears automatically, the successful wait itself resets the flags it used. Invalid event numbers
 * and unexpected failures of the locking calls abort the process.
 */
#include "infrastructure/platform/Threads.h"

#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/Time.h"

#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

// Allocated with malloc, so each field is set by hand in PlatformEventSetCreate. The mutex guards
// the bytes in events; count and autoClear stay fixed after creation and are read without it.
struct PlatformEventSet
{
    pthread_mutex_t mutex;
    pthread_cond_t condition;
    int32_t count;
    uint8_t* events;
    bool autoClear;
};

namespace
{
void CheckEvent(const PlatformEventSet* set, int32_t event)
{
    if (event < 0 || event >= set->count)
        std::abort();
}
}  // namespace

extern "C"
{
    // ---- Event sets ---------------------------------------------------------------
    PlatformEventSet* PlatformEventSetCreate(int32_t count, int manual)
    {
        if (count < 0)
        {
            PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
            return nullptr;
        }
        auto* set = static_cast<PlatformEventSet*>(std::malloc(sizeof(PlatformEventSet)));
        // Zeroed bytes mean that the events start out cleared. One byte is requested for an empty
        // set because calloc may return null for size 0, which would look like a lack of memory.
        uint8_t* events = static_cast<uint8_t*>(std::calloc(count > 0 ? static_cast<size_t>(count) : 1, 1));
        if (!set || !events)
        {
            std::free(set);
            std::free(events);
            PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, ENOMEM);
            return nullptr;
        }
        int result = pthread_mutex_init(&set->mutex, nullptr);
        if (result == 0)
        {
            result = pthread_cond_init(&set->condition, nullptr);
            if (result != 0)
                pthread_mutex_destroy(&set->mutex);
        }
        // pthread functions return the error code and do not set errno, so result is recorded
        // directly.
        if (result != 0)
        {
            PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, result);
            std::free(set);
            std::free(events);
            return nullptr;
        }
        set->count = count;
        set->events = events;
        set->autoClear = !manual;
        return set;
    }

    void PlatformEventSetSignal(PlatformEventSet* set, int32_t event)
    {
        CheckEvent(set, event);
        if (pthread_mutex_lock(&set->mutex) != 0)
            std::abort();
        set->events[event] = 1;
        // Waiters may be waiting for different events, so waking just one could pick a thread this
        // event does not concern.
        if (pthread_cond_broadcast(&set->condition) != 0)
            std::abort();
        pthread_mutex_unlock(&set->mutex);
    }

    void PlatformEventSetClear(PlatformEventSet* set, int32_t event)
    {
        CheckEvent(set, event);
        if (pthread_mutex_lock(&set->mutex) != 0)
            std::abort();
        set->events[event] = 0;
        pthread_mutex_unlock(&set->mutex);
    }

    // Returns the position in the caller's list, not the event number, or -1 on timeout. With
    // events {4, 7} and only 7 set, waiting for any returns 1. Waiting for all returns 0 on
    // success, at once for an empty list. A negative timeout waits forever, and 0 only checks the
    // current state.
    int PlatformEventSetWait(PlatformEventSet* set, int32_t count, const int32_t* events, int waitAll,
                             int64_t timeoutMs)
    {
        for (int32_t i = 0; i < count; ++i)
            CheckEvent(set, events[i]);
        struct timespec deadline = {};
        // The deadline is fixed once, so wakeups for other events do not lengthen the total wait.
        if (timeoutMs > 0)
            PlatformDeadlineAfter(&deadline, static_cast<uint64_t>(timeoutMs));

        if (pthread_mutex_lock(&set->mutex) != 0)
            std::abort();
        int position = -1;
        for (;;)
        {
            if (waitAll)
            {
                bool all = true;
                for (int32_t i = 0; i < count && all; ++i)
                    all = set->events[events[i]] != 0;
                if (all)
                {
                    // Flags are cleared only after all were found set; a thread still waiting for
                    // the rest takes none of them away from others.
                    if (set->autoClear)
                    {
                        for (int32_t i = 0; i < count; ++i)
                            set->events[events[i]] = 0;
                    }
                    position = 0;
                    break;
                }
            }
            else
            {
                for (int32_t i = 0; i < count; ++i)
                {
                    if (set->events[events[i]])
                    {
                        // Only the first set event in list order is consumed, and still under the
                        // mutex, so one signal satisfies one waiter.
                        if (set->autoClear)
                            set->events[events[i]] = 0;
                        position = i;
                        break;
                    }
                }
                if (position >= 0)
                    break;
            }
            if (timeoutMs == 0)
                break;
            if (timeoutMs < 0)
            {
                if (pthread_cond_wait(&set->condition, &set->mutex) != 0)
                    std::abort();
                // A wakeup proves nothing by itself, so the flags are tested again.
                continue;
            }
            const int result = pthread_cond_timedwait(&set->condition, &set->mutex, &deadline);
            if (result == ETIMEDOUT)
            {
                // One last look: the event may have been set as the time ran out.
                timeoutMs = 0;
                continue;
            }
            if (result != 0 && result != EINTR)
                std::abort();
        }
        pthread_mutex_unlock(&set->mutex);
        return position;
    }

    void PlatformEventSetDestroy(PlatformEventSet* set)
    {
        if (!set)
            return;
        // No thread may still be waiting on or using the set when it is destroyed.
        if (pthread_cond_destroy(&set->condition) != 0 || pthread_mutex_destroy(&set->mutex) != 0)
            std::abort();
        std::free(set->events);
        std::free(set);
    }
}  // extern "C"
