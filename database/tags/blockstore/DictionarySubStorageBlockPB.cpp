/*
 * Writes and reads length-prefixed protobuf records in one memory area. Insert appends at the
 * cursor and shifts the record's bytes from the free to the used size, so the two keep adding up
 * to the capacity. GetBulkValues ignores the cursor and walks from the base, hopping from length
 * to length and checking each length before it parses the bytes behind it.
 */
#include "database/tags/blockstore/DictionarySubStorageBlockPB.h"

#include <stdexcept>

#include <fmt/format.h>

#include "database/tags/blockstore/LittleEndian.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

constexpr std::int64_t kLengthSize = 4;
constexpr std::size_t kReservedEntries = 1000;

}  // namespace

CDictionarySubStorageBlockPB::CDictionarySubStorageBlockPB(std::uint8_t* base, std::int32_t capacity,
                                                           std::int32_t usedSize, std::int32_t blockId)
    : m_base(base),
      m_capacity(capacity),
      m_cursor(base),
      m_usedSize(usedSize),
      m_freeSize(capacity - usedSize),
      m_blockId(blockId)
{
}

bool CDictionarySubStorageBlockPB::Insert(Entry& entry)
{
    const auto size = static_cast<std::int64_t>(entry.ByteSizeLong());
    const std::int64_t recordSize = size + kLengthSize;
    // An entry of 20 bytes needs 24: with 24 free it fits exactly, with 23 the call returns false
    // and writes nothing.
    if (m_freeSize < recordSize)
    {
        return false;
    }
    WriteUint32Le(m_cursor, static_cast<std::uint32_t>(size));
    // A record missing a required field would never parse back: refuse it.
    if (!entry.IsInitialized() || !entry.SerializeToArray(m_cursor + kLengthSize, static_cast<int>(size)))
    {
        throw std::runtime_error(fmt::format(
            "CDictionarySubStorageBlockPB::Insert(): Block header cannot be serialized to array with"
            " memory-size={}, data-size={}.",
            m_capacity, recordSize));
    }
    // The cursor and sizes move only after serialization succeeded, so a throw leaves them at the
    // end of the last complete record.
    m_cursor += recordSize;
    m_usedSize += static_cast<std::int32_t>(recordSize);
    m_freeSize -= static_cast<std::int32_t>(recordSize);
    return true;
}

void CDictionarySubStorageBlockPB::GetBulkValues(std::vector<Entry>& entries)
{
    if (entries.capacity() < kReservedEntries)
    {
        entries.reserve(kReservedEntries);
    }
    if (m_capacity == 0)
    {
        return;
    }
    // s and the record sizes are kept in 64 bits so that a damaged length can
    // be compared with the block's bounds without wrapping.
    std::int64_t s = 0;
    // The counter k starts at 1 and serves only the error texts; s alone decides the position.
    for (std::int64_t k = 1; s < m_usedSize; ++k)
    {
        // The four length bytes must lie inside the area before they are read.
        if (s + kLengthSize > m_capacity)
        {
            throw std::runtime_error(
                fmt::format("CDictionarySubStorageBlockPB::GetBulkValues(): length of record block-nr{} of "
                            "blockid={} runs past memory-size={}.",
                            k, m_blockId, m_capacity));
        }
        const std::uint8_t* at = m_base + s;
        const auto c = static_cast<std::int32_t>(ReadUint32Le(at));
        // A zero length ends the walk even when used bytes remain, so nothing behind it is read.
        if (c == 0)
        {
            return;
        }
        // The cast makes lengths of 2^31 and above negative, which the first test catches. With
        // 100 used bytes and s at 80, c may be at most 16.
        if (c < 0 || s + kLengthSize + c > m_usedSize)
        {
            throw std::runtime_error(fmt::format(
                "CDictionarySubStorageBlockPB::GetBulkValues(): record block-nr{} of blockid={} with "
                "protosize={} runs past block-size={}, memory-size={}.",
                k, m_blockId, c, m_usedSize, m_capacity));
        }
        Entry entry;
        if (!entry.ParseFromArray(at + kLengthSize, c))
        {
            throw std::runtime_error(fmt::format(
                "CDictionarySubStorageBlockPB::GetBulkValues(): Cannot parse dictionary protobuf from "
                "memory block with block-nr{}, memory-size={}, block-size={}, protosize={}.",
                k, m_capacity, m_usedSize, c));
        }
        entries.push_back(std::move(entry));
        // The step covers the length field too: a 20-byte entry at s = 0 puts the next length at
        // 24.
        s += c + kLengthSize;
        if (s >= m_capacity)
        {
            return;
        }
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
