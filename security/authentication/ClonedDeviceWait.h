#pragma once
// How long the cloned-device fingerprint cache waits after the first
// fingerprint of an enrolling device before a differing one counts as a
// change, read from the environment variable
// BRIX_CLONED_DEVICE_FINGERPRINT_MAX_WAIT (minutes).
#include <chrono>
#include <optional>
#include <string>

namespace Brix::Authentication::Server
{

inline constexpr const char* kClonedDeviceWaitVariable = "BRIX_CLONED_DEVICE_FINGERPRINT_MAX_WAIT";
inline constexpr std::chrono::minutes kClonedDeviceWaitDefault{5};
inline constexpr std::chrono::minutes kClonedDeviceWaitMaximum{30};

/// The wait for the variable's text: its leading signed 32-bit number ("12min"
/// gives 12), clamped to 5..30 minutes; 5 when unset or when no number can be
/// read.
std::chrono::minutes ClonedDeviceWait(const std::optional<std::string>& text);

}  // namespace Brix::Authentication::Server
