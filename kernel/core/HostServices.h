#pragma once

#include <cstdint>
#include <string>

namespace Brix::Kernel::Common
{

/// Statuses of calls between the server and a native module.
inline constexpr std::uint32_t kNativeSuccess = 0;
inline constexpr std::uint32_t kNativeUnexpectedFailure = 5000;
inline constexpr std::uint32_t kNativeBufferTooSmall = 7009;
inline constexpr std::uint32_t kNativeMissingArgument = 7010;

/// Keeps the process-wide copy of the program data directory that host
/// service 2022 hands out. The kernel sets it once, before any native module
/// can call in.
void SetProgramDataDirectoryForModules(const std::string& directory);
std::string GetProgramDataDirectoryForModules();

/// Host service 2022: the program data directory as 16-bit units, one per
/// byte of its text, with a terminating zero. 0 when it fits; 7009 when
/// `capacity` is not larger than its length (the buffer then receives an
/// empty text unless `capacity` is 0); 7010 for a missing buffer of
/// non-zero capacity.
std::uint32_t HostServiceProgramDataDirectory(std::uint16_t* buffer, std::uint32_t capacity);

/// Host services 2043 and 2044: not available on this platform; always 5000.
std::uint32_t HostService2043(void* argument);
std::uint32_t HostService2044(void* argument);

}  // namespace Brix::Kernel::Common
