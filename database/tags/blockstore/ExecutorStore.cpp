// The store phase of a compaction: the dictionary and index snapshot as
// storage blocks under fresh ids, then the metadata record that lists them,
// then the truncation of the passive journal and the deletion of the
// completed epoch's attribute rows. A stop at any point leaves either the
// previous snapshot with both journals or the new one; Load tells them apart
// by the epochs.
#include <spdlog/spdlog.h>

#include <map>
#include <stdexcept>

#include "database/tags/blockstore/Executor.h"
#include "database/tags/blockstore/IndexBlockWriter.h"
#include "database/tags/blockstore/MetadataHistory.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void CExecutor::SwitchActivePassiveTables()
{
    std::swap(m_activeTable, m_passiveTable);
    Brix::Common::DataDefinition::Tags::ActivePassiveHeader header;
    header.set_epoch(m_epoch);
    header.set_active_table(m_activeTable);
    header.set_passive_table(m_passiveTable);
    if (m_mapper)
    {
        m_mapper->StoreActivePassiveTable(header);
    }
}

std::pair<CExecutor::BlockHeader, std::uint64_t> CExecutor::MakeIndexBlockHeader(
    const std::string& name, const Fragment& fragment) const
{
    const std::uint64_t words = (fragment.sizeInBits() + 63) / 64;
    const std::uint64_t dataSize = 8 * words;
    if (dataSize < fragment.sizeInBytes())
    {
        throw std::runtime_error(
            fmt::format("szdata < m_index.data[i]->sizeInBytes() {} < {}", dataSize, fragment.sizeInBytes()));
    }
    // The columns of the snapshot: the dictionary itself may grow meanwhile.
    const std::uint64_t columns = m_compaction ? m_compaction->m_names.size() : 0;
    BlockHeader header;
    header.set_num_slots(0);
    header.set_startoncolumnid(0);
    header.set_stoponcolumnid(columns - 1);
    header.set_object(name);
    header.set_datasize(dataSize);
    header.set_datanumbers(words);
    const std::uint64_t size = IndexRecordSize(header);
    return {std::move(header), size};
}

void CExecutor::BuildIndexBlockHeaders(std::vector<std::pair<std::uint64_t, std::string>>& sizes,
                                       HeaderMap& headers)
{
    for (const auto& [name, entry] : m_index.GetCompactionData())
    {
        auto [header, size] = MakeIndexBlockHeader(name, *entry.m_fragment);
        headers.insert_or_assign(name, std::move(header));
        sizes.emplace_back(size, name);
    }
}

std::shared_ptr<DictionaryStorageBlock> CExecutor::CreateDictionaryBlock()
{
    BlockRecord record;
    m_blockManager->AllocateBlockMemory(record);
    auto block = std::make_shared<DictionaryStorageBlock>(1, record.m_memory, record.m_size, true);
    const std::int32_t id = m_blockManager->NextBinid();
    block->SetBlockId(id);
    record.m_block = block;
    m_blockManager->RegisterBlock(id, std::move(record));
    m_blockRecycler->BlockCreated(id);
    return block;
}

void CExecutor::StoreDictionaryBlocks(const CCompaction& compaction)
{
    std::map<std::int32_t, std::int32_t> fromColumns;
    for (const auto& [from, to] : compaction.m_moves)
    {
        fromColumns[to] = from;
    }
    std::vector<std::int32_t> ids;
    auto block = CreateDictionaryBlock();
    ids.push_back(block->GetBlockId());
    for (std::size_t c = 0; c < compaction.m_names.size(); ++c)
    {
        const auto column = static_cast<std::int32_t>(c);
        Brix::Common::DataDefinition::Tags::DictionaryEntry entry;
        entry.set_object(compaction.m_names[c]);
        entry.set_column_id(column);
        const auto moved = fromColumns.find(column);
        entry.set_from_column_id(moved == fromColumns.end() ? column : moved->second);
        if (!block->Insert(entry))
        {
            block = CreateDictionaryBlock();
            ids.push_back(block->GetBlockId());
            // Set refuses names whose entry exceeds an empty block.
            if (!block->Insert(entry))
            {
                throw std::runtime_error(
                    fmt::format("Dictionary entry of column {} does not fit an empty block.", column));
            }
        }
    }
    block.reset();
    for (const std::int32_t id : ids)
    {
        if (m_mapper)
        {
            const BlockRecord handle = m_blockManager->BlockHandle(id);
            m_mapper->StoreData(static_cast<std::uint32_t>(handle.m_size), id, handle.m_memory.get());
            m_metadataHeader.add_dictionary_list(id);
        }
        m_blockManager->FreeMemoryFromBlock(id);
        if (m_mapper)
        {
            Step(StoreStep::BlockStored);
        }
    }
}

