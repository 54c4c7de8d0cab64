/*
 * Hashes a byte string in three stages: whole four-byte blocks, the one to three bytes left over,
 * then a final mix of the high bits into the low ones. Empty bytes with seed 0 give 0.
 */
#include "database/etl/operators/MurmurHash2.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

std::uint32_t MurmurHash2(std::string_view bytes, std::uint32_t seed)
{
    constexpr std::uint32_t m = 0x5bd1e995;
    constexpr int r = 24;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t length = bytes.size();
    std::uint32_t h = seed ^ static_cast<std::uint32_t>(length);
    while (length >= 4)
    {
        // Widening each byte before the shift keeps a top byte of 0x80 or more out of a signed
        // int's sign bit.
        std::uint32_t k = static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8) |
                          (static_cast<std::uint32_t>(data[2]) << 16) |
                          (static_cast<std::uint32_t>(data[3]) << 24);
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
        data += 4;
        length -= 4;
    }
    // Seven bytes make one block and leave three, so cases 3, 2 and 1 run in turn and the multiply
    // happens once.
    switch (length)
    {
        case 3:
            h ^= static_cast<std::uint32_t>(data[2]) << 16;
            [[fallthrough]];
        case 2:
            h ^= static_cast<std::uint32_t>(data[1]) << 8;
            [[fallthrough]];
        case 1:
            h ^= data[0];
            h *= m;
            break;
        default:
            break;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
