#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
{

/// MurmurHash2, 32-bit: blocks of 4 bytes read little-endian.
std::uint32_t MurmurHash2(const void* key, std::size_t length, std::uint32_t seed);

/// A Bloom filter sized for a capacity and a false-positive rate: m bits and
/// k positions per key, the first hash seeded with the key length and each
/// further one with the previous position.
class CBasicBloomFilter
{
public:
    CBasicBloomFilter(std::uint64_t capacity, double falsePositiveRate);

    void Insert(const void* key, std::size_t length);
    bool Contains(const void* key, std::size_t length) const;

    std::uint64_t BitCount() const { return m_bitCount; }
    std::uint64_t HashCount() const { return m_hashCount; }
    /// Insertions since the filter was made, repeats included.
    std::uint64_t ItemCount() const { return m_itemCount; }
    std::uint64_t Capacity() const { return m_capacity; }

private:
    std::vector<std::uint64_t> m_words;
    std::uint64_t m_bitCount;
    std::uint64_t m_hashCount;
    std::uint64_t m_itemCount = 0;
    std::uint64_t m_capacity;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
