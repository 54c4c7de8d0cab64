/*
 * Provides anonymous page blocks and code regions that are filled while writable and then sealed.
 * A region is created read-write, the caller writes its contents through the start pointer, and
 * sealing replaces the code part with an executable mapping of an unnamed file and makes the
 * read-only part unwritable. Those files live in a directory chosen once per process by probing
 * whether files there can be mapped executable. Failures are reported through the last-error
 * record, except a failed region unmap, which aborts.
 */
#include "infrastructure/platform/Files.h"

#include "infrastructure/platform/FilesInternal.h"
#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/RecordErrno.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

PlatformTraceHookFunction PlatformTraceHook = nullptr;

using namespace Brix::Platform;

namespace
{
// Integer division drops the remainder: 5000 with a multiple of 4096 gives 8192, while 4096 stays
// 4096. The multiple must not be zero.
size_t RoundUp(size_t value, size_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// Creates an unnamed file in the directory with the given name pattern.
int CreateUnnamedFile(const char* directory, const char* name)
{
    std::string pattern = std::string(directory) + "/" + name;
    // mkostemp overwrites the X characters with the name it picks, so it needs a writable,
    // terminated copy.
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    const int descriptor = mkostemp(path.data(), O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    // With the name removed at once, the file disappears by itself when its last descriptor and
    // mapping are gone, even if the process crashes.
    unlink(path.data());
    return descriptor;
}

// The two variables below are written only inside the call_once in ModuleMapDirectory, so reading
// them after it needs no lock.
std::once_flag g_mapDirectoryOnce;
std::string g_mapDirectory;
bool g_mapDirectoryFound = false;

void ChooseMapDirectory()
{
    // Either getenv result may be null; the probe rejects null and empty names. The first
    // directory that passes wins.
    const char* candidates[] = {std::getenv("MODMAPDIR"), "/tmp", std::getenv("HOME")};
    for (const char* candidate : candidates)
    {
        if (ModuleMapProbe(candidate))
        {
            g_mapDirectory = candidate;
            g_mapDirectoryFound = true;
            return;
        }
    }
}
}  // namespace

extern "C"
{
    size_t PlatformPageSize(void)
    {
        static const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        return pageSize;
    }

    void* PlatformPagesReserve(size_t size, uint32_t flags)
    {
        // The extra 32 bytes hold the mapping length for PlatformPagesRelease. With 4096-byte
        // pages, a size of 4064 fits in one page and 4065 takes two. The returned address is
        // therefore 32 bytes past a page boundary.
        const size_t length = RoundUp(size + 32, PlatformPageSize());
        const int protection = PROT_READ | PROT_WRITE | ((flags & 1) ? PROT_EXEC : 0);
        void* start = mmap(nullptr, length, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (start == MAP_FAILED)
        {
            PlatformSetLastErrno();
            return nullptr;
        }
        *static_cast<uint64_t*>(start) = length;
        return static_cast<char*>(start) + 32;
    }

    void PlatformPagesRelease(void* address)
    {
        if (!address)
            return;
        // The address must be exactly what PlatformPagesReserve returned, because the length is
        // read from the start of its header.
        char* start = static_cast<char*>(address) - 32;
        const uint64_t length = *reinterpret_cast<uint64_t*>(start);
        if (munmap(start, length) != 0)
            PlatformSetLastErrno();
    }

    ModuleCodeRegion* ModuleCodeRegionCreate(size_t codeSize, size_t readOnlySize, size_t writableSize)
    {
        const size_t page = PlatformPageSize();
        const size_t total = codeSize + readOnlySize + writableSize;
        // Protection changes work on whole pages, so each part must fill whole pages to keep its
        // neighbours' access unaffected.
        if (codeSize % page || readOnlySize % page || writableSize % page || total == 0)
        {
            RecordErrno(EINVAL);
            return nullptr;
        }
        auto* region = static_cast<ModuleCodeRegion*>(std::malloc(sizeof(ModuleCodeRegion)));
        if (!region)
        {
            RecordErrno(ENOMEM);
            return nullptr;
        }
        void* start = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (start == MAP_FAILED)
        {
            // Recorded before free, which might change errno.
            PlatformSetLastErrno();
            std::free(region);
            return nullptr;
        }
        region->codeSize = codeSize;
        region->readOnlySize = readOnlySize;
        region->totalSize = total;
        region->start = start;
        // Copying the hook into a local makes the null test and the call use the same pointer.
        if (PlatformTraceHookFunction hook = PlatformTraceHook)
            hook(2, "%s(0x%zx, 0x%zx, 0x%zx) = %p", LastOpenedPath().c_str(), codeSize, readOnlySize,
                 writableSize, start);
        return region;
    }

    void* ModuleCodeRegionStart(ModuleCodeRegion* region)
    {
        return region->start;
    }

    int ModuleCodeRegionSeal(ModuleCodeRegion* region)
    {
        if (region->codeSize != 0)
        {
            // The code goes through a file so that its pages are never writable and executable at
            // the same time.
            const int descriptor = ModuleMapFileCreate();
            if (descriptor < 0)
                return -1;
            const char* code = static_cast<const char*>(region->start);
            size_t written = 0;
            while (written < region->codeSize)
            {
                const ssize_t count = write(descriptor, code + written, region->codeSize - written);
                if (count < 0 && errno == EINTR)
                    continue;
                // A count of zero also ends the loop, which would otherwise spin without progress.
                if (count <= 0)
                {
                    PlatformSetLastErrno();
                    close(descriptor);
                    return -1;
                }
                written += static_cast<size_t>(count);
            }
            // MAP_FIXED replaces the anonymous pages at the same address, so pointers into the
            // code stay valid.
            void* mapped = mmap(region->start, region->codeSize, PROT_READ | PROT_EXEC,
                                MAP_PRIVATE | MAP_FIXED, descriptor, 0);
            // Saved because close may change errno; the mapping itself survives the close.
            const int error = errno;
            close(descriptor);
            if (mapped == MAP_FAILED || mapped != region->start)
            {
                RecordErrno(mapped == MAP_FAILED ? error : EFAULT);
                return -1;
            }
        }
        // The read-only part starts right after the code. The writable part behind it keeps its
        // read-write access.
        if (region->readOnlySize != 0 && mprotect(static_cast<char*>(region->start) + region->codeSize,
                                                  region->readOnlySize, PROT_READ) != 0)
        {
            PlatformSetLastErrno();
            return -1;
        }
        return 0;
    }

    void ModuleCodeRegionRelease(ModuleCodeRegion* region)
    {
        if (!region)
            return;
        // One call covers all three parts, since sealing keeps them in the same address range.
        if (munmap(region->start, region->totalSize) != 0)
            std::abort();
        std::free(region);
    }

    int ModuleMapProbe(const char* directory)
    {
        if (!directory || !*directory)
            return 0;
        const int descriptor = CreateUnnamedFile(directory, "modmaptest.XXXXXX");
        if (descriptor < 0)
            return 0;
        const size_t page = PlatformPageSize();
        bool passed = false;
        // A new file is empty, so it is grown to one page to give the mapping something to cover.
        if (ftruncate(descriptor, static_cast<off_t>(page)) == 0)
        {
            // An executable mapping is refused on file systems mounted noexec, which is what rules
            // a directory out.
            void* mapped = mmap(nullptr, page, PROT_READ | PROT_EXEC, MAP_PRIVATE, descriptor, 0);
            if (mapped != MAP_FAILED)
            {
                passed = true;
                munmap(mapped, page);
            }
        }
        close(descriptor);
        return passed;
    }

    const char* ModuleMapDirectory(void)
    {
        // The choice, or the failure to find one, is final: later changes to the environment have
        // no effect.
        std::call_once(g_mapDirectoryOnce, &ChooseMapDirectory);
        if (!g_mapDirectoryFound)
        {
            PlatformSetLayerError(PLATFORM_E_NO_MODULE_MAP_DIRECTORY);
            return nullptr;
        }
        return g_mapDirectory.c_str();
    }

    int ModuleMapFileCreate(void)
    {
        const char* directory = ModuleMapDirectory();
        if (!directory)
            return -1;
        const int descriptor = CreateUnnamedFile(directory, "modmap.XXXXXX");
        // The caller owns the descriptor. When no directory was found, ModuleMapDirectory has
        // already recorded the error.
        if (descriptor < 0)
            PlatformSetLastErrno();
        return descriptor;
    }
}  // extern "C"
