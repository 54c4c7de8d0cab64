/*
 * Exposes the platform layer's semaphores, mutexes, read-write locks, event sets and condition
 * variables to modules as numbered services. The table at the end pairs a service number with a
 * handler, which turns raw argument words into typed pointers and integers, calls the platform
 * function and answers a status code. Objects travel as plain pointers: a creation service writes
 * one through an out argument, later calls pass it back, and a destroy service ends its life.
 * Lock, unlock, post and destroy operations share the Apply template, and operations that must not
 * block share Try.
 */
#include "infrastructure/platform/Threads.h"
#include "kernel/modhost/services/HostServiceTable.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

using namespace HostStatus;

// Creation services answer 0 also when the object could not be made; the
// module tests the handle.

/// An operation on an object that reports nothing; 7010 for a null object.
template <typename T, void (*Operation)(T*)>
std::uint32_t Apply(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    // The word is taken as a pointer to T without a check here, so a table entry must name the
    // same type that the creating service handed out.
    Operation(As<T*>(a[0]));
    return kSuccess;
}

/// A try operation with 7010 for a null object and `busy` when it is not
/// available at once.
template <typename T, int (*Operation)(T*), std::uint32_t Busy>
std::uint32_t Try(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    // Zero from the platform means the object was acquired. Other results become Busy, the code
    // that the table entry fixed at compile time.
    return Operation(As<T*>(a[0])) == 0 ? kSuccess : Busy;
}

std::uint32_t CreateSemaphore(const HostServiceArguments& a)
{
    // The out word is tested before the create call, so no semaphore is made that could not be
    // handed out.
    return StoreRequired(a[1], a[1] == 0 ? nullptr : PlatformSemaphoreCreate(Int32(a[0])));
}

std::uint32_t WaitSemaphoreTimeout(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    // A timeout and other unsuccessful waits both end as kFailure; the module cannot tell them
    // apart.
    return PlatformSemaphoreWaitTimeout(As<PlatformSemaphore*>(a[0]), Int32(a[1])) == 0 ? kSuccess : kFailure;
}

std::uint32_t CreateMutex(const HostServiceArguments& a)
{
    return StoreRequired(a[0], a[0] == 0 ? nullptr : PlatformMutexCreate());
}

std::uint32_t CreateRwLock(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    // A failed creation shows twice here: null is stored as the handle and the status is kFailure.
    auto* lock = PlatformRwLockCreate();
    *As<PlatformRwLock**>(a[0]) = lock;
    return lock == nullptr ? kFailure : kSuccess;
}

// Backs both event set services. The status is kSuccess on every path, so a failed creation shows
// only as the null pointer stored through out.
std::uint32_t CreateEventSet(std::int32_t count, bool manual, NativeWord out)
{
    auto* set = PlatformEventSetCreate(count, manual ? 1 : 0);
    if (out == 0)
    {
        // Nobody can release a set that is not handed out.
        if (set != nullptr)
        {
            PlatformEventSetDestroy(set);
        }
        return kSuccess;
    }
    *As<PlatformEventSet**>(out) = set;
    return kSuccess;
}

std::uint32_t CreateAutoEventSet(const HostServiceArguments& a)
{
    return CreateEventSet(Int32(a[0]), false, a[1]);
}

std::uint32_t CreateEventSetWithMode(const HostServiceArguments& a)
{
    // Any non-zero mode word counts as manual; the two-argument service 2120 fixes the mode to
    // false instead.
    return CreateEventSet(Int32(a[0]), a[1] != 0, a[2]);
}

std::uint32_t SetEvent(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    PlatformEventSetSignal(As<PlatformEventSet*>(a[0]), Int32(a[1]));
    return kSuccess;
}

std::uint32_t ClearEvent(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    PlatformEventSetClear(As<PlatformEventSet*>(a[0]), Int32(a[1]));
    return kSuccess;
}

