// Loading of the tag executor: the newest snapshot, the journals written
// since, and the rest of a compaction that a stop cut off.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "database/tags/blockstore/DictionaryColumns.h"
#include "database/tags/blockstore/Executor.h"
#include "database/tags/blockstore/IndexBlockReader.h"
#include "infrastructure/logging/Stopwatch.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// Sorts the stored attribute rows by epoch. With m_epoch at 5, rows of epoch 5 go to current and
// rows of epoch 4 to previous; rows of other epochs are left out.
SplitAttributes CExecutor::SplitAttributeJournal() const
{
    std::vector<Brix::Common::Database::ITagsMapper::AttributeRow> rows;
    m_mapper->LoadAttributes(rows);
    SplitAttributes split;
    for (const auto& row : rows)
    {
        const auto epoch = static_cast<std::uint64_t>(row.epoch);
        AttributeRecord record{row.removed, row.columnId, row.name};
        if (epoch == m_epoch)
        {
            split.current.push_back(std::move(record));
        }
        else if (epoch + 1 == m_epoch)
        {
            split.previous.push_back(std::move(record));
        }
    }
    return split;
}

// An empty list counts as known.
bool CExecutor::AllBlocksKnown(const std::vector<std::int32_t>& ids) const
{
    return std::all_of(ids.begin(), ids.end(),
                       [this](std::int32_t id) { return m_blockManager->HasBlock(id); });
}

// Fills the history in ascending epoch order and returns the newest record. With no records it
// returns a header of epoch 0 with empty block lists, which Load takes to mean that there is no
// snapshot.
CExecutor::MetadataHeader CExecutor::LoadMetadataHistory()
{
    MetadataHeader newest;
    newest.set_epoch(0);
    std::vector<MetadataHeader> records;
    std::vector<std::uint8_t> buffer(kBlockSize);
    m_mapper->LoadMetadata(kBlockSize, buffer.data(), records);
    if (records.empty())
    {
        return newest;
    }
    // The sort is stable, so among records of the same epoch the one the mapper delivered last
    // becomes the newest.
    std::stable_sort(records.begin(), records.end(),
                     [](const MetadataHeader& a, const MetadataHeader& b) { return a.epoch() < b.epoch(); });
    newest = records.back();
    for (const auto& record : records)
    {
        m_metadataHistory.push_back(record);
        m_logger->info("Tags::CExecutor: {}, {}, {}", record.epoch(), IdListText(record.dictionary_list()),
                       IdListText(record.blob_list()));
    }
    return newest;
}

// Compares the blocks in storage with those the snapshot names. With 1, 2, 5 and 7 stored and 2
// and 5 wanted, blocks 1 and 7 go to the recycler and the manager starts with highest id 7 and
// blocks 2 and 5. A wanted block that isn't stored stops the load.
void CExecutor::InitialiseBlocksFromMetadata(const MetadataHeader& newest)
{
    const std::vector<std::int32_t> stored = m_mapper->LoadDataIds();
    std::vector<std::int32_t> wanted = GetIndexBlockIds(newest);
    const std::vector<std::int32_t> dictionary = GetDictionaryBlockIds(newest);
    wanted.insert(wanted.end(), dictionary.begin(), dictionary.end());
    if (stored.empty())
    {
        if (!wanted.empty())
        {
            throw std::runtime_error(
                "List of blocks from storage is empty but last metadata contains block from compaction.");
        }
        return;
    }
    std::set<std::int32_t> left(stored.begin(), stored.end());
    // Taken before any id is erased, so it covers the leftover blocks too.
    const std::int32_t highest = *left.rbegin();
    for (const std::int32_t id : wanted)
    {
        // Each id can be erased once, so an id that the metadata lists twice is refused as well.
        if (left.erase(id) == 0)
        {
            throw std::runtime_error("Cannot find block from metadata in storage.");
        }
    }
    m_blockRecycler->PassOnAgedBlocks({left.begin(), left.end()});
    m_blockManager->Init(highest, wanted);
}

// Reads the dictionary blocks one at a time and gives each one's memory back to the manager after
// it has been added. The names are placed only once all blocks are in.
void CExecutor::LoadDictionaryBlocks(std::vector<std::string>& names, std::vector<std::int32_t>& fromColumns,
                                     const std::vector<std::int32_t>& ids)
{
    CDictionaryColumns columns;
    for (const std::int32_t id : ids)
    {
        BlockRecord record = m_blockManager->BlockHandle(id);
        m_blockManager->AllocateBlockMemory(record);
        m_mapper->LoadData(static_cast<std::uint64_t>(record.m_size), record.m_memory.get(), id);
        columns.AddBlock(id, record.m_memory, record.m_size);
        m_blockManager->FreeMemoryFromBlock(id);
    }
    columns.Place(names, fromColumns);
}

