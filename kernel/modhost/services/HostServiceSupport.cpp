/*
 * Shared helpers for the service families: a switch that turns the platform's last error into a
 * service status, and two converters between a module's UTF-16 and the locale's character set.
 * They keep no state of their own.
 */
#include <cstring>
#include <vector>

#include "infrastructure/platform/Charset.h"
#include "infrastructure/platform/LastError.h"
#include "kernel/modhost/services/HostServiceTable.h"

namespace Brix::Kernel::ModuleHost
{

std::uint32_t MappedLastError()
{
    // An error that isn't listed falls back to 5000: 8 gives 7009, but 5 gives 5000.
    switch (PlatformGetLastError())
    {
        case 0:
            return HostStatus::kSuccess;
        case 2:
            return HostStatus::kOutOfMemory;
        case 3:
            return HostStatus::kReadFailed;
        case 4:
            return HostStatus::kWriteFailed;
        case 8:
            return HostStatus::kBufferTooSmall;
        case 10:
            return HostStatus::kInvalidArgument;
        case 11:
            return 7016;
        case 12:
            return 7020;
        case 13:
            return 7018;
        case 14:
            return 7019;
        case 97:
            return 7025;
        case 99:
            return 7023;
        case 3001:
            return 12004;
        default:
            return HostStatus::kFailure;
    }
}

std::string LocaleName(NativeWord utf16)
{
    char buffer[4096];
    Utf16ToLocale(As<const char16_t*>(utf16), buffer, sizeof(buffer));
    return buffer;
}

std::size_t CopyToUtf16(const char* text, NativeWord buffer, std::size_t units)
{
    // A locale text never needs more UTF-16 units than it has bytes.
    std::vector<char16_t> whole(std::strlen(text) + 1);
    // The whole text is converted first because the second call may cut it, and the returned
    // length must not depend on `units`: "hello" with 3 units writes two and a terminator, yet
    // returns 5.
    LocaleToUtf16(text, whole.data(), whole.size());
    if (buffer != 0 && units > 0)
    {
        LocaleToUtf16(text, As<char16_t*>(buffer), units);
    }
    return std::char_traits<char16_t>::length(whole.data());
}

}  // namespace Brix::Kernel::ModuleHost
