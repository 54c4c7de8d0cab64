/*
 * Turns the text of the wait variable into a bounded number of minutes.
 */
#include "security/authentication/ClonedDeviceWait.h"

#include <algorithm>

#include "security/authentication/EnvironmentValues.h"

namespace Brix::Authentication::Server
{

std::chrono::minutes ClonedDeviceWait(const std::optional<std::string>& text)
{
    // The default is both the fallback and the lower bound: "2" gives 5, "45" gives 30.
    const auto minutes =
        ReadEnvironmentValue(text, static_cast<std::int32_t>(kClonedDeviceWaitDefault.count()));
    return std::chrono::minutes(std::clamp<std::int64_t>(minutes, kClonedDeviceWaitDefault.count(),
                                                         kClonedDeviceWaitMaximum.count()));
}

}  // namespace Brix::Authentication::Server
