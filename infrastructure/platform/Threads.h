#pragma once
// Threads, locks and waits of the platform layer over POSIX threads.
// Creation may fail (null or -1, reason in the last-error record); an
// operation on a valid object that the system rejects ends the process.
// Mutexes are recursive.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    typedef struct PlatformMutex PlatformMutex;
    typedef struct PlatformCond PlatformCond;
    typedef struct PlatformSemaphore PlatformSemaphore;
    typedef struct PlatformRwLock PlatformRwLock;
    typedef struct PlatformEventSet PlatformEventSet;
    typedef struct PlatformThread PlatformThread;
    typedef struct PlatformThreadKey PlatformThreadKey;

    /// Thread body: receives its argument, returns the exit code.
    typedef int (*PlatformThreadFunction)(void* argument);
    typedef void (*PlatformThreadKeyDestructor)(void* value);

    PlatformMutex* PlatformMutexCreate(void);
    void PlatformMutexLock(PlatformMutex* mutex);
    /// 0 acquired (also when the caller already holds it), 1 held by another thread.
    int PlatformMutexTryLock(PlatformMutex* mutex);
    void PlatformMutexUnlock(PlatformMutex* mutex);
    void PlatformMutexDestroy(PlatformMutex* mutex);

    PlatformCond* PlatformCondCreate(void);
    void PlatformCondDestroy(PlatformCond* condition);
    /// Wakes one waiter, or all of them when `all` is nonzero.
    void PlatformCondSignal(PlatformCond* condition, int all);
    /// Waits without limit for a negative timeout, else until now + timeout ms.
    void PlatformCondWait(PlatformCond* condition, PlatformMutex* mutex, int64_t timeoutMs);

    PlatformSemaphore* PlatformSemaphoreCreate(int32_t initialCount);
    void PlatformSemaphorePost(PlatformSemaphore* semaphore);
    void PlatformSemaphoreWait(PlatformSemaphore* semaphore);
    /// 0 taken, -1 not available.
    int PlatformSemaphoreTryWait(PlatformSemaphore* semaphore);
    /// > 0 waits until now + ms, 0 tries, < 0 waits without limit; 0 or -1.
    int PlatformSemaphoreWaitTimeout(PlatformSemaphore* semaphore, int64_t timeoutMs);
    void PlatformSemaphoreDestroy(PlatformSemaphore* semaphore);

    PlatformRwLock* PlatformRwLockCreate(void);
    void PlatformRwLockRead(PlatformRwLock* lock);
    void PlatformRwLockWrite(PlatformRwLock* lock);
    void PlatformRwLockUnlock(PlatformRwLock* lock);
    /// 0 acquired, 16 busy.
    int PlatformRwLockTryRead(PlatformRwLock* lock);
    int PlatformRwLockTryWrite(PlatformRwLock* lock);
    void PlatformRwLockDestroy(PlatformRwLock* lock);

    /// A set of count events, all clear; auto-clearing unless manual.
    PlatformEventSet* PlatformEventSetCreate(int32_t count, int manual);
    void PlatformEventSetSignal(PlatformEventSet* set, int32_t event);
    void PlatformEventSetClear(PlatformEventSet* set, int32_t event);
    /// Wait any: the position in `events` of the first set event; wait all: 0
    /// when all are set. -1 when the timeout (0: none, < 0: unlimited) passes.
    int PlatformEventSetWait(PlatformEventSet* set, int32_t count, const int32_t* events, int waitAll,
                             int64_t timeoutMs);
    void PlatformEventSetDestroy(PlatformEventSet* set);

    /// A joinable thread; its identifier is known once this returns.
    PlatformThread* PlatformThreadCreate(PlatformThreadFunction function, void* argument);
    int PlatformThreadCreateDetached(PlatformThreadFunction function, void* argument);
    /// Waits for the thread, stores the low 32 bits of its result, frees the handle.
    void PlatformThreadJoin(PlatformThread* thread, int32_t* exitCode);
    /// Kernel thread identifier of the handle's thread, or of the caller for null.
    int64_t PlatformThreadId(PlatformThread* thread);

    PlatformThreadKey* PlatformThreadKeyCreate(PlatformThreadKeyDestructor destructor);
    void* PlatformThreadKeyGet(PlatformThreadKey* key);
    int PlatformThreadKeySet(PlatformThreadKey* key, void* value);
    void PlatformThreadKeyDelete(PlatformThreadKey* key);

#ifdef __cplusplus
}
#endif
