#pragma once

#include <cstdint>
#include <vector>

#include "database/duplicity/DiffCodecHelper.h"
#include "database/duplicity/Simple16.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
{

/// Compresses sorted sequence numbers into a CDiffCodecHelper and back. Its
/// scratch vectors keep their capacity between calls, so one codec serves
/// the decompression and recompression of a block.
class CDiffCodec
{
public:
    /// numbers ascending (repeats allowed); block emptied before.
    void Compress(const std::vector<std::int64_t>& numbers, CDiffCodecHelper& block);
    /// numbers empty before; receives exactly block.itemCount numbers.
    void Decompress(const CDiffCodecHelper& block, std::vector<std::int64_t>& numbers);

private:
    std::vector<std::uint32_t> m_storedDeltas;
    std::vector<std::uint32_t> m_unpackedDeltas;
    std::vector<std::uint32_t> m_positions;
    const Simple16UnpackTable& m_unpackTable = GetSimple16UnpackTable();
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
