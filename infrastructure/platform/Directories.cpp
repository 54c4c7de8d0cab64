/*
 * Creates and removes directories, lists their entries and expands file name patterns, reporting
 * failures through the thread's last error. Both listings follow the same course: a start call
 * allocates a handle, each next call yields one entry with optional file information, and an end
 * call frees the handle. A directory listing reads the live stream as it goes, while a pattern
 * search collects its matches up front and then walks that list. Names handed out belong to the
 * handle, so a caller must copy one that has to outlive the next call.
 */
#include "infrastructure/platform/Files.h"

#include "infrastructure/platform/FilesInternal.h"
#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/RecordErrno.h"

#include <dirent.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// State of one pattern search: position is the index of the next path to hand out, and name keeps
// the last component alive for the pointer given to the caller.
struct PlatformFileSearch
{
    std::vector<std::string> paths;
    size_t position = 0;
    std::string name;
};

// An open directory stream with the path it was opened by, which is needed because readdir yields
// bare names and the information lookup wants a full path.
struct PlatformDirectory
{
    DIR* stream;
    std::string path;
};

using namespace Brix::Platform;

namespace
{
// An id of -1 tells chown to leave that id alone, so the call is skipped only when both are -1.
int SetOwner(const char* path, int64_t owner, int64_t group)
{
    if (owner == -1 && group == -1)
        return 0;
    if (chown(path, static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0)
    {
        PlatformSetLastErrno();
        return -1;
    }
    return 0;
}

// Tries the full path first and goes up to the parent only on ENOENT. For "a/b/c" with only "a"
// present, the first mkdir fails, the recursion creates "a/b", then "a/b/c" is made. An existing
// path counts as success but leaves the already-exists error set, so the caller can tell the two
// apart.
int CreateDirectory(const std::string& path, mode_t mode, int64_t owner, int64_t group)
{
    if (mkdir(path.c_str(), mode) == 0)
        return SetOwner(path.c_str(), owner, group);
    // Keep errno now, since the calls below may overwrite it.
    const int error = errno;
    if (error == EEXIST)
    {
        PlatformSetLayerError(PLATFORM_E_ALREADY_EXISTS);
        return 0;
    }
    // A slash at index 0 is the root, which has no parent to create, so such a path falls through
    // to the error.
    const size_t slash = path.rfind('/');
    if (error == ENOENT && slash != std::string::npos && slash > 0)
    {
        if (CreateDirectory(path.substr(0, slash), mode, owner, group) != 0)
            return -1;
        // With a trailing slash, as in "a/b/", the recursion on "a/b" has already made the
        // directory and there is no last component left to create.
        if (slash + 1 < path.size())
        {
            if (mkdir(path.c_str(), mode) != 0)
            {
                if (errno == EEXIST)
                {
                    PlatformSetLayerError(PLATFORM_E_ALREADY_EXISTS);
                    return 0;
                }
                PlatformSetLastErrno();
                return -1;
            }
        }
        return SetOwner(path.c_str(), owner, group);
    }
    RecordErrno(error);
    return -1;
}
}  // namespace

extern "C"
{
    int PlatformDirectoryCreate(const char* path, uint32_t mode, int64_t owner, int64_t group)
    {
        // Reset the error first: after a return of 0 it tells a new directory (still 0) from one
        // that already existed.
        PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, 0);
        if (!path || !*path)
        {
            RecordErrno(path ? ENOENT : EFAULT);
            return -1;
        }
        return CreateDirectory(path, static_cast<mode_t>(mode), owner, group);
    }

    int PlatformDirectoryCreateAll(const char* path)
    {
        // Mode 0777 is narrowed by the process umask, and the two -1 values keep the default owner
        // and group.
        return PlatformDirectoryCreate(path, 0777, -1, -1);
    }

    int PlatformDirectoryRemove(const char* path)
    {
        if (rmdir(path) != 0)
        {
            PlatformSetLastErrno();
            return -1;
        }
        return 0;
    }