void CExecutor::StoreIndexBlocks(const HeaderMap& headers, const std::vector<std::vector<std::string>>& bins)
{
    auto& entries = m_index.GetCompactionData();
    std::vector<std::uint8_t> buffer(kBlockSize);
    for (const auto& bin : bins)
    {
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
        const std::int32_t id = m_blockManager->NewBinid();
        std::size_t offset = 0;
        for (const std::string& name : bin)
        {
            const auto header = headers.find(name);
            if (header == headers.end())
            {
                throw std::runtime_error("Cannot find blockheader in existing blockheaders.");
            }
            const auto entry = entries.find(name);
            if (entry == entries.end() || !entry->second.m_fragment)
            {
                throw std::runtime_error("boolArray not valid.");
            }
            entry->second.m_storedBlockId = id;
            offset = WriteIndexRecord(buffer.data(), buffer.size(), offset, header->second,
                                      *entry->second.m_fragment);
        }
        if (m_mapper)
        {
            m_metadataHeader.add_blob_list(id);
            m_mapper->StoreData(kBlockSize, id, buffer.data());
            Step(StoreStep::BlockStored);
        }
    }
}

void CExecutor::AppendToMetadataHistory(const MetadataHeader& record)
{
    if (!m_metadataHistory.empty() && m_metadataHistory.back().epoch() != record.epoch())
    {
        m_metadataHistory.push_back(record);
    }
}

void CExecutor::PruneMetadataHistory()
{
    RecycleMetadataHistory(*m_blockRecycler, m_metadataHistory);
}

void CExecutor::StoreSnapshot()
{
    if (!m_compaction)
    {
        throw std::logic_error("Tags::CExecutor: no compaction snapshot to store.");
    }
    std::vector<std::pair<std::uint64_t, std::string>> sizes;
    HeaderMap headers;
    BuildIndexBlockHeaders(sizes, headers);
    // A record that no block can take is refused before anything is written,
    // so the previous snapshot and the journals stay as they are.
    for (const auto& [size, name] : sizes)
    {
        if (size > static_cast<std::uint64_t>(kBlockSize))
        {
            throw std::runtime_error(fmt::format(
                "Tags::CExecutor: index record of {} bytes for '{}' exceeds a storage block of {} bytes.",
                size, name, kBlockSize));
        }
    }
    const auto bins = GroupIntoBins(sizes, kBlockSize);
    StoreDictionaryBlocks(*m_compaction);
    StoreIndexBlocks(headers, bins);
    StoreMetadata();
    // From here the stored record is the snapshot in use: its blocks must
    // never go to the drain, whatever fails below.
    m_metadataHistory.push_back(m_metadataHeader);
    if (m_mapper)
    {
        Step(StoreStep::MetadataStored);
    }
}

void CExecutor::StoreCompaction()
{
    PruneMetadataHistory();
    try
    {
        // A previous attempt that failed after its metadata record left only
        // the truncation and the deletion to do.
        const bool stored = !m_metadataHistory.empty() && m_epoch > 0 &&
                            m_metadataHistory.back().epoch() == m_epoch - 1 &&
                            (m_metadataHistory.back().blob_list_size() > 0 ||
                             m_metadataHistory.back().dictionary_list_size() > 0);
        if (stored)
        {
            m_metadataHeader = m_metadataHistory.back();
        }
        else
        {
            StoreSnapshot();
        }
        if (m_mapper)
        {
            m_mapper->TruncateTable(m_passiveTable);
            Step(StoreStep::PassiveTruncated);
            m_mapper->DeleteAttributesOfEpoch(m_epoch - 1);
            Step(StoreStep::AttributesDeleted);
        }
        m_compaction.reset();
        {
            boost::unique_lock<boost::shared_mutex> lock(m_lock);
            // A write that failed meanwhile keeps the executor read-only.
            if (m_compactionState.IsInMemoryDataValid())
            {
                m_compactionState.ChangeToSuccess();
            }
            m_attrColumns.ClearModified();
            m_index.ClearModified();
        }
    }
    catch (...)
    {
        PruneMetadataHistory();
        throw;
    }
    PruneMetadataHistory();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
