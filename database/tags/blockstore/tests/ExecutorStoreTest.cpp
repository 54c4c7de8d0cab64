/*
 * Checks what a compaction leaves in the database: the active/passive header, the metadata
 * records, and the dictionary and index blocks they list. Tests run CompactAsync, read the stored
 * rows back through the mapper and decode them with the block readers; other tests call the
 * packing and record-writing helpers directly. The stored state is read right after CompactAsync,
 * so the tests rely on the run being finished when the call returns. Superseded records and blocks
 * stay until DropEvictedBlocks, which therefore comes before checks of what remains.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/tags/blockstore/DictionaryColumns.h"
#include "database/tags/blockstore/IndexBlockReader.h"
#include "database/tags/blockstore/IndexBlockWriter.h"
#include "database/tags/blockstore/SnapshotHelpers.h"
#include "database/tags/blockstore/tests/ExecutorDatabase.h"

namespace
{

namespace Tags = Brix::Common::DataDefinition::Tags;
using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Testing::AllOfTags;
using Brix::Testing::CExecutorDatabase;
using testing::Each;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::Gt;
using Names = CExecutor::Names;

constexpr std::size_t kMiB = 1024 * 1024;

class ExecutorStoreTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { CExecutorDatabase::Open(); }
    static void TearDownTestSuite() { CExecutorDatabase::Close(); }
    void SetUp() override { CExecutorDatabase::Clear(); }
    void TearDown() override { CExecutorDatabase::Clear(); }

    // Reads the stored records through a buffer of one block and sorts them by epoch, so that
    // records[0] is the oldest whatever order the mapper returns.
    static std::vector<Tags::MetadataHeader> Metadata()
    {
        std::vector<Tags::MetadataHeader> headers;
        std::vector<std::uint8_t> buffer(kBlockSize);
        CExecutorDatabase::Mapper()->LoadMetadata(kBlockSize, buffer.data(), headers);
        std::sort(headers.begin(), headers.end(),
                  [](const auto& a, const auto& b) { return a.epoch() < b.epoch(); });
        return headers;
    }
    // A missing header fails the test but does not stop it; the caller then gets a default header.
    static Tags::ActivePassiveHeader StoredHeader()
    {
        Tags::ActivePassiveHeader header;
        bool found = false;
        CExecutorDatabase::Mapper()->LoadActivePassiveTable(header, found);
        EXPECT_TRUE(found);
        return header;
    }
    // Decodes a whole stored block into records, in the order in which they lie in the block.
    static std::vector<IndexBlockRecord> ReadStoredIndexBlock(std::int32_t id)
    {
        std::vector<std::uint8_t> buffer(kBlockSize);
        CExecutorDatabase::Mapper()->LoadData(buffer.size(), buffer.data(), id);
        std::vector<IndexBlockRecord> records;
        ReadIndexBlock(id, buffer.data(), buffer.size(),
                       [&](IndexBlockRecord&& record) { records.push_back(std::move(record)); });
        return records;
    }
    // In an empty executor the number in each name is also its column, which the column checks
    // below build on.
    static Names Objects(int count)
    {
        Names names;
        for (int i = 0; i < count; ++i)
            names.push_back("o" + std::to_string(i));
        return names;
    }
};

TEST_F(ExecutorStoreTest, TwoCompactionsBringBackTheFirstActiveTableWithTheRaisedEpoch)
{
    auto executor = CExecutorDatabase::Loaded();
    executor->Set("t", {"a"});
    executor->CompactAsync();
    EXPECT_EQ(executor->GetEpoch(), 1u);
    EXPECT_EQ(executor->GetActiveTable(), "tbl_tags_zag");
    auto header = StoredHeader();
    EXPECT_EQ(header.epoch(), 1u);
    EXPECT_EQ(header.active_table(), "tbl_tags_zag");
    EXPECT_EQ(header.passive_table(), "tbl_tags_zig");

    // Goes to tbl_tags_zag, active since the first compaction; the second one moves it into the
    // snapshot and leaves that table empty.
    executor->Set("t", {"b"});
    executor->CompactAsync();
    executor->DropEvictedBlocks();
    EXPECT_EQ(executor->GetEpoch(), 2u);
    EXPECT_EQ(executor->GetActiveTable(), "tbl_tags_zig");
    header = StoredHeader();
    EXPECT_EQ(header.epoch(), 2u);
    EXPECT_EQ(header.active_table(), "tbl_tags_zig");
    EXPECT_EQ(header.passive_table(), "tbl_tags_zag");
    // The record of epoch 0 went with the dropped blocks. The one left has epoch 1, one below the
    // working epoch 2.
    const auto records = Metadata();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].epoch(), 1u);
    EXPECT_EQ(CExecutorDatabase::Count("SELECT COUNT(*) FROM tbl_tags_zag"), 0);
    EXPECT_EQ(CExecutorDatabase::Count("SELECT COUNT(*) FROM tbl_tags_attribute"), 0);
}

// The index record of a tag over n columns: its words, data size and last column.
TEST_F(ExecutorStoreTest, IndexRecordHeadersFollowTheColumnCount)
{
    struct Case
    {
        // Words are the columns divided by 64, rounded up: 65 gives 2 and 64 gives 1. The stop
        // column is columns - 1, which for no columns wraps round to the largest 64-bit value.
        int columns;
        std::uint64_t words;
        std::uint64_t stop;
    };
    for (const Case& c :
         {Case{65, 2, 64}, Case{64, 1, 63}, Case{0, 0, std::numeric_limits<std::uint64_t>::max()}})
    {
        CExecutorDatabase::Clear();
        auto executor = CExecutorDatabase::Loaded();
        executor->Set("t", Objects(c.columns));
        executor->CompactAsync();
        const auto records = Metadata();
        ASSERT_EQ(records.size(), 1u);
        ASSERT_EQ(records[0].blob_list_size(), 1);
        const auto stored = ReadStoredIndexBlock(records[0].blob_list(0));
        ASSERT_EQ(stored.size(), 1u) << c.columns;
        EXPECT_EQ(stored[0].header.object(), "t");
        EXPECT_EQ(stored[0].header.datanumbers(), c.words) << c.columns;
        EXPECT_EQ(stored[0].header.datasize(), 8 * c.words) << c.columns;
        EXPECT_EQ(stored[0].header.startoncolumnid(), 0u);
        EXPECT_EQ(stored[0].header.stoponcolumnid(), c.stop) << c.columns;
        EXPECT_EQ(stored[0].fragment->numberOfOnes(), static_cast<std::size_t>(c.columns));
    }
}

/// An index record of exactly size bytes (length word, header and words).
struct SizedRecord
{
    Tags::BlockHeader header;
    Fragment fragment;
};
// Searches for a header whose record has exactly the wanted size. The words start 64 bytes short
// of it to leave room for the length word and header; for 1 MiB the search begins at 131064 words.
// One word more adds at least 8 bytes, so if no count fits, the name grows by one "_" to shift the
// remainder. The size must be at least 64, since the subtraction is unsigned, and the loop ends
// only on a match.
SizedRecord RecordOfSize(const std::string& prefix, std::size_t size)
{
    for (std::string name = prefix;; name += "_")
    {
        for (std::uint64_t words = (size - 64) / 8; words * 8 < size; ++words)
        {
            Tags::BlockHeader header;
            header.set_num_slots(0);
            header.set_startoncolumnid(0);
            header.set_stoponcolumnid(words * 64 - 1);
            header.set_object(name);
            header.set_datasize(8 * words);
            header.set_datanumbers(words);
            if (IndexRecordSize(header) == size)
            {
                Fragment fragment(words * 64);
                // Only the last bit is set, so a fragment cut short on its way through the
                // database is noticed when it is read back.
                fragment.set(words * 64 - 1);
                return {header, fragment};
            }
        }
    }
}

// Best fit, largest first: blocks 1 = the 3 MiB and the 1 MiB record, 2 = the
// 2 MiB record, written and read back through the database; a record of
// exactly a block's size fills one alone.
TEST_F(ExecutorStoreTest, PacksIndexRecordsIntoBlocksByBestFit)
{
    std::vector<SizedRecord> records = {RecordOfSize("one", 1 * kMiB), RecordOfSize("three", 3 * kMiB),
                                        RecordOfSize("two", 2 * kMiB), RecordOfSize("four", 4 * kMiB)};
    std::vector<std::pair<std::uint64_t, std::string>> sizes;
    for (const auto& record : records)
        sizes.emplace_back(IndexRecordSize(record.header), record.header.object());
    // Traced from the largest: 4 MiB fills the first bin and 3 MiB opens the second. 2 MiB does
    // not fit into the 1 MiB left there and opens the third. 1 MiB would fit into either of the
    // last two and goes to the second, which it fills completely.
    const auto bins = GroupIntoBins(sizes, kBlockSize);
    ASSERT_EQ(bins.size(), 3u);
    auto mapper = CExecutorDatabase::Mapper();
    for (std::size_t b = 0; b < bins.size(); ++b)
    {
        std::vector<std::uint8_t> block(kBlockSize);
        std::size_t offset = 0;
        for (const std::string& name : bins[b])
        {
            const auto& record =
                *std::find_if(records.begin(), records.end(),
                              [&](const SizedRecord& r) { return r.header.object() == name; });
            // The returned offset is where the next record starts, so the records of a bin follow
            // each other in the order of its names.
            offset = WriteIndexRecord(block.data(), block.size(), offset, record.header, record.fragment);
        }
        // Block ids start at 1, so bin 0 becomes block 1.
        mapper->StoreData(kBlockSize, static_cast<std::int32_t>(b + 1), block.data());
    }
    const auto names = [](const std::vector<IndexBlockRecord>& stored)
    {
        std::vector<std::string> result;
        for (const auto& record : stored)
        {
            EXPECT_TRUE(record.fragment->get(record.fragment->sizeInBits() - 1));
            // Cuts off the "_" padding that RecordOfSize may have added to reach the size.
            result.push_back(record.header.object().substr(0, record.header.object().find('_')));
        }
        return result;
    };
    EXPECT_THAT(names(ReadStoredIndexBlock(1)), ElementsAre("four"));
    EXPECT_THAT(names(ReadStoredIndexBlock(2)), ElementsAre("three", "one"));
    EXPECT_THAT(names(ReadStoredIndexBlock(3)), ElementsAre("two"));

    const auto tooLarge = RecordOfSize("five", kBlockSize + 8);
    std::vector<std::uint8_t> block(kBlockSize);
    EXPECT_THROW(WriteIndexRecord(block.data(), block.size(), 0, tooLarge.header, tooLarge.fragment),
                 std::runtime_error);
    // The size is checked before anything is written: the refused record leaves the buffer
    // untouched.
    EXPECT_THAT(block, Each(0));
}

// The longest name whose entry (at the widest column ids) fits an empty
// dictionary block is taken and stored; one byte more is refused at Set.
TEST_F(ExecutorStoreTest, SetTakesTheLongestNameAnEmptyDictionaryBlockHolds)
{
    // 39 bytes below 4 MiB (4194304), the room that the rest of the entry needs at its widest.
    constexpr std::size_t kLongest = 4194265;
    CExecutor executor(nullptr);
    executor.SetRunStrategy(nullptr);
    executor.Set("t", {std::string(kLongest, 'x'), "short"});
    EXPECT_THROW(executor.Set("t", {std::string(kLongest + 1, 'y')}), std::runtime_error);
    executor.CompactAsync();
    // The compaction went through, so a name that Set accepts can also be placed in a block.
    // "short" still counts for "t", so the refused Set has not harmed the tag.
    EXPECT_EQ(executor.GetEpoch(), 1u);
    EXPECT_EQ(executor.CountTagUsage({"t"}, {"short"}), (CExecutor::TagCounts{{"t", 1}}));
}

// o7 fills the hole that o2 leaves: stored at column 2, from column 7.
TEST_F(ExecutorStoreTest, MovedColumnIsStoredWithItsFromColumn)
{
    auto executor = CExecutorDatabase::Loaded();
    executor->Set("t", Objects(8));
    executor->RemoveAttributes({"o2"});
    executor->CompactAsync();
    const auto records = Metadata();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].dictionary_list_size(), 1);
    BlockRecord record;
    // The temporary manager is gone after this statement, while the record keeps the memory for
    // the load below.
    CBlockManager(nullptr).AllocateBlockMemory(record);
    const std::int32_t id = records[0].dictionary_list(0);
    CExecutorDatabase::Mapper()->LoadData(static_cast<std::uint64_t>(record.m_size), record.m_memory.get(),
                                          id);
    CDictionaryColumns columns;
    columns.AddBlock(id, record.m_memory, record.m_size);
    std::vector<std::string> names;
    std::vector<std::int32_t> from;
    // Fills both lists by new column: the name there and the column it had before the compaction.
    // Seven objects are left, so column 7 is the one moved into the hole and the others keep their
    // places.
    columns.Place(names, from);
    EXPECT_THAT(names, ElementsAre("o0", "o1", "o7", "o3", "o4", "o5", "o6"));
    EXPECT_THAT(from, ElementsAre(0, 1, 7, 3, 4, 5, 6));
}

// The hook fails the first index block: the dictionary block stays behind,
// no metadata record is written, and the next compaction stores the same
// snapshot for the same epoch under new ids.
TEST_F(ExecutorStoreTest, FailureWhileStoringIndexBlocksLeavesNoMetadataRecord)
{
    auto executor = CExecutorDatabase::Loaded();
    executor->Set("t", {"a", "b"});
    executor->CompactAsync();
    executor->Set("u", {"c"});
    const auto before = CExecutorDatabase::StoredBlockIds();

    // Counts stored blocks: the first is the dictionary block, the second the index block. The
    // step is reported after the block is written, so both are in the database when the hook
    // throws.
    int stored = 0;
    CExecutor::SetStoreStepHook(
        [&](CExecutor::StoreStep step)
        {
            if (step == CExecutor::StoreStep::BlockStored && ++stored == 2)
                throw std::runtime_error("index block refused");
        });
    EXPECT_THROW(executor->CompactAsync(), std::runtime_error);
    CExecutor::SetStoreStepHook({});
    // Epoch and active table have already switched although the run failed, so the switch comes
    // before the blocks are stored.
    EXPECT_EQ(executor->GetEpoch(), 2u);
    EXPECT_EQ(executor->GetActiveTable(), "tbl_tags_zig");
    auto records = Metadata();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].epoch(), 0u);
    const auto failed = CExecutorDatabase::StoredBlockIds();
    // The dictionary block and the index block after which the hook failed.
    ASSERT_EQ(failed.size(), before.size() + 2);
    // Sets made after the failed run go to the same active table and epoch.
    executor->Set("v", {"d"});

    executor->CompactAsync();
    // The repeated run finishes the pending snapshot and does not raise the epoch or swap the
    // tables again.
    EXPECT_EQ(executor->GetEpoch(), 2u);
    EXPECT_EQ(executor->GetActiveTable(), "tbl_tags_zig");
    records = Metadata();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].epoch(), 1u);
    std::vector<long long> ids(records[1].blob_list().begin(), records[1].blob_list().end());
    ids.insert(ids.end(), records[1].dictionary_list().begin(), records[1].dictionary_list().end());
    // Takes the last id as the highest. Blocks of the failed run are not overwritten; they are
    // left for the drop below.
    EXPECT_THAT(ids, Each(Gt(failed.back())));

    executor->DropEvictedBlocks();
    std::sort(ids.begin(), ids.end());
    // Both the blocks of the first snapshot and the two of the failed run are gone; exactly those
    // listed by the new record remain.
    EXPECT_THAT(CExecutorDatabase::StoredBlockIds(), ElementsAreArray(ids));
    auto loaded = CExecutorDatabase::Loaded();
    EXPECT_THAT(loaded->Query(AllOfTags(Names{"t"})), ElementsAre("a", "b"));
    EXPECT_THAT(loaded->Query(AllOfTags(Names{"u"})), ElementsAre("c"));
    // "v" was set after the switch, so it comes from the active journal table, on top of the
    // snapshot with "t" and "u".
    EXPECT_THAT(loaded->Query(AllOfTags(Names{"v"})), ElementsAre("d"));
}

}  // namespace