// Collects the fragments and column ranges of the index blocks without touching the index itself.
// Load inserts the entries after the ranges have been checked.
void CExecutor::LoadIndexBlocks(std::map<std::string, FragmentPtr>& entries, std::vector<ColumnRange>& ranges,
                                const std::vector<std::int32_t>& ids)
{
    std::vector<std::uint8_t> buffer(kBlockSize);
    for (const std::int32_t id : ids)
    {
        // The buffer is shared by all blocks. Zeroing it keeps bytes of the previous block from
        // being read as records if the next one fills less of it.
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
        m_mapper->LoadData(buffer.size(), buffer.data(), id);
        if (!m_blockManager->HasBlock(id))
        {
            throw std::runtime_error(fmt::format("Cannot find blockid {} in storage manager", id));
        }
        ReadIndexBlock(id, buffer.data(), buffer.size(),
                       [&](IndexBlockRecord&& record)
                       {
                           if (m_index.Contains(record.header.object()))
                           {
                               return;
                           }
                           // The first fragment read for a name wins. Its range is added to the
                           // list even when the fragment is not used, so every record that gets
                           // this far takes part in the range check.
                           entries.try_emplace(record.header.object(), std::move(record.fragment));
                           ranges.emplace_back(static_cast<std::int32_t>(record.header.startoncolumnid()),
                                               static_cast<std::int32_t>(record.header.stoponcolumnid()));
                       });
    }
}

// Applies one journal table to the index. The dictionary must already hold the columns that
// journal was written against, because its size sets both the limit for word positions and the
// length of the new fragments. All frames are checked before the first change, so a bad position
// leaves the index as it was.
void CExecutor::ApplyJournalTable(const std::string& table)
{
    Brix::Common::Database::ITagsMapper::Frames frames;
    std::set<std::string> removed;
    m_mapper->LoadFrames(frames, removed, table);
    const std::size_t columns = m_attrColumns.size();
    // Rounds up to whole 64-bit words: 64 columns need one word, 65 need two, and none need zero,
    // in which case a frame with any row is refused.
    const std::size_t words = (columns + 63) / 64;
    for (const auto& [name, rows] : frames)
    {
        // Only the last row is tested against the upper limit, which relies on the rows of a frame
        // being in ascending order of position.
        if (!rows.empty() &&
            (rows.back().blockIndex < 0 || static_cast<std::size_t>(rows.back().blockIndex) >= words))
        {
            throw std::runtime_error(
                fmt::format("Number of blocks ({}) exceeded number of columns ({}) for attribute {}",
                            rows.back().blockIndex, words, name));
        }
    }
    // Removals go first, so a name found in both sets ends up present with its frame.
    for (const std::string& name : removed)
    {
        bool wasLive = false;
        m_index.Remove(name, wasLive);
    }
    for (const auto& [name, rows] : frames)
    {
        // A frame replaces the whole entry and isn't merged into the old one. Words without a row
        // were zero when WriteEntryJournal stored the tag.
        auto fragment = std::make_shared<Fragment>(columns);
        for (const auto& row : rows)
        {
            fragment->setWord(static_cast<std::size_t>(row.blockIndex),
                              static_cast<unsigned long>(row.blockData));
        }
        m_index.SetFragment(name, std::move(fragment));
    }
}

void CExecutor::CompactFromLoad()
{
    m_logger->info("Tags::CExecutor: Compaction from Load()");
    // No epoch change, no history entry, no switch: the snapshot completes
    // the epoch the stored header already names.
    m_compactionState.ChangeError(CompactionError::GeneralError);
    try
    {
        m_index.SetCompactionRunning(true);
        CompactInMemory();
        StoreCompaction();
        // The error set above must have been cleared by the store phase before the index may leave
        // compaction mode.
        if (m_compactionState.IsNoError())
        {
            m_index.SetCompactionRunning(false);
        }
    }
    catch (const std::exception&)
    {
        m_compactionState.RequestErrorChange(CompactionError::GeneralError);
        throw;
    }
}

