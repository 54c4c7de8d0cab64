#pragma once
// Threads, locks and waits of the platform layer over POSIX threads, plus the
// socket wait set (poll) and the list of Ethernet hardware addresses.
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
    typedef struct SocketWaitSet SocketWaitSet;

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

    /// Readiness kinds of the socket wait set.
    enum SocketWaitKind
    {
        SOCKET_WAIT_READABLE = 0,
        SOCKET_WAIT_WRITABLE = 1,
        SOCKET_WAIT_URGENT = 2
    };

    /// Shared across the waits of one timed operation: the first wait starts it,
    /// later waits are shortened by the time already spent.
    typedef struct SocketWaitDeadline
    {
        uint8_t started;
        uint64_t startTickMs;
    } SocketWaitDeadline;

    SocketWaitSet* SocketWaitSetCreate(void);
    void SocketWaitSetFree(SocketWaitSet* set);
    void SocketWaitSetClear(SocketWaitSet* set);
    SocketWaitSet* SocketWaitSetCopy(const SocketWaitSet* set);
    void SocketWaitSetAdd(SocketWaitSet* set, int32_t kind, int64_t socket);
    /// Whether the socket was ready for the kind; then stops watching that kind.
    int SocketWaitSetRemove(SocketWaitSet* set, int32_t kind, int64_t socket);
    int SocketWaitSetIsReady(const SocketWaitSet* set, int32_t kind, int64_t socket);
    /// Number of ready indications, 0 on time-out (layer error 15), -1 on failure.
    int SocketWaitSetWait(SocketWaitSet* set, int64_t timeoutMs, SocketWaitDeadline* deadline);
    /// The socket, or -1 for any negative value.
    int64_t SocketNormalize(int64_t socket);

    /// One Ethernet address as written by PlatformHardwareAddresses (24 bytes).
    typedef struct PlatformHardwareAddress
    {
        uint64_t address;  ///< first byte in the least significant position
        uint64_t length;   ///< 6
        uint32_t kind;     ///< 1
        uint32_t reserved;
    } PlatformHardwareAddress;

    /// Fills the array (capacity *size / 24) with the Ethernet addresses of the
    /// computer's interfaces; *size receives the bytes needed. -1 with layer
    /// error 8 when the array is too small.
    int PlatformHardwareAddresses(PlatformHardwareAddress* addresses, size_t* size);

    struct ifaddrs;
    /// The same over a given interface list (getifaddrs form).
    int PlatformHardwareAddressesFrom(const struct ifaddrs* list, PlatformHardwareAddress* addresses,
                                      size_t* size);

#ifdef __cplusplus
}
#endif
