/*
 * Keeps one process-wide program data directory behind a mutex and hands it to native modules as
 * 16-bit units through a status-returning call.
 */
#include "kernel/core/HostServices.h"

#include <mutex>

namespace Brix::Kernel::Common
{

namespace
{

std::mutex& DirectoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Use the reference only while holding DirectoryMutex.
std::string& Directory()
{
    static std::string directory;
    return directory;
}

}  // namespace

void SetProgramDataDirectoryForModules(const std::string& directory)
{
    std::lock_guard lock(DirectoryMutex());
    Directory() = directory;
}

std::string GetProgramDataDirectoryForModules()
{
    std::lock_guard lock(DirectoryMutex());
    return Directory();
}

std::uint32_t HostServiceProgramDataDirectory(std::uint16_t* buffer, std::uint32_t capacity)
{
    // A null buffer with capacity 0 passes this check and gets the too-small answer below.
    if (buffer == nullptr && capacity != 0)
    {
        return kNativeMissingArgument;
    }
    const std::string directory = GetProgramDataDirectoryForModules();
    // Capacity counts units including the terminator: a 5-byte directory fails with 5 and fits
    // with 6. On failure a non-empty buffer receives an empty string.
    if (capacity <= directory.size())
    {
        if (capacity != 0)
        {
            buffer[0] = 0;
        }
        return kNativeBufferTooSmall;
    }
    // Bytes are widened unsigned: 7-bit text unit for unit, other bytes as
    // their value (the module sees the bytes it would have read).
    for (std::size_t i = 0; i < directory.size(); ++i)
    {
        buffer[i] = static_cast<unsigned char>(directory[i]);
    }
    buffer[directory.size()] = 0;
    return kNativeSuccess;
}

std::uint32_t HostService2043(void*)
{
    return kNativeUnexpectedFailure;
}

std::uint32_t HostService2044(void*)
{
    return kNativeUnexpectedFailure;
}

}  // namespace Brix::Kernel::Common
