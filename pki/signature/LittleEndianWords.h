#pragma once

#include <cstddef>
#include <cstdint>

namespace Brix::Pki
{

/// Word i of a little-endian byte string (8 bytes from byte 8 i).
inline uint64_t LoadLittleEndianWord(const uint8_t* bytes, size_t i)
{
    uint64_t w = 0;
    for (int j = 0; j < 8; ++j)
        w |= static_cast<uint64_t>(bytes[8 * i + j]) << (8 * j);
    return w;
}

/// Whether the little-endian value of 8 `words` bytes is below a bound of as
/// many little-endian 64-bit words.
inline bool LittleEndianBelow(const uint8_t* bytes, const uint64_t* bound, int words)
{
    for (int i = words - 1; i >= 0; --i)
    {
        uint64_t w = LoadLittleEndianWord(bytes, static_cast<size_t>(i));
        if (w != bound[i])
            return w < bound[i];
    }
    return false;
}

}  // namespace Brix::Pki
