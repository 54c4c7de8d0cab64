#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DataDefinition/Tags/tags_proto.pb.h"
#include "database/tags/blockstore/BlockRecord.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The entries of a stored dictionary, gathered block by block, placed by
/// their column ids. A stored dictionary of n entries carries the column ids
/// 0 to n - 1, each once.
class CDictionaryColumns
{
public:
    using Entry = Brix::Common::DataDefinition::Tags::DictionaryEntry;

    /// Opens the stored dictionary block held by memory (allocatedSize bytes)
    /// and keeps its entries with the block id. A layout, data size or record
    /// length that runs past the block throws naming blockId; a layout or
    /// record that does not parse throws the storage block's own error.
    void AddBlock(std::int32_t blockId, const BlockMemory& memory, std::int32_t allocatedSize);

    std::size_t size() const { return m_entries.size(); }

    /// Names and from-columns by column id. Throws a runtime error naming the
    /// block of the first entry whose column id is outside 0 to n - 1 or
    /// repeated; the two lists are then left as they were.
    void Place(std::vector<std::string>& names, std::vector<std::int32_t>& fromColumns) const;

private:
    struct Placed
    {
        std::int32_t blockId;
        Entry entry;
    };
    std::vector<Placed> m_entries;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
