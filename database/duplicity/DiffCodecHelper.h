#pragma once

#include <cstdint>
#include <vector>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
{

/// One source's known sequence numbers, compressed by CDiffCodec: deltas of
/// at most 15 bit-packed at bitWidth, larger jumps kept whole in
/// exceptionValues with their positions as a Simple-16 gap list. Lives only
/// in memory.
struct CDiffCodecHelper
{
    std::vector<std::uint32_t> gapWords;
    std::vector<std::int64_t> exceptionValues;
    std::vector<std::uint32_t> packedDeltas;
    std::uint8_t bitWidth = 0;
    std::uint32_t itemCount = 0;

    /// The bytes the block's elements take (capacity not counted); the unit
    /// of the block cache's limits and of the eviction ratio.
    std::uint64_t ByteSize() const
    {
        return 4 * gapWords.size() + 8 * exceptionValues.size() + 4 * packedDeltas.size();
    }

    /// Empties the block; the vectors keep their capacity.
    void Clear()
    {
        gapWords.clear();
        exceptionValues.clear();
        packedDeltas.clear();
        bitWidth = 0;
        itemCount = 0;
    }
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