// Rebuilds the state in the order it came about: snapshot, then the previous epoch's journal if no
// snapshot covers it, then the current journal. The gap between the working epoch and the newest
// record tells how far the last compaction got. A gap of one after a snapshot means its record was
// stored, and a gap of two means that the tables were switched but the record is still owed.
void CExecutor::Load()
{
    const Brix::Common::TraceLog::CStopwatch stopwatch;
    m_logger->info("Tags::CExecutor: Loading of tags starting.");
    if (!m_mapper)
    {
        return;
    }
    Brix::Common::DataDefinition::Tags::ActivePassiveHeader stored;
    bool found = false;
    m_mapper->LoadActivePassiveTable(stored, found);
    // Without a stored header the defaults stand: epoch 0 with the zig table active.
    if (found)
    {
        m_activeTable = stored.active_table();
        m_passiveTable = stored.passive_table();
        m_epoch = stored.epoch();
    }
    const MetadataHeader newest = LoadMetadataHistory();
    // The newest stored record is the snapshot in use: the next compaction
    // must not hand its blocks to the recycler before its own record exists.
    m_metadataHeader = newest;
    // The lists are tested too, because the first real snapshot also carries epoch 0.
    if (newest.epoch() == 0 && newest.blob_list_size() == 0 && newest.dictionary_list_size() == 0)
    {
        InitialiseBlocksFromMetadata(newest);
        const SplitAttributes split = SplitAttributeJournal();
        // The first compaction moved the epoch from 0 to 1 but left no record. The passive table
        // holds the journal of epoch 0, so it is applied and compacted first. The active journal
        // was written after the columns were renumbered and only fits the dictionary once that has
        // been repeated.
        if (m_epoch == newest.epoch() + 1)
        {
            m_attrColumns.AddEntries(split.previous);
            ApplyJournalTable(m_passiveTable);
            CompactFromLoad();
            m_attrColumns.AddOrUpdateEntries(split.current);
            // Attributes of the current epoch may have added columns, so all fragments are brought
            // to the new dictionary size.
            m_index.SetAllSizesInBits(m_attrColumns.size());
        }
        else
        {
            m_attrColumns.AddEntries(split.current);
        }
        ApplyJournalTable(m_activeTable);
        m_logger->info("Tags::CExecutor: Loading of tags finished with no metadata fount. Takes {:c}.",
                       stopwatch.Elapsed());
        return;
    }
    InitialiseBlocksFromMetadata(newest);
    const std::vector<std::int32_t> indexIds = GetIndexBlockIds(newest);
    const std::vector<std::int32_t> dictionaryIds = GetDictionaryBlockIds(newest);
    if (!AllBlocksKnown(indexIds) || !AllBlocksKnown(dictionaryIds))
    {
        throw std::runtime_error("Not all blocks are available");
    }
    std::vector<std::string> names;
    std::vector<std::int32_t> fromColumns;
    LoadDictionaryBlocks(names, fromColumns, dictionaryIds);
    std::map<std::string, FragmentPtr> entries;
    std::vector<ColumnRange> ranges;
    LoadIndexBlocks(entries, ranges, indexIds);
    std::vector<AttributeRecord> columns;
    columns.reserve(names.size());
    // The position of a name in the snapshot is its column id.
    for (std::size_t c = 0; c < names.size(); ++c)
    {
        columns.push_back({false, static_cast<std::int32_t>(c), names[c]});
    }
    m_attrColumns.AddEntries(columns);
    CheckColumnRanges(ranges);
    for (const auto& [name, fragment] : entries)
    {
        m_index.InsertIfAbsent(name, fragment);
    }
    const SplitAttributes split = SplitAttributeJournal();
    // What came from the snapshot is no change. Clearing the flags here, before the journals are
    // applied, lets the run strategy see only changes made since.
    m_attrColumns.ClearModified();
    m_index.ClearModified();
    // The usual case, such as record 4 with working epoch 5. Rows of epoch 4 are already part of
    // the snapshot, so split.previous is ignored, and whatever a stopped compaction left of them
    // in the passive table and the attribute journal is deleted.
    if (m_epoch == newest.epoch() + 1)
    {
        m_attrColumns.AddOrUpdateEntries(split.current);
        m_index.SetAllSizesInBits(m_attrColumns.size());
        ApplyJournalTable(m_activeTable);
        Brix::Common::Database::ITagsMapper::Frames leftover;
        std::set<std::string> leftoverRemoved;
        m_mapper->LoadFrames(leftover, leftoverRemoved, m_passiveTable);
        if (!leftover.empty() || !leftoverRemoved.empty())
        {
            m_mapper->TruncateTable(m_passiveTable);
        }
        m_mapper->DeleteAttributesOfEpoch(m_epoch - 1);
    }
    else if (m_epoch == newest.epoch() + 2)
    {
        m_attrColumns.AddOrUpdateEntries(split.previous);
        m_index.SetAllSizesInBits(m_attrColumns.size());
        ApplyJournalTable(m_passiveTable);
        CompactFromLoad();
        m_attrColumns.AddOrUpdateEntries(split.current);
        m_index.SetAllSizesInBits(m_attrColumns.size());
        ApplyJournalTable(m_activeTable);
    }
    else
    {
        // With any other gap, the two journals can't bridge the snapshot and the working epoch, so
        // loading stops instead of starting with incomplete tags.
        throw std::runtime_error(
            fmt::format("Epoch mismatch: Snapshot epoch [{}], working epoch [{}]", newest.epoch(), m_epoch));
    }
    m_logger->info(
        "Tags::CExecutor: Loading of tags finished with metadata. Current epoch is {}, last metadata epoch "
        "is {}. "
        "Takes {:c}.",
        m_epoch, newest.epoch(), stopwatch.Elapsed());
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
