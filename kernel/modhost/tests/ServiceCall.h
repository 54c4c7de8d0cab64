#pragma once

#include <cstdint>
#include <type_traits>

#include "kernel/modhost/HostServices.h"

namespace Brix::Kernel::ModuleHost
{

/// A pointer or a number as one call word (negative numbers sign-extended,
/// as a module passes them).
template <typename T>
NativeWord ToWord(T value)
{
    if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
    {
        return reinterpret_cast<NativeWord>(value);
    }
    else
    {
        return static_cast<NativeWord>(static_cast<std::int64_t>(value));
    }
}

/// Calls a host service the way a module does for any number of
/// arguments: the code with its top bit set and a pointer to the words.
template <typename... Arguments>
std::uint32_t Service(std::uint32_t code, Arguments... arguments)
{
    const NativeWord words[] = {ToWord(arguments)..., 0};
    return HostServices(code | 0x80000000u, reinterpret_cast<NativeWord>(words), 0, 0, 0, 0, 0, 0);
}

}  // namespace Brix::Kernel::ModuleHost
