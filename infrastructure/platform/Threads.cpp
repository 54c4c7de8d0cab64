#include "infrastructure/platform/Threads.h"

#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/Time.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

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

struct PlatformEventSet
{
    pthread_mutex_t mutex;
    pthread_cond_t condition;
    int32_t count;
    uint8_t* events;
    bool autoClear;
};

struct PlatformThread
{
    pthread_t thread;
    int64_t threadId;
};

struct PlatformThreadKey
{
    pthread_key_t key;
};

struct SocketWaitSet
{
    std::vector<pollfd> entries;
    std::unordered_map<int, size_t> index;
};

namespace
{

// One-time set-up that is tried again by the next user when it failed.
pthread_mutex_t g_setupMutex = PTHREAD_MUTEX_INITIALIZER;

bool RunSetup(std::atomic<bool>& done, bool (*setup)())
{
    if (done.load(std::memory_order_acquire))
        return true;
    if (pthread_mutex_lock(&g_setupMutex) != 0)
        std::abort();
    if (!done.load(std::memory_order_relaxed) && setup())
        done.store(true, std::memory_order_release);
    pthread_mutex_unlock(&g_setupMutex);
    return done.load(std::memory_order_acquire);
}

pthread_mutexattr_t g_recursiveAttribute;
std::atomic<bool> g_mutexSetupDone{false};

bool SetUpMutexAttribute()
{
    const int result = pthread_mutexattr_init(&g_recursiveAttribute);
    if (result != 0)
    {
        PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, result);
        return false;
    }
    if (pthread_mutexattr_settype(&g_recursiveAttribute, PTHREAD_MUTEX_RECURSIVE) != 0)
        std::abort();
    return true;
}

constexpr size_t kMinimumStack = 0x200000;
pthread_attr_t g_joinableAttribute;
pthread_attr_t g_detachedAttribute;
std::atomic<bool> g_threadSetupDone{false};

bool RaiseStack(pthread_attr_t* attribute)
{
    size_t stack = 0;
    if (pthread_attr_getstacksize(attribute, &stack) != 0)
        std::abort();
    if (stack < kMinimumStack && pthread_attr_setstacksize(attribute, kMinimumStack) != 0)
        std::abort();
    return true;
}

bool SetUpThreadAttributes()
{
    int result = pthread_attr_init(&g_joinableAttribute);
    if (result != 0)
    {
        PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, result);
        return false;
    }
    result = pthread_attr_init(&g_detachedAttribute);
    if (result != 0)
    {
        pthread_attr_destroy(&g_joinableAttribute);
        PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, result);
        return false;
    }
    if (pthread_attr_setdetachstate(&g_detachedAttribute, PTHREAD_CREATE_DETACHED) != 0)
        std::abort();
    RaiseStack(&g_joinableAttribute);
    RaiseStack(&g_detachedAttribute);
    return true;
}

int64_t CurrentThreadId()
{
    const long id = syscall(SYS_gettid);
    return id < 0 ? -1 : static_cast<int64_t>(id);
}

struct StartRecord
{
    PlatformThreadFunction function;
    void* argument;
    int64_t creatorThreadId;
};

// Runs the start record: frees it, then calls the function.
int RunStartRecord(StartRecord* record)
{
    const PlatformThreadFunction function = record->function;
    void* argument = record->argument;
    std::free(record);
    return function(argument);
}

struct StartHandshake
{
    int64_t threadId;
    sem_t started;
    sem_t acknowledged;
    StartRecord* record;
};

void CheckedSemaphoreWait(sem_t* semaphore)
{
    while (sem_wait(semaphore) != 0)
    {
        if (errno != EINTR)
            std::abort();
    }
}

