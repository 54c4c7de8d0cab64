/*
 * Walks a stored index block from offset 0 and turns each record into a header and a fragment,
 * handing both to the callback before it looks at the next record. Each size taken from the block
 * is compared with the bytes left before it is used, so position + 4 <= size holds at the top of
 * the loop. The layout is the one WriteIndexRecord produces.
 */
#include "database/tags/blockstore/IndexBlockReader.h"

#include <stdexcept>

#include <fmt/format.h>

#include "database/tags/blockstore/LittleEndian.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

constexpr std::size_t kLengthSize = 4;
constexpr std::size_t kWordSize = 8;

}  // namespace

void ReadIndexBlock(std::int32_t blockId, const std::uint8_t* buffer, std::size_t size,
                    const std::function<void(IndexBlockRecord&&)>& onRecord)
{
    if (size < kLengthSize)
    {
        return;
    }
    std::size_t position = 0;
    for (std::size_t record = 1;; ++record)
    {
        const std::size_t headerSize = ReadUint32Le(buffer + position);
        if (headerSize == 0)
        {
            return;
        }
        const std::size_t headerStart = position + kLengthSize;
        // Cannot wrap: the size check before the loop and the one at its foot leave at least 4
        // bytes from position on.
        const std::size_t room = size - headerStart;
        if (headerSize > room)
        {
            throw std::runtime_error(fmt::format(
                "Index block blockid={} is damaged: record {} at offset {} with header-size={} runs past "
                "the block size={}.",
                blockId, record, position, headerSize, size));
        }
        IndexBlockRecord result;
        if (!result.header.ParseFromArray(buffer + headerStart, static_cast<int>(headerSize)))
        {
            throw std::runtime_error(fmt::format(
                "Index block blockid={} is damaged: the header of record {} at offset {} does not parse.",
                blockId, record, position));
        }
        // Both the words read and the bytes skipped must lie inside the block.
        const std::size_t dataStart = headerStart + headerSize;
        const std::size_t dataRoom = size - dataStart;
        const std::uint64_t words = result.header.datanumbers();
        const std::uint64_t dataSize = result.header.datasize();
        // The word count is checked by division because words * 8 could overflow 64 bits. With 20
        // bytes left, at most 20 / 8 = 2 words pass.
        if (words > dataRoom / kWordSize || dataSize > dataRoom)
        {
            throw std::runtime_error(
                fmt::format("Index block blockid={} is damaged: record {} at offset {} with dataSize={}, "
                            "dataNumbers={} runs past the block size={}.",
                            blockId, record, position, dataSize, words, size));
        }
        result.fragment = std::make_shared<Fragment>();
        for (std::uint64_t k = 0; k < words; ++k)
        {
            result.fragment->addWord(ReadUint64Le(buffer + dataStart + k * kWordSize));
        }
        onRecord(std::move(result));
        // A record is followed by another only when more than a length's worth
        // of the block is left.
        const std::size_t consumed = dataStart + static_cast<std::size_t>(dataSize);
        // With size 100, consumed 96 gives 100 > 99 and ends the block, while 95 leaves 5 bytes
        // and goes on. size is at least 4 here, so size - 1 does not wrap.
        if (consumed + kLengthSize > size - 1)
        {
            return;
        }
        position = consumed;
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
