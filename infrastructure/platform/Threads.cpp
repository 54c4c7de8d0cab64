/*
 * Wraps POSIX threads and thread-specific keys in heap-allocated handles. Both create calls first
 * have the shared attributes prepared, then pass a start record to the new thread, which frees it
 * before running the caller's function. A joinable start also uses a two-semaphore handshake, so
 * that the creator can return a handle already holding the thread's identifier. Calls that can
 * fail in normal use set the last error, while failures that would mean broken state abort the
 * process.
 */
#include "infrastructure/platform/Threads.h"

#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/ThreadsInternal.h"

#include <pthread.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

struct PlatformThread
{
    pthread_t thread;
    int64_t threadId;
};

struct PlatformThreadKey
{
    pthread_key_t key;
};

namespace
{
using Brix::Platform::CheckedSemaphoreWait;
using Brix::Platform::RunSetup;

// 0x200000 is 2 MiB, a lower bound only: a larger system default is kept.
constexpr size_t kMinimumStack = 0x200000;
pthread_attr_t g_joinableAttribute;
pthread_attr_t g_detachedAttribute;
std::atomic<bool> g_threadSetupDone{false};

// Raises the attribute's stack size to the minimum when it is below that, and aborts if the size
// can't be read or set.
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
        // Undoes the first initialisation, so a failed setup leaves neither attribute initialised.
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
    // This is the kernel's thread number, which unlike pthread_t is an ordinary integer and can be
    // compared or printed.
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
    // Both fields are copied out first because the record is freed before the call. The record is
    // thus released even if the function ends the thread without returning.
    const PlatformThreadFunction function = record->function;
    void* argument = record->argument;
    std::free(record);
    return function(argument);
}

// Shared by the creator and a joinable thread during start-up. Each side waits once for the other,
// and the new thread frees it, so the creator must not touch it after posting acknowledged.
struct StartHandshake
{
    int64_t threadId;
    sem_t started;
    sem_t acknowledged;
    StartRecord* record;
};

void* JoinableThreadMain(void* argument)
{
    auto* handshake = static_cast<StartHandshake*>(argument);
    // Stored before the post on started, which publishes it to the waiting creator.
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
    // The int result travels inside the pointer value; PlatformThreadJoin reverses the casts, so
    // -1 comes back as -1.
    return reinterpret_cast<void*>(static_cast<intptr_t>(result));
}

// Needs no handshake, as the creator gets neither a handle nor an identifier. The thread can't be
// joined, so nobody collects its result.
void* DetachedThreadMain(void* argument)
{
    return reinterpret_cast<void*>(
        static_cast<intptr_t>(RunStartRecord(static_cast<StartRecord*>(argument))));
}
}  // namespace

extern "C"
{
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
            // free accepts null, so whichever of the three allocations succeeded is released
            // without separate checks.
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
        // No thread exists after a failure, so everything is still owned here. After success the
        // new thread owns the record and the handshake, and only the handle remains with the
        // creator.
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
        // Blocks until the new thread has stored its identifier, which makes the read below well
        // ordered.
        CheckedSemaphoreWait(&handshake->started);
        handle->threadId = handshake->threadId;
        // This post lets the thread free the handshake once its function has returned; without it
        // the thread would wait forever and a join would never finish.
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
        // pthread_create returns its error code instead of setting errno, so the result itself is
        // recorded.
        if (result != 0)
        {
            PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, result);
            std::free(record);
            return -1;
        }
        return 0;
    }

    // Waits for the thread to end, optionally delivers its exit code and frees the handle. The
    // handle is invalid afterwards, so each one may be joined only once, and its identifier must
    // be read before that.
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
        // A null handle asks for the calling thread's own identifier.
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
        // The destructor runs at thread exit for each thread whose value under this key is not
        // null; a null destructor means no clean-up.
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
        // Gives null in a thread that has not set a value yet. The key itself must not be null,
        // unlike in PlatformThreadKeyDelete.
        return pthread_getspecific(key->key);
    }

    int PlatformThreadKeySet(PlatformThreadKey* key, void* value)
    {
        // Affects the calling thread only, and replacing an old value does not run the destructor
        // on it.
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
        // Deleting a key runs no destructors, so values still stored in threads must be released
        // by their users.
        if (pthread_key_delete(key->key) != 0)
            std::abort();
        std::free(key);
    }
}  // extern "C"