void* JoinableThreadMain(void* argument)
{
    auto* handshake = static_cast<StartHandshake*>(argument);
    handshake->threadId = CurrentThreadId();
    StartRecord* record = handshake->record;
    if (sem_post(&handshake->started) != 0)
        std::abort();
    const int result = RunStartRecord(record);
    // The creator must have read the identifier before the record goes.
    CheckedSemaphoreWait(&handshake->acknowledged);
    sem_destroy(&handshake->started);
    sem_destroy(&handshake->acknowledged);
    std::free(handshake);
    return reinterpret_cast<void*>(static_cast<intptr_t>(result));
}

void* DetachedThreadMain(void* argument)
{
    return reinterpret_cast<void*>(
        static_cast<intptr_t>(RunStartRecord(static_cast<StartRecord*>(argument))));
}

void CheckEvent(const PlatformEventSet* set, int32_t event)
{
    if (event < 0 || event >= set->count)
        std::abort();
}

// Poll bits of the socket wait set's kinds.
constexpr short kReadRequest = POLLIN | POLLRDNORM | POLLRDBAND;
constexpr short kReadReady = POLLIN | POLLERR | POLLHUP | POLLRDNORM | POLLRDBAND;
constexpr short kWriteRequest = POLLOUT | POLLWRNORM | POLLWRBAND;
constexpr short kWriteReady = POLLOUT | POLLERR | POLLWRNORM | POLLWRBAND;
constexpr short kUrgent = POLLPRI;
constexpr short kAnyRequest = kReadRequest | kWriteRequest | kUrgent;

short RequestBits(int32_t kind)
{
    switch (kind)
    {
        case SOCKET_WAIT_READABLE:
            return kReadRequest;
        case SOCKET_WAIT_WRITABLE:
            return kWriteRequest;
        case SOCKET_WAIT_URGENT:
            return kUrgent;
        default:
            return 0;
    }
}

