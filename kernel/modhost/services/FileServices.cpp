/*
 * Implements the file services that modules call by number. Each function receives an array of
 * machine words, checks the pointers it needs, converts UTF-16 names to the locale charset, calls
 * the platform layer and answers with a status code. File and search handles travel to the module
 * as raw pointers: the module gets one from an open or a search start, passes it to later calls
 * and gives it back through the matching close. Results go through pointers in the arguments, and
 * the table at the end ties numbers to functions.
 */
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "infrastructure/platform/Charset.h"
#include "infrastructure/platform/Files.h"
#include "kernel/modhost/services/HostServiceTable.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

using namespace HostStatus;

// As a signed offset this is -1, which is never a valid absolute position, so no real offset is
// lost to it.
constexpr NativeWord kCurrentPosition = ~NativeWord{0};

/// A search handed to a module: the platform search and the UTF-16 copy of
/// the name it returned last, which stays valid until the next step.
struct ModuleFileSearch
{
    // Obtained in FindFirst and ended in FindClose, just before this wrapper is deleted.
    PlatformFileSearch* search = nullptr;
    std::u16string name;
};

/// A locale name for an optional UTF-16 argument (null stays null).
struct OptionalName
{
    // The initialiser of text reads given, so given has to stay declared first: members are
    // initialised in declaration order, not in the order written here.
    explicit OptionalName(NativeWord utf16) : given(utf16 != 0), text(given ? LocaleName(utf16) : "") {}
    // The pointer belongs to this object, so callers keep it in a named local until the platform
    // call has returned.
    const char* Get() const { return given ? text.c_str() : nullptr; }
    bool given;
    std::string text;
};

std::uint32_t OpenFile(const HostServiceArguments& a)
{
    if (a[0] == 0 || a[5] == 0)
    {
        return kInvalidArgument;
    }
    // The temporary holding the converted name lives until the end of this full expression, long
    // enough for the call. The same pattern recurs in the other services that take names.
    auto* file = PlatformFileOpenWait(LocaleName(a[0]).c_str(), nullptr, static_cast<std::uint32_t>(a[2]),
                                      static_cast<std::uint32_t>(a[3]), static_cast<std::uint32_t>(a[4]));
    *As<PlatformFile**>(a[5]) = file;
    // The handle slot has been written by now even on failure, so the module finds null there and
    // not an old value.
    return file == nullptr ? MappedLastError() : kSuccess;
}

/// Reads (4) or writes (5): seeks first unless the offset is all bits set.
template <bool Write>
std::uint32_t Transfer(const HostServiceArguments& a)
{
    auto* file = As<PlatformFile*>(a[0]);
    if (file == nullptr)
    {
        return kInvalidArgument;
    }
    // Origin 0 makes the offset absolute. With all bits set no seek happens and the transfer goes
    // on from where the file stands.
    if (a[3] != kCurrentPosition && PlatformFileSeek(file, Int64(a[3]), 0) < 0)
    {
        return kSeekFailed;
    }
    const auto count = Write ? PlatformFileWrite(file, As<const void*>(a[1]), a[2])
                             : PlatformFileRead(file, As<void*>(a[1]), a[2]);
    if (count < 0)
    {
        return Write ? kWriteFailed : kReadFailed;
    }
    // A short transfer is a success: if 100 bytes are asked for and the platform reports 30, the
    // module gets kSuccess and a count of 30, so it has to compare the count itself.
    StoreIfGiven(a[4], static_cast<std::uint64_t>(count));
    return kSuccess;
}

std::uint32_t Seek(const HostServiceArguments& a)
{
    auto* file = As<PlatformFile*>(a[0]);
    const auto origin = Int32(a[2]);
    // The origin is limited to 0, 1 and 2 before it reaches the platform; the offset may be
    // negative, since it is read as a signed 64-bit value.
    if (file == nullptr || origin < 0 || origin > 2)
    {
        return kInvalidArgument;
    }
    const auto position = PlatformFileSeek(file, Int64(a[1]), origin);
    if (position < 0)
    {
        return kSeekFailed;
    }
    // The new position is optional output, unlike the size in Size, where a missing pointer is
    // refused.
    StoreIfGiven(a[3], static_cast<std::uint64_t>(position));
    return kSuccess;
}