std::uint32_t WaitEvents(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    // What the wait returned reaches the module only through the sixth argument. The status is
    // kSuccess whatever the outcome, so a module that has to tell outcomes apart must pass that
    // pointer.
    const auto result = PlatformEventSetWait(As<PlatformEventSet*>(a[0]), Int32(a[1]),
                                             As<const std::int32_t*>(a[2]), a[3] != 0 ? 1 : 0, Int32(a[4]));
    StoreIfGiven(a[5], static_cast<std::int32_t>(result));
    return kSuccess;
}

std::uint32_t CreateCondition(const HostServiceArguments& a)
{
    return StoreRequired(a[0], a[0] == 0 ? nullptr : PlatformCondCreate());
}

std::uint32_t SignalCondition(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    PlatformCondSignal(As<PlatformCond*>(a[0]), a[1] != 0 ? 1 : 0);
    return kSuccess;
}

std::uint32_t WaitCondition(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    // Nothing from the wait is passed on: kSuccess says that it returned, not why.
    PlatformCondWait(As<PlatformCond*>(a[0]), As<PlatformMutex*>(a[1]), Int32(a[2]));
    return kSuccess;
}

// Wraps the platform call in a function of exactly the type that Try takes as its template
// argument, int from a PlatformMutex pointer.
int TryLockMutex(PlatformMutex* mutex)
{
    return PlatformMutexTryLock(mutex);
}

// A busy mutex answers kOperationFailed, while a busy semaphore or read-write lock answers
// kFailure. The entries are not in ascending order: 2067 stands between 2121 and 2122.
constexpr HostServiceEntry kServices[] = {
    {2085, 1, &Try<PlatformRwLock, &PlatformRwLockTryRead, kFailure>},
    {2086, 1, &Try<PlatformRwLock, &PlatformRwLockTryWrite, kFailure>},
    {2100, 2, &CreateSemaphore},
    {2101, 1, &Apply<PlatformSemaphore, &PlatformSemaphoreWait>},
    {2102, 1, &Try<PlatformSemaphore, &PlatformSemaphoreTryWait, kFailure>},
    {2103, 1, &Apply<PlatformSemaphore, &PlatformSemaphorePost>},
    {2104, 1, &Apply<PlatformSemaphore, &PlatformSemaphoreDestroy>},
    {2105, 2, &WaitSemaphoreTimeout},
    {2110, 1, &CreateMutex},
    {2111, 1, &Apply<PlatformMutex, &PlatformMutexLock>},
    {2112, 1, &Apply<PlatformMutex, &PlatformMutexUnlock>},
    {2113, 1, &Apply<PlatformMutex, &PlatformMutexDestroy>},
    {2114, 1, &Try<PlatformMutex, &TryLockMutex, kOperationFailed>},
    {2115, 1, &CreateRwLock},
    {2116, 1, &Apply<PlatformRwLock, &PlatformRwLockDestroy>},
    {2117, 1, &Apply<PlatformRwLock, &PlatformRwLockRead>},
    {2118, 1, &Apply<PlatformRwLock, &PlatformRwLockWrite>},
    {2119, 1, &Apply<PlatformRwLock, &PlatformRwLockUnlock>},
    {2120, 2, &CreateAutoEventSet},
    {2121, 2, &SetEvent},
    {2067, 2, &ClearEvent},
    {2122, 6, &WaitEvents},
    {2123, 1, &Apply<PlatformEventSet, &PlatformEventSetDestroy>},
    {2124, 3, &CreateEventSetWithMode},
    {2125, 1, &CreateCondition},
    {2126, 1, &Apply<PlatformCond, &PlatformCondDestroy>},
    {2127, 2, &SignalCondition},
    {2128, 3, &WaitCondition},
};

}  // namespace

// The span points at a constant array with static storage, so it stays valid as long as the
// program runs.
std::span<const HostServiceEntry> SynchronisationServices()
{
    return kServices;
}

}  // namespace Brix::Kernel::ModuleHost