short ReadyBits(int32_t kind)
{
    switch (kind)
    {
        case SOCKET_WAIT_READABLE:
            return kReadReady;
        case SOCKET_WAIT_WRITABLE:
            return kWriteReady;
        case SOCKET_WAIT_URGENT:
            return kUrgent;
        default:
            return 0;
    }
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

    void PlatformMutexLock(PlatformMutex* mutex)
    {
        if (pthread_mutex_lock(&mutex->mutex) != 0)
            std::abort();
    }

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

    void PlatformCondSignal(PlatformCond* condition, int all)
    {
        const int result =
            all ? pthread_cond_broadcast(&condition->condition) : pthread_cond_signal(&condition->condition);
        if (result != 0)
            std::abort();
    }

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
        if (result != 0 && result != ETIMEDOUT && result != EINTR)
            std::abort();
    }

    // ---- Semaphores ---------------------------------------------------------------

    PlatformSemaphore* PlatformSemaphoreCreate(int32_t initialCount)
    {
        if (initialCount < 0)
            std::abort();
        auto* semaphore = static_cast<PlatformSemaphore*>(std::malloc(sizeof(PlatformSemaphore)));
        if (!semaphore)
        {
            PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, ENOMEM);
            return nullptr;
        }
        if (sem_init(&semaphore->semaphore, 0, static_cast<unsigned>(initialCount)) != 0)
        {
            PlatformSetLastErrno();
            std::free(semaphore);
            return nullptr;
        }
        return semaphore;
    }

    void PlatformSemaphorePost(PlatformSemaphore* semaphore)
    {
        if (sem_post(&semaphore->semaphore) != 0)
            std::abort();
    }

    void PlatformSemaphoreWait(PlatformSemaphore* semaphore)
    {
        CheckedSemaphoreWait(&semaphore->semaphore);
    }

    int PlatformSemaphoreTryWait(PlatformSemaphore* semaphore)
    {
        while (sem_trywait(&semaphore->semaphore) != 0)
        {
            if (errno == EAGAIN)
                return -1;
            if (errno != EINTR)
                std::abort();
        }
        return 0;
    }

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

    void PlatformRwLockWrite(PlatformRwLock* lock)
    {
        if (pthread_rwlock_wrlock(&lock->lock) != 0)
            std::abort();
    }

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
        return result == 0 ? 0 : 16;
    }

    int PlatformRwLockTryWrite(PlatformRwLock* lock)
    {
        const int result = pthread_rwlock_trywrlock(&lock->lock);
        if (result != 0 && result != EBUSY)
            std::abort();
        return result == 0 ? 0 : 16;
    }

    void PlatformRwLockDestroy(PlatformRwLock* lock)
    {
        if (!lock)
            return;
        if (pthread_rwlock_destroy(&lock->lock) != 0)
            std::abort();
        std::free(lock);
    }

    // ---- Event sets ---------------------------------------------------------------

    PlatformEventSet* PlatformEventSetCreate(int32_t count, int manual)
    {
        if (count < 0)
        {
            PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
            return nullptr;
        }
        auto* set = static_cast<PlatformEventSet*>(std::malloc(sizeof(PlatformEventSet)));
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

    int PlatformEventSetWait(PlatformEventSet* set, int32_t count, const int32_t* events, int waitAll,
                             int64_t timeoutMs)
    {
        for (int32_t i = 0; i < count; ++i)
            CheckEvent(set, events[i]);
        struct timespec deadline = {};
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
        if (pthread_cond_destroy(&set->condition) != 0 || pthread_mutex_destroy(&set->mutex) != 0)
            std::abort();
        std::free(set->events);
        std::free(set);
    }

    // ---- Threads ------------------------------------------------------------------

    PlatformThread* PlatformThreadCreate(PlatformThreadFunction function, void* argument)
    {
        if (!RunSetup(g_threadSetupDone, &SetUpThreadAttributes))
            return nullptr;
        auto* handle = static_cast<PlatformThread*>(std::malloc(sizeof(PlatformThread)));
        auto* record = static_cast<StartRecord*>(std::malloc(sizeof(StartRecord)));
        auto* handshake = static_cast<StartHandshake*>(std::malloc(sizeof(StartHandshake)));
        if (!handle || !record || !handshake)
        {
            std::free(handle);
            std::free(record);
            std::free(handshake);
            PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, ENOMEM);
            return nullptr;
        }
        record->function = function;
        record->argument = argument;
        record->creatorThreadId = CurrentThreadId();
        handshake->threadId = -1;
        handshake->record = record;
        if (sem_init(&handshake->started, 0, 0) != 0 || sem_init(&handshake->acknowledged, 0, 0) != 0)
            std::abort();

        const int result =
            pthread_create(&handle->thread, &g_joinableAttribute, &JoinableThreadMain, handshake);
        if (result != 0)
        {
            PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, result);
            sem_destroy(&handshake->started);
            sem_destroy(&handshake->acknowledged);
            std::free(handshake);
            std::free(record);
            std::free(handle);
            return nullptr;
        }
        CheckedSemaphoreWait(&handshake->started);
        handle->threadId = handshake->threadId;
        if (sem_post(&handshake->acknowledged) != 0)
            std::abort();
        return handle;
    }

    int PlatformThreadCreateDetached(PlatformThreadFunction function, void* argument)
    {
        if (!RunSetup(g_threadSetupDone, &SetUpThreadAttributes))
            return -1;
        auto* record = static_cast<StartRecord*>(std::malloc(sizeof(StartRecord)));
        if (!record)
        {
            PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, ENOMEM);
            return -1;
        }
        record->function = function;
        record->argument = argument;
        record->creatorThreadId = CurrentThreadId();
        pthread_t thread;
        const int result = pthread_create(&thread, &g_detachedAttribute, &DetachedThreadMain, record);
        if (result != 0)
        {
            PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, result);
            std::free(record);
            return -1;
        }
        return 0;
    }

    void PlatformThreadJoin(PlatformThread* thread, int32_t* exitCode)
    {
        void* result = nullptr;
        if (pthread_join(thread->thread, &result) != 0)
            std::abort();
        if (exitCode)
            *exitCode = static_cast<int32_t>(reinterpret_cast<intptr_t>(result));
        std::free(thread);
    }

    int64_t PlatformThreadId(PlatformThread* thread)
    {
        return thread ? thread->threadId : CurrentThreadId();
    }

    PlatformThreadKey* PlatformThreadKeyCreate(PlatformThreadKeyDestructor destructor)
    {
        auto* key = static_cast<PlatformThreadKey*>(std::malloc(sizeof(PlatformThreadKey)));
        if (!key)
        {
            PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, ENOMEM);
            return nullptr;
        }
        const int result = pthread_key_create(&key->key, destructor);
        if (result != 0)
        {
            PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, result);
            std::free(key);
            return nullptr;
        }
        return key;
    }

    void* PlatformThreadKeyGet(PlatformThreadKey* key)
    {
        return pthread_getspecific(key->key);
    }

    int PlatformThreadKeySet(PlatformThreadKey* key, void* value)
    {
        const int result = pthread_setspecific(key->key, value);
        if (result != 0)
        {
            PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, result);
            return -1;
        }
        return 0;
    }

    void PlatformThreadKeyDelete(PlatformThreadKey* key)
    {
        if (!key)
            return;
        if (pthread_key_delete(key->key) != 0)
            std::abort();
        std::free(key);
    }

    // ---- Socket wait set ------------------------------------------------------------

    SocketWaitSet* SocketWaitSetCreate(void)
    {
        auto* set = new (std::nothrow) SocketWaitSet();
        if (!set)
            PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, ENOMEM);
        return set;
    }

    void SocketWaitSetFree(SocketWaitSet* set)
    {
        delete set;
    }

    void SocketWaitSetClear(SocketWaitSet* set)
    {
        set->entries.clear();
        set->index.clear();
    }

    SocketWaitSet* SocketWaitSetCopy(const SocketWaitSet* set)
    {
        auto* copy = new (std::nothrow) SocketWaitSet(*set);
        if (!copy)
            PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, ENOMEM);
        return copy;
    }

    void SocketWaitSetAdd(SocketWaitSet* set, int32_t kind, int64_t socket)
    {
        if (socket == -1)
            std::abort();
        const int descriptor = static_cast<int>(socket);
        const short bits = RequestBits(kind);
        auto found = set->index.find(descriptor);
        if (found != set->index.end())
        {
            pollfd& entry = set->entries[found->second];
            entry.events = static_cast<short>(entry.events | bits);
            entry.revents = static_cast<short>(entry.revents | bits);
            return;
        }
        set->entries.push_back(pollfd{descriptor, bits, bits});
        set->index.emplace(descriptor, set->entries.size() - 1);
    }

    int SocketWaitSetRemove(SocketWaitSet* set, int32_t kind, int64_t socket)
    {
        auto found = set->index.find(static_cast<int>(socket));
        if (found == set->index.end())
            return 0;
        const size_t position = found->second;
        pollfd& entry = set->entries[position];
        const bool ready = (entry.revents & ReadyBits(kind)) != 0;
        const short bits = RequestBits(kind);
        entry.events = static_cast<short>(entry.events & ~bits);
        entry.revents = static_cast<short>(entry.revents & ~bits);
        if ((entry.events & kAnyRequest) == 0)
        {
            set->index.erase(found);
            const size_t last = set->entries.size() - 1;
            if (position != last)
            {
                set->entries[position] = set->entries[last];
                set->index[set->entries[position].fd] = position;
            }
            set->entries.pop_back();
        }
        return ready;
    }

    int SocketWaitSetIsReady(const SocketWaitSet* set, int32_t kind, int64_t socket)
    {
        auto found = set->index.find(static_cast<int>(socket));
        if (found == set->index.end())
            return 0;
        return (set->entries[found->second].revents & ReadyBits(kind)) != 0;
    }

    int SocketWaitSetWait(SocketWaitSet* set, int64_t timeoutMs, SocketWaitDeadline* deadline)
    {
        if (deadline && timeoutMs > 0)
        {
            if (deadline->started)
            {
                timeoutMs -=
                    static_cast<int64_t>(PlatformTickElapsedMs(static_cast<uint32_t>(deadline->startTickMs)));
                if (timeoutMs < 0)
                {
                    PlatformSetLayerError(PLATFORM_E_TIMED_OUT);
                    return 0;
                }
            }
            else
            {
                deadline->started = 1;
                deadline->startTickMs = PlatformTickMs();
            }
        }
        const int pollTimeout =
            timeoutMs < 0 ? -1 : (timeoutMs > INT32_MAX ? INT32_MAX : static_cast<int>(timeoutMs));
        int result;
        do
        {
            result = poll(set->entries.data(), set->entries.size(), pollTimeout);
        } while (result < 0 && errno == EINTR);
        if (result < 0)
        {
            PlatformSetLastErrno();
            return -1;
        }
        if (result == 0)
            PlatformSetLayerError(PLATFORM_E_TIMED_OUT);

        int count = 0;
        for (pollfd& entry : set->entries)
        {
            if (entry.revents & POLLNVAL)
            {
                PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, EBADF);
                return -1;
            }
            short normalised = entry.revents;
            if (entry.revents & kReadReady)
            {
                normalised = static_cast<short>(normalised | kReadRequest);
                ++count;
            }
            if (entry.revents & kWriteReady)
            {
                normalised = static_cast<short>(normalised | kWriteRequest);
                ++count;
            }
            if (entry.revents & POLLPRI)
                ++count;
            entry.revents = normalised;
            entry.events = normalised;
        }
        return count;
    }

    int64_t SocketNormalize(int64_t socket)
    {
        return socket < 0 ? -1 : socket;
    }

    // ---- Hardware addresses -----------------------------------------------------------

    int PlatformHardwareAddressesFrom(const struct ifaddrs* list, PlatformHardwareAddress* addresses,
                                      size_t* size)
    {
        if (!size)
        {
            PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
            return -1;
        }
        const size_t capacity = *size / sizeof(PlatformHardwareAddress);
        std::vector<std::pair<std::string, uint64_t>> seen;
        size_t counted = 0;
        bool full = false;
        for (const struct ifaddrs* entry = list; entry; entry = entry->ifa_next)
        {
            if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET)
                continue;
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            if (link->sll_hatype != ARPHRD_ETHER || link->sll_halen != 6)
                continue;
            uint64_t value = 0;
            for (int i = 5; i >= 0; --i)
                value = (value << 8) | link->sll_addr[i];
            std::pair<std::string, uint64_t> key{entry->ifa_name ? entry->ifa_name : "", value};
            bool duplicate = false;
            for (const auto& known : seen)
                duplicate = duplicate || known == key;
            if (duplicate)
                continue;
            seen.push_back(key);
            if (counted < capacity && addresses)
                addresses[counted] = PlatformHardwareAddress{value, 6, 1, 0};
            else
                full = true;
            ++counted;
        }
        *size = counted * sizeof(PlatformHardwareAddress);
        if (full)
        {
            PlatformSetLayerError(PLATFORM_E_BUFFER_TOO_SMALL);
            return -1;
        }
        return 0;
    }

    int PlatformHardwareAddresses(PlatformHardwareAddress* addresses, size_t* size)
    {
        if (!size)
        {
            PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
            return -1;
        }
        struct ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0)
        {
            PlatformSetLastErrno();
            return -1;
        }
        const int result = PlatformHardwareAddressesFrom(list, addresses, size);
        freeifaddrs(list);
        return result;
    }

}  // extern "C"
