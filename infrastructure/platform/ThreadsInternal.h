#pragma once
// Helpers shared by the platform layer's thread and lock files.

#include <semaphore.h>

#include <atomic>

namespace Brix::Platform
{
/// Runs `setup` once under a process-wide lock unless `done` is already set;
/// a set-up that fails is tried again by the next caller. True once done.
bool RunSetup(std::atomic<bool>& done, bool (*setup)());

/// Waits on the semaphore, again after a signal; any other failure ends the
/// process.
void CheckedSemaphoreWait(sem_t* semaphore);
}  // namespace Brix::Platform
