/*
 * Rebuilds the column lists of a dictionary from blocks that may be added in any order. AddBlock
 * decodes one block and appends its entries, tagged with the block id for later error texts. Place
 * then uses the column id of each entry as its index in the output.
 */
#include "database/tags/blockstore/DictionaryColumns.h"

#include <stdexcept>

#include <fmt/format.h>

#include "database/tags/blockstore/StorageBlock.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

// The block kind every caller passes; the block does not read it.
constexpr std::int32_t kDictionaryBlockKind = 1;

}  // namespace

void CDictionaryColumns::AddBlock(std::int32_t blockId, const BlockMemory& memory, std::int32_t allocatedSize)
{
    DictionaryStorageBlock block(kDictionaryBlockKind, memory, allocatedSize, false, blockId);
    std::vector<Entry> entries;
    // The entries are parsed into objects of their own, so they stay valid after this local block
    // is gone.
    block.GetTypedSubBlock()->GetBulkValues(entries);
    m_entries.reserve(m_entries.size() + entries.size());
    for (Entry& entry : entries)
    {
        m_entries.push_back({blockId, std::move(entry)});
    }
}

void CDictionaryColumns::Place(std::vector<std::string>& names, std::vector<std::int32_t>& fromColumns) const
{
    // The entry total serves as the column count, so every block must be added first: with 3 of 5
    // entries gathered, the valid id 4 would throw.
    const std::size_t count = m_entries.size();
    std::vector<std::string> placedNames(count);
    std::vector<std::int32_t> placedFrom(count, 0);
    std::vector<bool> seen(count, false);
    for (const Placed& placed : m_entries)
    {
        const std::int32_t column = placed.entry.column_id();
        if (column < 0 || static_cast<std::size_t>(column) >= count)
        {
            throw std::runtime_error(
                fmt::format("Dictionary block blockid={} holds column id {} outside the {} stored columns.",
                            placed.blockId, column, count));
        }
        const auto index = static_cast<std::size_t>(column);
        // Since count entries must land on count different indexes, refusing repeats also rules
        // out gaps, and no separate check for missing columns is needed.
        if (seen[index])
        {
            throw std::runtime_error(fmt::format(
                "Dictionary block blockid={} holds column id {} a second time.", placed.blockId, column));
        }
        seen[index] = true;
        placedNames[index] = placed.entry.object();
        placedFrom[index] = placed.entry.from_column_id();
    }
    names = std::move(placedNames);
    fromColumns = std::move(placedFrom);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
