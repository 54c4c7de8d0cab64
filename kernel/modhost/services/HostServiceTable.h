#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "kernel/modhost/NativeModule.h"

namespace Brix::Kernel::ModuleHost
{

/// The word-sized arguments of one service call; the largest service takes
/// eleven. Words a service does not take are 0.
using HostServiceArguments = std::array<NativeWord, 11>;

/// One service body: the call's arguments in, the service's status out.
using HostServiceBody = std::uint32_t (*)(const HostServiceArguments&);

/// A service code, how many words its array form carries, and its body.
struct HostServiceEntry
{
    std::uint32_t code;
    std::uint8_t arguments;
    HostServiceBody body;
};

/// Status values of the services.
namespace HostStatus
{
inline constexpr std::uint32_t kSuccess = 0;
inline constexpr std::uint32_t kFailure = 5000;
inline constexpr std::uint32_t kNotServed = 7000;
inline constexpr std::uint32_t kOutOfMemory = 7002;
inline constexpr std::uint32_t kReadFailed = 7004;
inline constexpr std::uint32_t kWriteFailed = 7005;
inline constexpr std::uint32_t kSeekFailed = 7008;
inline constexpr std::uint32_t kBufferTooSmall = 7009;
inline constexpr std::uint32_t kInvalidArgument = 7010;
inline constexpr std::uint32_t kOperationFailed = 7013;
}  // namespace HostStatus

template <typename T>
T As(NativeWord word)
{
    return reinterpret_cast<T>(word);
}

/// The low 32 bits of a word as a signed number.
inline std::int32_t Int32(NativeWord word)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(word));
}

/// The whole word as a signed number (sockets, offsets, time-outs).
inline std::int64_t Int64(NativeWord word)
{
    return static_cast<std::int64_t>(word);
}

/// Stores `value` through `out` when `out` is not null.
template <typename T>
void StoreIfGiven(NativeWord out, T value)
{
    if (out != 0)
    {
        *As<T*>(out) = value;
    }
}

/// Stores `value` through an out pointer the service requires: 7010 when
/// it is null, else 0.
template <typename T>
std::uint32_t StoreRequired(NativeWord out, T value)
{
    if (out == 0)
    {
        return HostStatus::kInvalidArgument;
    }
    *As<T*>(out) = value;
    return HostStatus::kSuccess;
}

/// The calling thread's platform last error as a service status.
std::uint32_t MappedLastError();
/// 0 for a zero platform result, the mapped last error otherwise.
inline std::uint32_t MappedResult(int result)
{
    return result == 0 ? HostStatus::kSuccess : MappedLastError();
}

/// A UTF-16 name in the locale's character set, cut at 4,095 bytes.
std::string LocaleName(NativeWord utf16);

/// Writes a locale text into a module's UTF-16 buffer of `units` units, cut
/// to units - 1 and terminated (nothing for 0 units). Returns the text's
/// whole length in UTF-16 units, so a caller can tell whether it was cut.
std::size_t CopyToUtf16(const char* text, NativeWord buffer, std::size_t units);

/// Writes a line to the module manager's log (levels 0 trace to 5 critical).
void HostServicesLog(const std::string& text, int level);

/// The service families, each a table of its codes.
std::span<const HostServiceEntry> MemoryServices();
std::span<const HostServiceEntry> FileServices();
std::span<const HostServiceEntry> ProcessServices();
std::span<const HostServiceEntry> ThreadServices();
std::span<const HostServiceEntry> SynchronisationServices();
std::span<const HostServiceEntry> TlsServices();
std::span<const HostServiceEntry> SocketServices();
std::span<const HostServiceEntry> ProductServices();
std::span<const HostServiceEntry> TextServices();

}  // namespace Brix::Kernel::ModuleHost
