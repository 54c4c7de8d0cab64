/*
 * Serialises one-time set-ups behind a single mutex, and repeats semaphore waits that a signal
 * handler cut short.
 */
#include "infrastructure/platform/ThreadsInternal.h"

#include <pthread.h>

#include <cerrno>
#include <cstdlib>

namespace Brix::Platform
{
namespace
{
pthread_mutex_t g_setupMutex = PTHREAD_MUTEX_INITIALIZER;
}  // namespace

bool RunSetup(std::atomic<bool>& done, bool (*setup)())
{
    if (done.load(std::memory_order_acquire))
        return true;
    if (pthread_mutex_lock(&g_setupMutex) != 0)
        std::abort();
    // Checked again under the lock, since another caller may have finished the set-up while this
    // one waited for it.
    if (!done.load(std::memory_order_relaxed) && setup())
        done.store(true, std::memory_order_release);
    pthread_mutex_unlock(&g_setupMutex);
    return done.load(std::memory_order_acquire);
}

void CheckedSemaphoreWait(sem_t* semaphore)
{
    while (sem_wait(semaphore) != 0)
    {
        if (errno != EINTR)
            std::abort();
    }
}
}  // namespace Brix::Platform
