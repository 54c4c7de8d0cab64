/*
 * Lays out one index record in the caller's block, in the form ReadIndexBlock takes apart.
 * WriteIndexRecord finishes its size checks before the first byte goes out, and the offset it
 * returns is where the next record can start. It writes no ending zero length.
 */
#include "database/tags/blockstore/IndexBlockWriter.h"

#include <fmt/format.h>

#include <stdexcept>

#include "database/tags/blockstore/LittleEndian.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{
constexpr std::size_t kLengthSize = 4;
constexpr std::size_t kWordSize = 8;
}  // namespace

// Takes the data part from datasize, while WriteIndexRecord counts 8 bytes for each of
// datanumbers; the two agree only when datasize is 8 x datanumbers. A 20-byte header with 2 words
// gives 4 + 20 + 16 = 40.
std::uint64_t IndexRecordSize(const Brix::Common::DataDefinition::Tags::BlockHeader& header)
{
    return kLengthSize + header.ByteSizeLong() + header.datasize();
}

std::size_t WriteIndexRecord(std::uint8_t* block, std::size_t size, std::size_t offset,
                             const Brix::Common::DataDefinition::Tags::BlockHeader& header,
                             const Fragment& fragment)
{
    if (!header.IsInitialized())
    {
        throw std::runtime_error("Block header is not initialized.");
    }
    const std::size_t headerSize = header.ByteSizeLong();
    const std::size_t expected = kWordSize * header.datanumbers();
    const std::size_t copied = kWordSize * fragment.numberOfWords();
    if (copied != expected)
    {
        throw std::runtime_error(fmt::format("block_size_for_data != sb.Size() {} != {}", expected, copied));
    }
    // offset is tested first, or size - offset would wrap. A 40-byte record at offset 60 of a
    // 100-byte block just fits.
    if (offset > size || size - offset < kLengthSize + headerSize + expected)
    {
        throw std::runtime_error(
            fmt::format("Index record of {} bytes for '{}' does not fit the block at {}.",
                        kLengthSize + headerSize + expected, header.object(), offset));
    }
    std::uint8_t* at = block + offset;
    WriteUint32Le(at, static_cast<std::uint32_t>(headerSize));
    if (!header.SerializeToArray(at + kLengthSize, static_cast<int>(headerSize)))
    {
        throw std::runtime_error("Block header cannot be serialized to array.");
    }
    at += kLengthSize + headerSize;
    for (std::size_t k = 0; k < fragment.numberOfWords(); ++k, at += kWordSize)
    {
        WriteUint64Le(at, fragment.getWord(k));
    }
    return offset + kLengthSize + headerSize + expected;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
