#pragma once

#include <cstdint>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The stored block formats keep their integers little-endian, whatever the
/// machine; these read and write them byte by byte at any alignment.
inline std::uint32_t ReadUint32Le(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

inline void WriteUint32Le(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

inline std::uint64_t ReadUint64Le(const std::uint8_t* at)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
    {
        value = value << 8 | at[i];
    }
    return value;
}

inline void WriteUint64Le(std::uint8_t* at, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
    {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
