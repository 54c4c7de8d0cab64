#pragma once

#include <cstdint>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Set bits of a word by a parallel count (no processor instruction needed).
inline std::uint64_t PortablePopCount(std::uint64_t word)
{
    word = word - ((word >> 1) & 0x5555555555555555ULL);
    word = (word & 0x3333333333333333ULL) + ((word >> 2) & 0x3333333333333333ULL);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return (word * 0x0101010101010101ULL) >> 56;
}

/// Position of the lowest set bit of a non-zero word by binary search.
inline std::uint32_t PortableLowestSetBit(std::uint64_t word)
{
    std::uint32_t position = 0;
    for (std::uint32_t width = 32; width > 0; width /= 2)
    {
        const std::uint64_t mask = (1ULL << width) - 1;
        if ((word & mask) == 0)
        {
            word >>= width;
            position += width;
        }
    }
    return position;
}

inline std::uint64_t PopCount(std::uint64_t word, bool advanced)
{
    return advanced ? static_cast<std::uint64_t>(__builtin_popcountll(word)) : PortablePopCount(word);
}

inline std::uint32_t LowestSetBit(std::uint64_t word, bool advanced)
{
    return advanced ? static_cast<std::uint32_t>(__builtin_ctzll(word)) : PortableLowestSetBit(word);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
