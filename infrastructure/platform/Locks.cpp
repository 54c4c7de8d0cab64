/*
 * Wraps pthread mutexes, condition variables, reader/writer locks and POSIX semaphores in heap
 * objects handed out as opaque pointers. Failing to create one is an ordinary error: the reason
 * goes to the last-error record and null is returned. Once an object exists, an unexpected result
 * from an operation aborts the process, since it points to misuse or corrupted state; busy,
 * timeout and interruption are handled as normal outcomes. Destroy functions accept null, whereas
 * the other operations need a live object that no thread uses after its destruction.
 */
#include "infrastructure/platform/Threads.h"

#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/ThreadsInternal.h"
#include "infrastructure/platform/Time.h"

#include <pthread.h>
#include <semaphore.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

// The wrapper structs are plain C data obtained with malloc, so they must stay free of members
// that need a constructor or destructor.
struct PlatformMutex
{
    pthread_mutex_t mutex;
};

struct PlatformCond
{
    pthread_cond_t condition;
};

struct PlatformSemaphore
{
    sem_t semaphore;
};

struct PlatformRwLock
{
    pthread_rwlock_t lock;
};

namespace
{
using Brix::Platform::CheckedSemaphoreWait;
using Brix::Platform::RunSetup;

// Shared by every mutex this layer creates; PlatformMutexCreate may use it only after RunSetup has
// reported success.
pthread_mutexattr_t g_recursiveAttribute;
std::atomic<bool> g_mutexSetupDone{false};

bool SetUpMutexAttribute()
{
    const int result = pthread_mutexattr_init(&g_recursiveAttribute);
    if (result != 0)
    {
        // pthread functions return the error number and do not set errno, so the result is
        // recorded directly.
        PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, result);
        return false;
    }
    if (pthread_mutexattr_settype(&g_recursiveAttribute, PTHREAD_MUTEX_RECURSIVE) != 0)
        std::abort();
    return true;
}
}  // namespace

