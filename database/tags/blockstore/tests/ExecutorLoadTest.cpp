/*
 * Checks what an executor rebuilds when it loads from the database, and which stored states it
 * refuses. The suite shares one open database, whose tables are cleared before and after each
 * test. Apart from the empty case, a test first puts rows in place, through an executor or
 * directly through the mapper or SQL, then calls Loaded() and looks at the epoch, the query
 * answers, the error text or the captured log. A log capture must exist before Loaded() runs, or
 * it misses the lines of that load.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "database/tags/blockstore/tests/ExecutorDatabase.h"
#include "database/tags/blockstore/tests/StoreLogCapture.h"

namespace
{

namespace Tags = Brix::Common::DataDefinition::Tags;
using Brix::Common::Database::ITagsMapper;
using Brix::Database::Common::DAL::OdbcOtl::Server::CExecutor;
using Brix::Database::Common::DAL::OdbcOtl::Server::kBlockSize;
using Brix::Testing::AllOfTags;
using Brix::Testing::CExecutorDatabase;
using Brix::Testing::CStoreLogCapture;
using testing::Each;
using testing::ElementsAre;
using testing::Gt;
using testing::SizeIs;
using Names = CExecutor::Names;

class ExecutorLoadTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { CExecutorDatabase::Open(); }
    static void TearDownTestSuite() { CExecutorDatabase::Close(); }
    void SetUp() override { CExecutorDatabase::Clear(); }
    void TearDown() override { CExecutorDatabase::Clear(); }

    // Turns the outcome of a load into text, so that a load that wrongly succeeds shows up as
    // "loaded" in the comparison with the expected message.
    static std::string LoadError()
    {
        try
        {
            CExecutorDatabase::Loaded();
        }
        catch (const std::exception& e)
        {
            return e.what();
        }
        return "loaded";
    }
    // Writes the header without an executor, which lets a test pair any epoch and table order with
    // whatever else is stored.
    static void StoreHeader(std::uint64_t epoch, const std::string& active, const std::string& passive)
    {
        Tags::ActivePassiveHeader header;
        header.set_epoch(epoch);
        header.set_active_table(active);
        header.set_passive_table(passive);
        CExecutorDatabase::Mapper()->StoreActivePassiveTable(header);
    }
};

TEST_F(ExecutorLoadTest, EmptyDatabaseLoadsAtEpochZero)
{
    CStoreLogCapture log;
    auto executor = CExecutorDatabase::Loaded();
    EXPECT_EQ(executor->GetEpoch(), 0u);
    EXPECT_EQ(executor->GetActiveTable(), "tbl_tags_zig");
    EXPECT_THAT(log.LinesWith("Tags::CExecutor: Loading of tags finished with no metadata fount. Takes "),
                SizeIs(1));
}

TEST_F(ExecutorLoadTest, RefusesInconsistentStores)
{
    struct Case
    {
        const char* name;
        std::function<void()> damage;
        std::string error;
    };
    const std::vector<std::uint8_t> zeros(kBlockSize);
    const std::vector<Case> cases = {
        {"missing block",
         [&]
         {
             Tags::MetadataHeader record;
             // The record lists block 12 while only block 11 is stored. Its epoch 0 is one below
             // the header's epoch 1, as after a finished compaction, so the epochs agree and the
             // missing block is what stops the load.
             record.set_epoch(0);
             record.add_blob_list(12);
             const std::string bytes = record.SerializeAsString();
             auto mapper = CExecutorDatabase::Mapper();
             mapper->StoreMetadata(static_cast<std::uint32_t>(bytes.size()),
                                   reinterpret_cast<const std::uint8_t*>(bytes.data()), 0);
             mapper->StoreData(kBlockSize, 11, zeros.data());
             StoreHeader(1, "tbl_tags_zag", "tbl_tags_zig");
         },
         "Cannot find block from metadata in storage."},
        {"epoch mismatch",
         [&]
         {
             auto executor = CExecutorDatabase::Loaded();
             executor->Set("t", {"a"});
             executor->CompactAsync();
             // The compaction left a snapshot of epoch 0 and a working epoch of 1; raising the
             // header to 3 breaks that distance of one.
             StoreHeader(3, "tbl_tags_zag", "tbl_tags_zig");
         },
         "Epoch mismatch: Snapshot epoch [0], working epoch [3]"},
        {"journal word past the columns",
         [&]
         {
             Names objects;
             // 192 objects fill exactly three words of 64 columns, with indexes 0 to 2. The frame
             // stored below holds the bits 1 for word index 3, the first one past the end.
             for (int i = 0; i < 192; ++i)
                 objects.push_back("o" + std::to_string(i));
             CExecutorDatabase::Loaded()->Set("t", objects);
             CExecutorDatabase::Mapper()->StoreFrame("x", {{1, 3}}, "tbl_tags_zig");
         },
         "Number of blocks (3) exceeded number of columns (3) for attribute x"},
    };
    for (const Case& c : cases)
    {
        // Each damage function expects empty tables, so the rows of the previous case have to go
        // first.
        CExecutorDatabase::Clear();
        c.damage();
        EXPECT_EQ(LoadError(), c.error) << c.name;
    }
}

TEST_F(ExecutorLoadTest, MetadataRecordsAreLoggedAndKeptInEpochOrder)
{
    auto mapper = CExecutorDatabase::Mapper();
    for (const std::uint64_t epoch : {2u, 5u, 3u})
    {
        Tags::MetadataHeader record;
        record.set_epoch(epoch);
        // Blocks 4 and 9 are not stored, yet the load succeeds: the newest record, epoch 5, lists
        // no blocks, and older records are kept as history.
        if (epoch == 3)
        {
            record.add_dictionary_list(4);
            record.add_blob_list(9);
        }
        const std::string bytes = record.SerializeAsString();
        mapper->StoreMetadata(static_cast<std::uint32_t>(bytes.size()),
                              reinterpret_cast<const std::uint8_t*>(bytes.data()), epoch);
    }
    StoreHeader(6, "tbl_tags_zig", "tbl_tags_zag");
    CStoreLogCapture log;
    auto executor = CExecutorDatabase::Loaded();
    EXPECT_EQ(executor->GetEpoch(), 6u);
    std::vector<std::uint64_t> epochs;
    for (const auto& record : executor->GetMetadataHistory())
        epochs.push_back(record.epoch());
    EXPECT_THAT(epochs, ElementsAre(2u, 3u, 5u));
    // A line shows the epoch, the dictionary ids and then the blob ids, with a space after each
    // id.
    EXPECT_THAT(log.LinesWith("Tags::CExecutor: "),
                testing::IsSupersetOf({testing::HasSubstr("Tags::CExecutor: 2, [], []"),
                                       testing::HasSubstr("Tags::CExecutor: 3, [4 ], [9 ]"),
                                       testing::HasSubstr("Tags::CExecutor: 5, [], []")}));
    const auto lines = log.Lines();
    // A text that is not found gives end(), which compares as later than every line; the check
    // above has already made sure that the three lines exist.
    const auto at = [&](const std::string& text)
    {
        return std::find_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_LT(at("Tags::CExecutor: 2, "), at("Tags::CExecutor: 3, "));
    EXPECT_LT(at("Tags::CExecutor: 3, "), at("Tags::CExecutor: 5, "));
}

// Blocks that no metadata record lists go to the drain at load; new blocks
// get ids above every stored one.
TEST_F(ExecutorLoadTest, StoredBlocksWithoutMetadataAreDrainedAndNotReused)
{
    const std::vector<std::uint8_t> zeros(kBlockSize);
    CExecutorDatabase::Mapper()->StoreData(kBlockSize, 40, zeros.data());
    auto executor = CExecutorDatabase::Loaded();
    executor->Set("t", {"a"});
    executor->CompactAsync();
    // Deletes the drained blocks, so it has to run before the ids are read.
    executor->DropEvictedBlocks();
    const auto ids = CExecutorDatabase::StoredBlockIds();
    // One dictionary block and one index block of the new snapshot; block 40 itself is gone.
    EXPECT_THAT(ids, SizeIs(2));
    EXPECT_THAT(ids, Each(Gt(40)));
    EXPECT_THAT(CExecutorDatabase::Loaded()->Query(AllOfTags(Names{"t"})), ElementsAre("a"));
}

// A removal row and word rows of one name: removed first, then stored again.
TEST_F(ExecutorLoadTest, JournalRemovalThenWordsOfOneNameKeepsTheWords)
{
    // Gives "a" column 0 and "b" column 1, so the value 2 inserted below for word 0 has bit 1 set
    // and means "b".
    CExecutorDatabase::Loaded()->Set("t", {"a", "b"});
    auto mapper = CExecutorDatabase::Mapper();
    mapper->StoreFrame("u", {{-1, 0xFFFFFFFF}}, "tbl_tags_zig");
    CExecutorDatabase::Execute("INSERT INTO tbl_tags_zig (frame, blockindex, blockdata) VALUES ('u', 0, 2)");
    auto loaded = CExecutorDatabase::Loaded();
    EXPECT_THAT(loaded->Query(AllOfTags(Names{"u"})), ElementsAre("b"));
    EXPECT_THAT(loaded->Query(AllOfTags(Names{"t"})), ElementsAre("a", "b"));
}

}  // namespace
