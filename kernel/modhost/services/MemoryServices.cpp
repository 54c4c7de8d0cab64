/*
 * Serves a module's requests for heap blocks, page ranges and code regions by passing the call's
 * words to the C allocator or the platform functions. Results go back through an out pointer,
 * which is checked before anything is acquired, so a call rejected for a null pointer leaves
 * nothing to release. The three kinds of memory don't mix: a block, a page range or a region goes
 * back through the release service of its own kind.
 */
#include <cstdlib>

#include "infrastructure/platform/Files.h"
#include "kernel/modhost/services/HostServiceTable.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

using namespace HostStatus;

std::uint32_t Allocate(const HostServiceArguments& a)
{
    if (a[1] == 0)
    {
        return kInvalidArgument;
    }
    // Stored even when it is null, so a failed call overwrites the caller's pointer; Reallocate
    // leaves it alone.
    void* memory = std::malloc(a[0]);
    *As<void**>(a[1]) = memory;
    return memory == nullptr ? kOutOfMemory : kSuccess;
}

std::uint32_t Free(const HostServiceArguments& a)
{
    // free ignores null, so no check is needed.
    std::free(As<void*>(a[0]));
    return kSuccess;
}

// Resizes the block in a[0]; with a null a[0], realloc acts as malloc.
std::uint32_t Reallocate(const HostServiceArguments& a)
{
    if (a[2] == 0)
    {
        return kInvalidArgument;
    }
    // On failure the old block stays valid and the out pointer untouched.
    void* memory = std::realloc(As<void*>(a[0]), a[1]);
    if (memory == nullptr)
    {
        return kOutOfMemory;
    }
    *As<void**>(a[2]) = memory;
    return kSuccess;
}

std::uint32_t ReservePages(const HostServiceArguments& a)
{
    if (a[2] == 0)
    {
        return kInvalidArgument;
    }
    void* pages = PlatformPagesReserve(a[0], static_cast<std::uint32_t>(a[1]));
    *As<void**>(a[2]) = pages;
    return pages == nullptr ? kOutOfMemory : kSuccess;
}

std::uint32_t ReleasePages(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    // A failed unmap is recorded as the last error; the release still succeeds.
    PlatformPagesRelease(As<void*>(a[0]));
    return kSuccess;
}

std::uint32_t CreateCodeRegion(const HostServiceArguments& a)
{
    if (a[3] == 0)
    {
        return kInvalidArgument;
    }
    // The region is an opaque handle here: CodeRegionStart, SealCodeRegion and ReleaseCodeRegion
    // take it back as a[0].
    auto* region = ModuleCodeRegionCreate(a[0], a[1], a[2]);
    *As<ModuleCodeRegion**>(a[3]) = region;
    return region == nullptr ? kOutOfMemory : kSuccess;
}

std::uint32_t CodeRegionStart(const HostServiceArguments& a)
{
    if (a[0] == 0 || a[1] == 0)
    {
        return kInvalidArgument;
    }
    *As<void**>(a[1]) = ModuleCodeRegionStart(As<ModuleCodeRegion*>(a[0]));
    return kSuccess;
}

std::uint32_t SealCodeRegion(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    return ModuleCodeRegionSeal(As<ModuleCodeRegion*>(a[0])) == 0 ? kSuccess : kFailure;
}

std::uint32_t ReleaseCodeRegion(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    ModuleCodeRegionRelease(As<ModuleCodeRegion*>(a[0]));
    return kSuccess;
}

// The count must cover the highest word a body reads: Reallocate reads a[2], so its entry says 3.
constexpr HostServiceEntry kServices[] = {
    {1, 3, &ReservePages},     {2, 1, &ReleasePages},    {13, 4, &CreateCodeRegion},
    {14, 2, &CodeRegionStart}, {15, 1, &SealCodeRegion}, {16, 1, &ReleaseCodeRegion},
    {100, 2, &Allocate},       {101, 1, &Free},          {102, 3, &Reallocate},
};

}  // namespace

std::span<const HostServiceEntry> MemoryServices()
{
    return kServices;
}

}  // namespace Brix::Kernel::ModuleHost