std::uint32_t Close(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    return PlatformFileClose(As<PlatformFile*>(a[0])) == 0 ? kSuccess : kFailure;
}

std::uint32_t Size(const HostServiceArguments& a)
{
    if (a[0] == 0 || a[1] == 0)
    {
        return kInvalidArgument;
    }
    const auto size = PlatformFileSize(As<PlatformFile*>(a[0]));
    if (size < 0)
    {
        return kReadFailed;
    }
    *As<std::uint64_t*>(a[1]) = static_cast<std::uint64_t>(size);
    return kSuccess;
}

std::uint32_t Delete(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    return MappedResult(PlatformFileDelete(LocaleName(a[0]).c_str(), nullptr));
}

std::uint32_t Rename(const HostServiceArguments& a)
{
    if (a[0] == 0 || a[2] == 0)
    {
        return kInvalidArgument;
    }
    // Both names are required, while the flags word a[4] is handed on as it is, cut to 32 bits.
    // Arguments 1 and 3 are not read.
    return MappedResult(PlatformFileRename(LocaleName(a[0]).c_str(), nullptr, LocaleName(a[2]).c_str(),
                                           nullptr, static_cast<std::uint32_t>(a[4])));
}

std::uint32_t Information(const HostServiceArguments& a)
{
    auto* file = As<PlatformFile*>(a[0]);
    if (file == nullptr)
    {
        return kInvalidArgument;
    }
    // Flushing comes first, and if it fails the call ends with that error before the information
    // is queried.
    if (PlatformFileFlush(file) != 0)
    {
        return MappedLastError();
    }
    return MappedResult(
        PlatformFileInfo(file, As<std::uint64_t*>(a[1]), As<std::uint64_t*>(a[2]), As<std::uint32_t*>(a[3])));
}

std::uint32_t Flush(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    return MappedResult(PlatformFileFlush(As<PlatformFile*>(a[0])));
}

std::uint32_t Resize(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    // The new size is passed on unchecked by this function, so zero is handed to the platform like
    // every other value.
    return MappedResult(PlatformFileResize(As<PlatformFile*>(a[0]), a[1]));
}

std::uint32_t TemporaryFile(const HostServiceArguments& a)
{
    // A zero buffer size is refused here, so the vector below has at least one byte. Prefix and
    // directory may be missing.
    if (a[1] == 0 || a[2] == 0 || a[4] == 0)
    {
        return kInvalidArgument;
    }
    const OptionalName prefix(a[0]);
    const OptionalName directory(a[3]);
    // The name is built in as many bytes as the caller's buffer has units.
    std::vector<char> path(a[2]);
    auto* file = PlatformTempFileOpen(prefix.Get(), path.data(), path.size(), directory.Get());
    *As<PlatformFile**>(a[4]) = file;
    if (file == nullptr)
    {
        return MappedLastError();
    }
    // Reached only with an open file, so on failure the module's name buffer is left as it was.
    CopyToUtf16(path.data(), a[1], a[2]);
    return kSuccess;
}

// Starts a search but returns no name; even the first match comes from FindNext. The result slot
// is cleared before anything can fail, so the module never sees an old handle after an error.
std::uint32_t FindFirst(const HostServiceArguments& a)
{
    if (a[0] == 0 || a[2] == 0)
    {
        return kInvalidArgument;
    }
    *As<ModuleFileSearch**>(a[2]) = nullptr;
    auto* search = new (std::nothrow) ModuleFileSearch();
    if (search == nullptr)
    {
        return kOutOfMemory;
    }
    search->search = PlatformFileSearchStart(LocaleName(a[0]).c_str(), nullptr);
    if (search->search == nullptr)
    {
        // Read before the delete, because freeing memory could change the last error.
        const auto status = MappedLastError();
        delete search;
        // Only lack of memory keeps its own code; other start errors are folded into kFailure.
        return status == kOutOfMemory ? kOutOfMemory : kFailure;
    }
    *As<ModuleFileSearch**>(a[2]) = search;
    return kSuccess;
}

