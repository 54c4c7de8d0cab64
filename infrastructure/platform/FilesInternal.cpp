/*
 * Turns stat results into the layer's file information and keeps the most recently opened path for
 * trace output. InformationOfPath first lets ParseDescriptorPath claim descriptor paths, otherwise
 * uses lstat or stat, and passes the outcome to FillInformation. When a system call fails, its
 * errno goes to the last-error record before -1 is returned.
 */
#include "infrastructure/platform/FilesInternal.h"

#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/RecordErrno.h"
#include "infrastructure/platform/Time.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace Brix::Platform
{
namespace
{
std::mutex g_lastOpenedPathMutex;
std::string g_lastOpenedPath;
}  // namespace

// The path must not be null, since it is assigned to a std::string. The mutex lets threads record
// and read concurrently.
void RecordLastOpenedPath(const char* path)
{
    std::lock_guard<std::mutex> lock(g_lastOpenedPathMutex);
    g_lastOpenedPath = path;
}

std::string LastOpenedPath()
{
    std::lock_guard<std::mutex> lock(g_lastOpenedPathMutex);
    return g_lastOpenedPath;
}

bool ParseDescriptorPath(const char* path, int* descriptor)
{
    const size_t prefix = sizeof(kDescriptorPrefix) - 1;
    // Null, or "/dev/fd/" with no digit after it, gives false and leaves *descriptor untouched.
    if (!path || std::strncmp(path, kDescriptorPrefix, prefix) != 0 || path[prefix] < '0' ||
        path[prefix] > '9')
        return false;
    *descriptor = std::atoi(path + prefix);
    return true;
}

void FillInformation(const struct stat& status, bool symbolicLink, PlatformFileInformation* information)
{
    information->modificationTime = UnixToFileTime(status.st_mtim.tv_sec);
    information->size = static_cast<uint64_t>(status.st_size);
    uint32_t attributes = 0;
    if (S_ISDIR(status.st_mode))
        attributes |= PLATFORM_FILE_ATTRIBUTE_DIRECTORY;
    if (S_ISREG(status.st_mode))
        attributes |= PLATFORM_FILE_ATTRIBUTE_REGULAR;
    // One execute bit of the three is enough, so a directory of mode 0755 gets 0x08 | 0x400 =
    // 0x408.
    if (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))
        attributes |= PLATFORM_FILE_ATTRIBUTE_EXECUTABLE;
    if (symbolicLink)
        attributes |= PLATFORM_FILE_ATTRIBUTE_SYMLINK;
    information->attributes = attributes;
}

int InformationOfPath(const char* path, PlatformFileInformation* information, bool markLinks)
{
    int descriptor = -1;
    struct stat status = {};
    if (ParseDescriptorPath(path, &descriptor))
    {
        if (fstat(descriptor, &status) != 0)
        {
            PlatformSetLastErrno();
            return -1;
        }
        FillInformation(status, false, information);
        return 0;
    }
    bool link = false;
    if (markLinks)
    {
        if (lstat(path, &status) != 0)
        {
            PlatformSetLastErrno();
            return -1;
        }
        link = S_ISLNK(status.st_mode);
        // If the target cannot be reached, status keeps the lstat data and the call still
        // succeeds; the size is then that of the link itself.
        struct stat target = {};
        if (link && stat(path, &target) == 0)
            status = target;
    }
    else if (stat(path, &status) != 0)
    {
        PlatformSetLastErrno();
        return -1;
    }
    FillInformation(status, link, information);
    return 0;
}
}  // namespace Brix::Platform
