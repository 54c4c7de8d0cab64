/*
 * Reads environment variables under one shared mutex, copying the value before unlocking because a
 * later change may invalidate getenv's pointer.
 */
#include "kernel/Environment.h"

#include <cstdlib>

namespace Brix::Kernel::Common
{

std::mutex& EnvironmentMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::optional<std::string> GetEnvironmentVariable(const std::string& name)
{
    std::lock_guard lock(EnvironmentMutex());
    if (const char* value = std::getenv(name.c_str()))
    {
        return std::string(value);
    }
    return std::nullopt;
}

}  // namespace Brix::Kernel::Common
