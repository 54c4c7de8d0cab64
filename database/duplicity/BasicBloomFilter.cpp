/*
 * Implements a Bloom filter over raw byte keys and the 32-bit hash behind it. The constructor
 * derives the bit count and the number of probes from capacity and error rate; Insert sets one bit
 * per probe and Contains tests the same bits. Both must walk an identical chain of seeds, or
 * inserted keys would be reported missing.
 */
#include "database/duplicity/BasicBloomFilter.h"

#include <cmath>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
{

namespace
{
constexpr double kLn2 = 0.6931471805599453;
}

std::uint32_t MurmurHash2(const void* key, std::size_t length, std::uint32_t seed)
{
    constexpr std::uint32_t m = 0x5bd1e995;
    constexpr int r = 24;
    const auto* data = static_cast<const unsigned char*>(key);
    std::uint32_t h = seed ^ static_cast<std::uint32_t>(length);
    while (length >= 4)
    {
        // Assembling the word from single bytes gives the same hash on any byte order and needs no
        // alignment of key.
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
    // The 1 to 3 bytes left fall through from the highest to the lowest, so the multiplication
    // runs once for the whole tail.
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

// Capacity must be above 0 and the rate strictly between 0 and 1, otherwise there is no usable bit
// count for the modulo. For 1000 keys at 0.01 this gives 9586 bits, 7 probes and 150 words. The
// probe count reads m_bitCount, which must stay declared before it.
CBasicBloomFilter::CBasicBloomFilter(std::uint64_t capacity, double falsePositiveRate)
    : m_bitCount(static_cast<std::uint64_t>(
          std::ceil(-(std::log(falsePositiveRate) * static_cast<double>(capacity)) / kLn2 / kLn2))),
      m_hashCount(static_cast<std::uint64_t>(
          std::ceil(static_cast<double>(m_bitCount) / static_cast<double>(capacity) * kLn2))),
      m_capacity(capacity)
{
    m_words.assign((m_bitCount + 63) / 64, 0);
}

void CBasicBloomFilter::Insert(const void* key, std::size_t length)
{
    std::uint32_t seed = static_cast<std::uint32_t>(length);
    for (std::uint64_t i = 0; i < m_hashCount; ++i)
    {
        const std::uint64_t position = MurmurHash2(key, length, seed) % m_bitCount;
        // Position 130 is bit 2 of word 2. The 64-bit one is needed because the shift reaches 63.
        m_words[position / 64] |= std::uint64_t{1} << (position % 64);
        seed = static_cast<std::uint32_t>(position);
    }
    ++m_itemCount;
}

bool CBasicBloomFilter::Contains(const void* key, std::size_t length) const
{
    std::uint32_t seed = static_cast<std::uint32_t>(length);
    for (std::uint64_t i = 0; i < m_hashCount; ++i)
    {
        const std::uint64_t position = MurmurHash2(key, length, seed) % m_bitCount;
        // One clear bit proves the key was not inserted; all bits set may also come from other
        // keys.
        if ((m_words[position / 64] & (std::uint64_t{1} << (position % 64))) == 0)
            return false;
        seed = static_cast<std::uint32_t>(position);
    }
    return true;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
