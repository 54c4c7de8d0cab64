#include "security/authentication/ClonedDeviceWait.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace Brix::Authentication::Server
{

std::chrono::minutes ClonedDeviceWait(const std::optional<std::string>& text)
{
    if (!text)
        return kClonedDeviceWaitDefault;
    const char* begin = text->c_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return kClonedDeviceWaitDefault;
    return std::chrono::minutes(
        std::clamp<long long>(value, kClonedDeviceWaitDefault.count(), kClonedDeviceWaitMaximum.count()));
}

}  // namespace Brix::Authentication::Server
