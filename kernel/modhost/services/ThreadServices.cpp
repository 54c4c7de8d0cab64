/*
 * Lets modules start, join and identify threads and keep values per thread under keys. A start
 * service packs the module's function and argument into a heap record, and RunModuleThread unpacks
 * it on the new thread and calls the function. The record belongs to the new thread once creation
 * has succeeded; until then the starting service must free it. Joinable threads are handed out as
 * a pointer for JoinThread, detached ones leave the module no handle.
 */
#include <new>

#include "infrastructure/platform/Threads.h"
#include "kernel/modhost/services/HostServiceTable.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

using namespace HostStatus;

/// A module's thread function; modules are called with the Microsoft x64
/// calling convention.
using ModuleThreadFunction = std::uint32_t(__attribute__((ms_abi)) *)(void* argument);

// Carries two values through the single void pointer that a platform thread function receives.
struct ThreadStart
{
    ModuleThreadFunction function;
    void* argument;
};

int RunModuleThread(void* record)
{
    // The record is freed before the module's function runs, so a thread
    // that never returns leaks nothing.
    const auto start = *static_cast<ThreadStart*>(record);
    delete static_cast<ThreadStart*>(record);
    // The unsigned result keeps its bits as a signed exit code: 0xFFFFFFFF becomes -1.
    return static_cast<int>(start.function(start.argument));
}

std::uint32_t StartThread(const HostServiceArguments& a)
{
    if (a[2] == 0)
    {
        return kInvalidArgument;
    }
    *As<PlatformThread**>(a[2]) = nullptr;
    // The out handle is already null here, so both failures below leave null behind. The nothrow
    // form turns a failed allocation into a status instead of an exception.
    auto* start = new (std::nothrow) ThreadStart{As<ModuleThreadFunction>(a[0]), As<void*>(a[1])};
    if (start == nullptr)
    {
        return kFailure;
    }
    // After a successful return the new thread may already have freed the record, so start must
    // not be touched on that path.
    auto* thread = PlatformThreadCreate(&RunModuleThread, start);
    if (thread == nullptr)
    {
        delete start;
        return kFailure;
    }
    *As<PlatformThread**>(a[2]) = thread;
    return kSuccess;
}

std::uint32_t StartDetachedThread(const HostServiceArguments& a)
{
    auto* start = new (std::nothrow) ThreadStart{As<ModuleThreadFunction>(a[0]), As<void*>(a[1])};
    if (start == nullptr)
    {
        return kFailure;
    }
    // Success is 0 here, not a non-null pointer as in StartThread.
    if (PlatformThreadCreateDetached(&RunModuleThread, start) != 0)
    {
        delete start;
        return kFailure;
    }
    return kSuccess;
}

std::uint32_t JoinThread(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    // Starts at 0 so that a defined value is stored even if the join writes none.
    std::int32_t exitCode = 0;
    PlatformThreadJoin(As<PlatformThread*>(a[0]), &exitCode);
    StoreIfGiven(a[1], exitCode);
    return kSuccess;
}

std::uint32_t ThreadId(const HostServiceArguments& a)
{
    if (a[1] == 0)
    {
        return kInvalidArgument;
    }
    // An id of -1 means failure and is still written to the module's variable.
    const auto id = PlatformThreadId(As<PlatformThread*>(a[0]));
    *As<std::int32_t*>(a[1]) = static_cast<std::int32_t>(id);
    return id == -1 ? kFailure : kSuccess;
}

std::uint32_t CreateKey(const HostServiceArguments& a)
{
    return StoreRequired(a[0], a[0] == 0 ? nullptr : PlatformThreadKeyCreate(nullptr));
}

// A null value also answers kSuccess, so the status does not tell whether a value was set.
std::uint32_t GetKey(const HostServiceArguments& a)
{
    if (a[0] == 0 || a[1] == 0)
    {
        return kInvalidArgument;
    }
    *As<void**>(a[1]) = PlatformThreadKeyGet(As<PlatformThreadKey*>(a[0]));
    return kSuccess;
}

std::uint32_t SetKey(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    return PlatformThreadKeySet(As<PlatformThreadKey*>(a[0]), As<void*>(a[1])) == 0 ? kSuccess : kFailure;
}

std::uint32_t DeleteKey(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    PlatformThreadKeyDelete(As<PlatformThreadKey*>(a[0]));
    return kSuccess;
}

constexpr HostServiceEntry kServices[] = {
    {350, 3, &StartThread}, {351, 2, &StartDetachedThread}, {352, 2, &JoinThread},
    {353, 2, &ThreadId},    {2130, 1, &CreateKey},          {2131, 2, &GetKey},
    {2132, 2, &SetKey},     {2133, 1, &DeleteKey},
};

}  // namespace

std::span<const HostServiceEntry> ThreadServices()
{
    return kServices;
}

}  // namespace Brix::Kernel::ModuleHost