extern "C"
{
    // ---- Mutexes --------------------------------------------------------------
    PlatformMutex* PlatformMutexCreate(void)
    {
        if (!RunSetup(g_mutexSetupDone, &SetUpMutexAttribute))
            return nullptr;
        auto* mutex = static_cast<PlatformMutex*>(std::malloc(sizeof(PlatformMutex)));
        if (!mutex)
        {
            PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, ENOMEM);
            return nullptr;
        }
        const int result = pthread_mutex_init(&mutex->mutex, &g_recursiveAttribute);
        if (result != 0)
        {
            PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, result);
            std::free(mutex);
            return nullptr;
        }
        return mutex;
    }

    // The mutex is recursive: the owner may lock it again and must unlock it as many times before
    // another thread can get it.
    void PlatformMutexLock(PlatformMutex* mutex)
    {
        if (pthread_mutex_lock(&mutex->mutex) != 0)
            std::abort();
    }

    // Gives 0 when taken and 1 when another thread holds it. The owner also gets 0, which adds a
    // level that needs its own unlock.
    int PlatformMutexTryLock(PlatformMutex* mutex)
    {
        const int result = pthread_mutex_trylock(&mutex->mutex);
        if (result == 0)
            return 0;
        if (result == EBUSY)
            return 1;
        std::abort();
    }

    void PlatformMutexUnlock(PlatformMutex* mutex)
    {
        // A recursive mutex refuses an unlock by a thread that does not own it, so that mistake
        // ends in abort.
        if (pthread_mutex_unlock(&mutex->mutex) != 0)
            std::abort();
    }

    void PlatformMutexDestroy(PlatformMutex* mutex)
    {
        if (!mutex)
            return;
        if (pthread_mutex_destroy(&mutex->mutex) != 0)
            std::abort();
        std::free(mutex);
    }

    // ---- Condition variables ----------------------------------------------------

    PlatformCond* PlatformCondCreate(void)
    {
        auto* condition = static_cast<PlatformCond*>(std::malloc(sizeof(PlatformCond)));
        if (!condition)
        {
            PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, ENOMEM);
            return nullptr;
        }
        const int result = pthread_cond_init(&condition->condition, nullptr);
        if (result != 0)
        {
            PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, result);
            std::free(condition);
            return nullptr;
        }
        return condition;
    }

    void PlatformCondDestroy(PlatformCond* condition)
    {
        if (!condition)
            return;
        if (pthread_cond_destroy(&condition->condition) != 0)
            std::abort();
        std::free(condition);
    }

    // Nonzero all wakes every waiter, zero at least one. A signal with no waiter is not
    // remembered, so the awaited state must be kept under the mutex.
    void PlatformCondSignal(PlatformCond* condition, int all)
    {
        const int result =
            all ? pthread_cond_broadcast(&condition->condition) : pthread_cond_signal(&condition->condition);
        if (result != 0)
            std::abort();
    }

    // The caller must hold the mutex exactly once, because the wait gives up a single level of a
    // recursive lock. It holds the mutex again on return. Nothing tells a signal from a timeout or
    // a spurious wakeup, so callers recheck their condition. A negative timeout waits without
    // limit.
    void PlatformCondWait(PlatformCond* condition, PlatformMutex* mutex, int64_t timeoutMs)
    {
        if (timeoutMs < 0)
        {
            if (pthread_cond_wait(&condition->condition, &mutex->mutex) != 0)
                std::abort();
            return;
        }
        struct timespec deadline = {};
        PlatformDeadlineAfter(&deadline, static_cast<uint64_t>(timeoutMs));
        const int result = pthread_cond_timedwait(&condition->condition, &mutex->mutex, &deadline);
        // A timeout is a normal return here, and the caller learns of it by looking at its own
        // state.
        if (result != 0 && result != ETIMEDOUT && result != EINTR)
            std::abort();
    }

    // ---- Semaphores ---------------------------------------------------------------

    PlatformSemaphore* PlatformSemaphoreCreate(int32_t initialCount)
    {
        // A negative count would turn into a huge unsigned value in the cast below.
        if (initialCount < 0)
            std::abort();
        auto* semaphore = static_cast<PlatformSemaphore*>(std::malloc(sizeof(PlatformSemaphore)));
        if (!semaphore)
        {
            PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, ENOMEM);
            return nullptr;
        }
        // The zero argument keeps the semaphore private to the threads of this process.
        if (sem_init(&semaphore->semaphore, 0, static_cast<unsigned>(initialCount)) != 0)
        {
            // Unlike the pthread calls, sem_init reports through errno, which is recorded before
            // free can change it.
            PlatformSetLastErrno();
            std::free(semaphore);
            return nullptr;
        }
        return semaphore;
    }

    void PlatformSemaphorePost(PlatformSemaphore* semaphore)
    {
        // Posting beyond the maximum semaphore value fails and therefore aborts.
        if (sem_post(&semaphore->semaphore) != 0)
            std::abort();
    }

    void PlatformSemaphoreWait(PlatformSemaphore* semaphore)
    {
        CheckedSemaphoreWait(&semaphore->semaphore);
    }

    int PlatformSemaphoreTryWait(PlatformSemaphore* semaphore)
    {
        // A signal handler may interrupt the call; EINTR just tries again. A count of zero gives
        // -1 without touching the last-error record.
        while (sem_trywait(&semaphore->semaphore) != 0)
        {
            if (errno == EAGAIN)
                return -1;
            if (errno != EINTR)
                std::abort();
        }
        return 0;
    }

    // Zero polls, a negative timeout waits without limit, and a positive one waits that many
    // milliseconds. The result is 0 when a count was taken and -1 on timeout.
    int PlatformSemaphoreWaitTimeout(PlatformSemaphore* semaphore, int64_t timeoutMs)
    {
        if (timeoutMs == 0)
            return PlatformSemaphoreTryWait(semaphore);
        if (timeoutMs < 0)
        {
            PlatformSemaphoreWait(semaphore);
            return 0;
        }
        struct timespec deadline = {};
        PlatformDeadlineAfter(&deadline, static_cast<uint64_t>(timeoutMs));
        // The deadline is an absolute time computed once, so retries after EINTR do not lengthen
        // the wait: interrupted after 30 of 100 ms, it has 70 left.
        while (sem_timedwait(&semaphore->semaphore, &deadline) != 0)
        {
            if (errno == ETIMEDOUT)
                return -1;
            if (errno != EINTR)
                std::abort();
        }
        return 0;
    }

    void PlatformSemaphoreDestroy(PlatformSemaphore* semaphore)
    {
        if (!semaphore)
            return;
        if (sem_destroy(&semaphore->semaphore) != 0)
            std::abort();
        std::free(semaphore);
    }

    // ---- Reader/writer locks ------------------------------------------------------

    PlatformRwLock* PlatformRwLockCreate(void)
    {
        auto* lock = static_cast<PlatformRwLock*>(std::malloc(sizeof(PlatformRwLock)));
        if (!lock)
        {
            PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, ENOMEM);
            return nullptr;
        }
        const int result = pthread_rwlock_init(&lock->lock, nullptr);
        if (result != 0)
        {
            PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, result);
            std::free(lock);
            return nullptr;
        }
        return lock;
    }

    void PlatformRwLockRead(PlatformRwLock* lock)
    {
        if (pthread_rwlock_rdlock(&lock->lock) != 0)
            std::abort();
    }

    // Unlike the mutexes, this lock is not recursive: a thread that already holds it must not ask
    // for the write lock.
    void PlatformRwLockWrite(PlatformRwLock* lock)
    {
        if (pthread_rwlock_wrlock(&lock->lock) != 0)
            std::abort();
    }

    // The same call releases a read or a write hold.
    void PlatformRwLockUnlock(PlatformRwLock* lock)
    {
        if (pthread_rwlock_unlock(&lock->lock) != 0)
            std::abort();
    }

    int PlatformRwLockTryRead(PlatformRwLock* lock)
    {
        const int result = pthread_rwlock_tryrdlock(&lock->lock);
        if (result != 0 && result != EBUSY)
            std::abort();
        // A busy lock gives 16, the value of PLATFORM_E_WOULD_BLOCK, as the return value only; the
        // last-error record stays as it was.
        return result == 0 ? 0 : 16;
    }

    // Fails with 16 while any reader or writer holds the lock, whereas PlatformRwLockTryRead can
    // share it with other readers.
    int PlatformRwLockTryWrite(PlatformRwLock* lock)
    {
        const int result = pthread_rwlock_trywrlock(&lock->lock);
        if (result != 0 && result != EBUSY)
            std::abort();
        return result == 0 ? 0 : 16;
    }

    // No thread may still hold the lock; a destroy that reports an error aborts before the memory
    // is freed.
    void PlatformRwLockDestroy(PlatformRwLock* lock)
    {
        if (!lock)
            return;
        if (pthread_rwlock_destroy(&lock->lock) != 0)
            std::abort();
        std::free(lock);
    }
}  // extern "C"
