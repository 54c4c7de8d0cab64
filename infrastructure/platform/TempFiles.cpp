/*
 * Creates uniquely named files in a given directory or the default temporary one. The create, name
 * and open calls share one helper and differ in what becomes of the descriptor: handed to the
 * caller, closed, or wrapped in a PlatformFile.
 */
#include "infrastructure/platform/Files.h"

#include "infrastructure/platform/FilesInternal.h"
#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/Strings.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace Brix::Platform;

namespace
{
int CreateTempFile(const char* prefix, char* path, size_t size, const char* directory)
{
    std::string pattern;
    if (directory)
    {
        pattern = directory;
        if (!pattern.empty() && pattern.back() != '/')
            pattern += '/';
    }
    else
    {
        char temp[4096];
        PlatformTempDirectory(temp, sizeof(temp));
        pattern = temp;
    }
    pattern += prefix ? prefix : "";
    pattern += ".XXXXXX";
    // The extra one is the terminator: "/var" and "log" make "/var/log.XXXXXX", 15 characters, so
    // size must be at least 16.
    if (!path || pattern.size() + 1 > size)
    {
        PlatformSetLayerError(PLATFORM_E_BUFFER_TOO_SMALL);
        return -1;
    }
    std::memcpy(path, pattern.c_str(), pattern.size() + 1);
    // mkostemp replaces the six X characters in the caller's buffer with the chosen name, so they
    // must come last. O_CLOEXEC keeps the descriptor from passing to programs started with exec.
    const int descriptor = mkostemp(path, O_CLOEXEC);
    if (descriptor < 0)
        PlatformSetLastErrno();
    return descriptor;
}
}  // namespace

extern "C"
{
    int PlatformTempDirectory(char* buffer, size_t size)
    {
        const char* directory = std::getenv("TMPDIR");
        SafeStrCopy(buffer, size, directory ? directory : "/tmp");
        PathAppendSlash(buffer, size);
        return 0;
    }

    int PlatformTempFileCreate(const char* prefix, char* path, size_t size, const char* directory)
    {
        return CreateTempFile(prefix, path, size, directory);
    }

    int PlatformTempFileName(const char* prefix, char* path, size_t size, const char* directory)
    {
        const int descriptor = CreateTempFile(prefix, path, size, directory);
        if (descriptor < 0)
            return -1;
        // Only the descriptor goes; the empty file stays on disk, keeping the name taken until the
        // caller removes it.
        close(descriptor);
        return 0;
    }

    PlatformFile* PlatformTempFileOpen(const char* prefix, char* path, size_t size, const char* directory)
    {
        const int descriptor = CreateTempFile(prefix, path, size, directory);
        if (descriptor < 0)
            return nullptr;
        return PlatformFileFromDescriptor(descriptor, "w+");
    }
}  // extern "C"
