#pragma once

#include <cstdint>
#include <vector>

#include "DataDefinition/Tags/tags_proto.pb.h"
#include "database/tags/blockstore/StorageSubBlock.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The dictionary entries of one storage block: an append-only sequence of
/// records, each a 32-bit little-endian length n followed by the n bytes of
/// the serialized entry, back to back from the data area's start.
///
/// Created by the storage block over its data area; it does not own that
/// memory and must not be used once the block's memory is released.
class CDictionarySubStorageBlockPB final
    : public StorageSubBlock<Brix::Common::DataDefinition::Tags::DictionaryEntry>
{
public:
    using Entry = Brix::Common::DataDefinition::Tags::DictionaryEntry;

    /// Over a data area of capacity bytes of which usedSize are in use (0 for a
    /// new block, the stored data size for an opened one). blockId only names
    /// the block in the errors of a damaged record.
    CDictionarySubStorageBlockPB(std::uint8_t* base, std::int32_t capacity, std::int32_t usedSize,
                                 std::int32_t blockId = 0);

    /// Appends the entry when its record (4 + serialized size) fits the free
    /// space; throws when the entry cannot be serialized.
    bool Insert(Entry& entry) override;

    /// Appends every stored entry to entries. A record that does not parse, or
    /// whose length runs outside the used bytes, throws; the entries before it
    /// stay in the list.
    void GetBulkValues(std::vector<Entry>& entries) override;

    std::int32_t UsedSize() const override { return m_usedSize; }
    std::int32_t FreeSize() const { return m_freeSize; }
    std::int32_t Capacity() const { return m_capacity; }

private:
    std::uint8_t* m_base;
    std::int32_t m_capacity;
    std::uint8_t* m_cursor;
    std::int32_t m_usedSize;
    std::int32_t m_freeSize;
    std::int32_t m_blockId;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