    PlatformDirectory* PlatformDirectoryOpen(const char* path, void*)
    {
        DIR* stream = opendir(path);
        if (!stream)
        {
            PlatformSetLastErrno();
            return nullptr;
        }
        auto* directory = new (std::nothrow) PlatformDirectory{stream, path};
        // Until the handle exists nothing else owns the stream, so it is closed here.
        if (!directory)
        {
            closedir(stream);
            RecordErrno(ENOMEM);
        }
        return directory;
    }

    // Returns 0 for an entry and -1 both at the end and on a read failure; the last error is set
    // only for the failure.
    int PlatformDirectoryNext(PlatformDirectory* directory, const char** name,
                              PlatformFileInformation* information)
    {
        for (;;)
        {
            // readdir returns null in both cases and changes errno only on failure, so errno must
            // be zero beforehand.
            errno = 0;
            const struct dirent* entry = readdir(directory->stream);
            if (!entry)
            {
                if (errno != 0)
                    PlatformSetLastErrno();
                return -1;
            }
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            if (name)
                *name = entry->d_name;
            if (information)
            {
                // The lookup result is not checked: an entry removed since it was read is still
                // returned by name.
                const std::string full = directory->path + "/" + entry->d_name;
                *information = {};
                InformationOfPath(full.c_str(), information, true);
            }
            return 0;
        }
    }

    int PlatformDirectoryClose(PlatformDirectory* directory)
    {
        if (!directory)
            return 0;
        // The handle is freed whether or not closedir succeeds, so it must not be used or closed
        // again.
        const int result = closedir(directory->stream);
        delete directory;
        if (result != 0)
        {
            PlatformSetLastErrno();
            return -1;
        }
        return 0;
    }

    PlatformFileSearch* PlatformFileSearchStart(const char* pattern, void*)
    {
        if (!pattern)
        {
            PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
            return nullptr;
        }
        auto* search = new (std::nothrow) PlatformFileSearch();
        if (!search)
        {
            RecordErrno(ENOMEM);
            return nullptr;
        }
        int result = 0;
        try
        {
            int descriptor = -1;
            // A descriptor path is not a pattern and becomes the single result without going
            // through glob.
            if (ParseDescriptorPath(pattern, &descriptor))
            {
                search->paths.push_back(kDescriptorPrefix + std::to_string(descriptor));
                return search;
            }
            glob_t matches{};
            result = glob(pattern, 0, nullptr, &matches);
            if (result == 0)
            {
                for (size_t i = 0; i < matches.gl_pathc; ++i)
                    search->paths.emplace_back(matches.gl_pathv[i]);
            }
            globfree(&matches);
        }
        catch (const std::bad_alloc&)
        {
            // Drop a partly copied list so that running out of memory ends in an error and not in
            // a shortened result.
            search->paths.clear();
            result = GLOB_NOSPACE;
        }
        if (search->paths.empty())
        {
            // A search without results gives no handle; apart from lack of memory, the cause is
            // reported as ENOENT.
            PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, result == GLOB_NOSPACE ? ENOMEM : ENOENT);
            delete search;
            return nullptr;
        }
        return search;
    }

    int PlatformFileSearchNext(PlatformFileSearch* search, const char** name,
                               PlatformFileInformation* information)
    {
        if (search->position >= search->paths.size())
            return -1;
        const std::string& path = search->paths[search->position++];
        // The name is the last component: "logs/a.txt" gives "a.txt", a path without a slash is
        // used whole, and "logs/" gives ".".
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            search->name = path;
        else if (slash + 1 == path.size())
            search->name = ".";
        else
            search->name = path.substr(slash + 1);
        if (name)
            *name = search->name.c_str();
        if (information)
        {
            *information = {};
            InformationOfPath(path.c_str(), information, false);
        }
        return 0;
    }

    int PlatformFileSearchEnd(PlatformFileSearch* search)
    {
        delete search;
        return 0;
    }
}  // extern "C"