std::uint32_t FindNext(const HostServiceArguments& a)
{
    auto* search = As<ModuleFileSearch*>(a[0]);
    if (search == nullptr)
    {
        return kInvalidArgument;
    }
    const char* name = nullptr;
    // A nonzero result becomes kFailure whatever its cause, and the previously returned name stays
    // intact.
    if (PlatformFileSearchNext(search->search, &name, As<PlatformFileInformation*>(a[2])) != 0)
    {
        return kFailure;
    }
    if (a[1] != 0)
    {
        // One unit for each byte plus the terminator: "abc.txt" has 7 bytes and gets 8 units.
        std::vector<char16_t> units(std::strlen(name) + 1);
        LocaleToUtf16(name, units.data(), units.size());
        // Copied into the search object because the module receives a bare pointer, which has to
        // outlive this call. Assigning may move the text, so the pointer from the step before must
        // no longer be used.
        search->name.assign(units.data());
        *As<const char16_t**>(a[1]) = search->name.c_str();
    }
    return kSuccess;
}

std::uint32_t FindClose(const HostServiceArguments& a)
{
    auto* search = As<ModuleFileSearch*>(a[0]);
    if (search == nullptr)
    {
        return kInvalidArgument;
    }
    // The platform search is reached through the wrapper and so has to end before the wrapper is
    // deleted. The handle and the last returned name are both invalid afterwards.
    PlatformFileSearchEnd(search->search);
    delete search;
    return kSuccess;
}

std::uint32_t CreateDirectory(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    return PlatformDirectoryCreateAll(LocaleName(a[0]).c_str()) == 0 ? kSuccess : kFailure;
}

std::uint32_t RemoveDirectory(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    return PlatformDirectoryRemove(LocaleName(a[0]).c_str()) == 0 ? kSuccess : kFailure;
}

/// A text that fills the buffer completely, or does not fit at all, is
/// reported as too small (a cut path is no path).
std::uint32_t FitStatus(std::size_t length, std::size_t units)
{
    // With a buffer of 10 units, length 8 gives 9 and succeeds, while length 9 gives 10 and is
    // reported as too small, although the text and its terminator would just fill it.
    return length + 1 >= units ? kBufferTooSmall : kSuccess;
}

std::uint32_t TemporaryDirectory(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    char directory[4096];
    PlatformTempDirectory(directory, sizeof(directory));
    // The unit count is not checked beforehand; a count of zero ends as kBufferTooSmall.
    return FitStatus(CopyToUtf16(directory, a[0], a[1]), a[1]);
}

// Gives the module a name only, with no file handle, where TemporaryFile returns both. A name that
// does not fit is reported through FitStatus.
std::uint32_t TemporaryFileName(const HostServiceArguments& a)
{
    if (a[1] == 0 || a[2] == 0)
    {
        return kInvalidArgument;
    }
    const OptionalName prefix(a[0]);
    const OptionalName directory(a[3]);
    char path[4096];
    if (PlatformTempFileName(prefix.Get(), path, sizeof(path), directory.Get()) != 0)
    {
        return kFailure;
    }
    return FitStatus(CopyToUtf16(path, a[1], a[2]), a[2]);
}

// Each row holds the service number, the argument count and the function. The count has to cover
// the highest index the function reads: Rename uses a[4] and so is listed with 5. Raise it when a
// function starts to read a further argument.
constexpr HostServiceEntry kServices[] = {
    {3, 6, &OpenFile},
    {4, 5, &Transfer<false>},
    {5, 5, &Transfer<true>},
    {6, 4, &Seek},
    {7, 1, &Close},
    {8, 2, &Size},
    {9, 2, &Delete},
    {10, 3, &FindFirst},
    {11, 3, &FindNext},
    {12, 1, &FindClose},
    {17, 5, &Rename},
    {18, 4, &Information},
    {19, 1, &Flush},
    {22, 2, &Resize},
    {23, 5, &TemporaryFile},
    {300, 1, &CreateDirectory},
    {301, 1, &RemoveDirectory},
    {2028, 2, &TemporaryDirectory},
    {2039, 4, &TemporaryFileName},
};

}  // namespace

std::span<const HostServiceEntry> FileServices()
{
    // The table has static storage, so the returned span stays valid for the whole run of the
    // program.
    return kServices;
}

}  // namespace Brix::Kernel::ModuleHost
