/*
 * Tests how block ids are collected for removal, and how lists of ids are written to the log. The
 * recycler holds three sets: blocks in use, blocks to drain and metadata epochs to drain. Created
 * blocks enter the first set, aged and orphaned ones enter the second, and ids leave a drain set
 * once they are reported as evicted. RecycleMetadataHistory drives these calls for a list of
 * metadata records, keeping the newest record and draining what the older ones list. Many checks
 * go through the captured log, because it shows the order of the calls, which the sets do not.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "database/tags/blockstore/IdListText.h"
#include "database/tags/blockstore/ImmediateBlockRecycler.h"
#include "database/tags/blockstore/MetadataHistory.h"
#include "database/tags/blockstore/tests/StoreLogCapture.h"

namespace
{

using Brix::Common::DataDefinition::Tags::MetadataHeader;
using Brix::Database::Common::DAL::OdbcOtl::Server::CImmediateBlockRecycler;
using Brix::Database::Common::DAL::OdbcOtl::Server::CollectBlockIds;
using Brix::Database::Common::DAL::OdbcOtl::Server::IdListText;
using Brix::Database::Common::DAL::OdbcOtl::Server::RecycleMetadataHistory;
using Brix::Testing::CStoreLogCapture;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using testing::UnorderedElementsAreArray;

// Builds a metadata record from its epoch and its two id lists, keeping the order of the ids,
// which the log texts and CollectBlockIds depend on.
MetadataHeader Header(std::uint64_t epoch, std::vector<std::int32_t> blobs,
                      std::vector<std::int32_t> dictionary)
{
    MetadataHeader header;
    header.set_epoch(epoch);
    for (const auto id : blobs)
        header.add_blob_list(id);
    for (const auto id : dictionary)
        header.add_dictionary_list(id);
    return header;
}

// Gives count consecutive ids from first on, so Range(100, 17) runs from 100 to 116.
std::vector<std::int32_t> Range(std::int32_t first, std::int32_t count)
{
    std::vector<std::int32_t> ids;
    for (std::int32_t i = 0; i < count; ++i)
        ids.push_back(first + i);
    return ids;
}

// The cut comes after sixteen elements: a list of 16 is shown whole, 17 ends with "+ 1 more items"
// and 20 with "+ 4 more items". An empty list has a text of its own.
TEST(IdListTextTest, ShowsSixteenElementsAndCountsTheRest)
{
    struct Case
    {
        std::vector<std::int32_t> ids;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{}, "( empty )"},
        {{7}, "(7)"},
        {{3, -1, 42}, "(3, -1, 42)"},
        {Range(1, 16), "(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)"},
        {Range(1, 17), "(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, + 1 more items)"},
        {Range(1, 20), "(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, + 4 more items)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IdListText(c.ids), c.text);
}

// Epochs are unsigned 64-bit numbers but are written as signed ones, so the largest value appears
// as -1.
TEST(IdListTextTest, WritesEpochsAsSignedNumbers)
{
    EXPECT_EQ(IdListText(std::vector<std::uint64_t>{5, UINT64_MAX}), "(5, -1)");
}

// The ids in use form a set, so a repeated creation adds nothing, yet each call still writes its
// line before and its line after the change.
TEST(BlockRecyclerTest, BlockCreatedTwiceKeepsOneIdAndLogsBothTimes)
{
    CImmediateBlockRecycler recycler;
    const CStoreLogCapture log;
    recycler.BlockCreated(4);
    recycler.BlockCreated(4);
    EXPECT_THAT(recycler.GetInUseBlocks(), ElementsAre(4));
    EXPECT_THAT(log.Lines(), ElementsAre("Tags::CBlockRecycler: BlockCreated blockid=4.",
                                         "Tags::CBlockRecycler: BlockCreated done, in-use-blocks=(4).",
                                         "Tags::CBlockRecycler: BlockCreated blockid=4.",
                                         "Tags::CBlockRecycler: BlockCreated done, in-use-blocks=(4)."));
}

// Passing on orphans empties the in-use set into the drain set and keeps what was already there.
// With nothing in use, the drain set stays at 1; after 2 and 3 are created, it holds all three.
TEST(BlockRecyclerTest, OrphanedBlocksMoveFromInUseToDrain)
{
    CImmediateBlockRecycler recycler;
    recycler.PassOnAgedBlocks({1});
    {
        const CStoreLogCapture log;
        recycler.PassOnOrphanedBlocks();
        EXPECT_THAT(recycler.GetDrainBlocks(), ElementsAre(1));
        EXPECT_THAT(log.Lines(),
                    ElementsAre("Tags::CBlockRecycler: PassOnOrphanedBlocks in-use-blocks=( empty ).",
                                "Tags::CBlockRecycler: PassOnOrphanedBlocks done, drain-blocks=(1)."));
    }
    recycler.BlockCreated(2);
    recycler.BlockCreated(3);
    recycler.PassOnOrphanedBlocks();
    EXPECT_THAT(recycler.GetInUseBlocks(), IsEmpty());
    EXPECT_THAT(recycler.GetDrainBlocks(), UnorderedElementsAre(1, 2, 3));
}

// Ageing works on the ids it is given and does not consult the in-use set. So 9 is drained
// although it was never created, 8 stays in both sets, and passing 9 twice keeps one entry.
TEST(BlockRecyclerTest, AgedBlocksJoinTheDrainAndLeaveTheInUseSetAlone)
{
    CImmediateBlockRecycler recycler;
    recycler.BlockCreated(8);
    recycler.PassOnAgedBlocks({8, 9});
    recycler.PassOnAgedBlocks({9});
    EXPECT_THAT(recycler.GetInUseBlocks(), ElementsAre(8));
    EXPECT_THAT(recycler.GetDrainBlocks(), UnorderedElementsAre(8, 9));
}

// Ids of the last epoch leave the in-use set without entering the drain set, which keeps them from
// being passed on as orphans later. The id 77 was not in use and is ignored.
TEST(BlockRecyclerTest, OverleapTakesOnlyTheGivenIdsOutOfUse)
{
    CImmediateBlockRecycler recycler;
    recycler.BlockCreated(1);
    recycler.BlockCreated(2);
    const CStoreLogCapture log;
    recycler.OverleapLastEpochBlocks({2, 77});
    EXPECT_THAT(recycler.GetInUseBlocks(), ElementsAre(1));
    EXPECT_THAT(recycler.GetDrainBlocks(), IsEmpty());
    EXPECT_THAT(log.Lines(),
                ElementsAre("Tags::CBlockRecycler: OverleapLastEpochBlocks lastEpochBlocks=(2, 77)."));
}

// Blocks and metadata epochs are erased from separate drain sets. Erasing an id that is not in the
// set changes nothing, but it is logged like the others.
TEST(BlockRecyclerTest, ErasingEvictedIdsIgnoresIdsThatAreNotDrained)
{
    CImmediateBlockRecycler recycler;
    recycler.PassOnAgedBlocks({1, 2});
    recycler.PassOnAgedMetadataBlocks({5, 6});
    {
        const CStoreLogCapture log;
        recycler.EraseEvictedBlocks({3});
        EXPECT_THAT(recycler.GetDrainBlocks(), UnorderedElementsAre(1, 2));
        EXPECT_THAT(log.Lines()[0], "Tags::CBlockRecycler: EraseEvictedBlocks evicted-blocks=(3).");
    }
    recycler.EraseEvictedBlocks({1});
    EXPECT_THAT(recycler.GetDrainBlocks(), ElementsAre(2));

    recycler.EraseEvictedMetadataBlocks({7});
    EXPECT_THAT(recycler.GetMetadataDrainBlocks(), UnorderedElementsAre(5, 6));
    // Capturing starts only now, so the lines of the erase calls above do not count in the exact
    // comparison below.
    const CStoreLogCapture log;
    recycler.EraseEvictedMetadataBlocks({5});
    EXPECT_THAT(recycler.GetMetadataDrainBlocks(), ElementsAre(6));
    EXPECT_THAT(log.Lines(),
                ElementsAre("Tags::CBlockRecycler: EraseEvictedMetadataBlocks evicted-blocks=(5).",
                            "Tags::CBlockRecycler: EraseEvictedMetadataBlocks done. metadata-blocks=(6)."));
}

TEST(BlockRecyclerTest, EmptySetsGiveEmptyLists)
{
    CImmediateBlockRecycler recycler;
    EXPECT_THAT(recycler.GetDrainBlocks(), IsEmpty());
    EXPECT_THAT(recycler.GetMetadataDrainBlocks(), IsEmpty());
    const CStoreLogCapture log;
    recycler.EraseEvictedBlocks({});
    EXPECT_THAT(log.Lines(),
                ElementsAre("Tags::CBlockRecycler: EraseEvictedBlocks evicted-blocks=( empty ).",
                            "Tags::CBlockRecycler: EraseEvictedBlocks done. drain-blocks=( empty )."));
}

// Ids 100 to 115 are written out and 116 is only counted. The call logs the list it was given
// first and the resulting drain set second.
TEST(BlockRecyclerTest, SeventeenDrainedIdsAreLoggedAsSixteenAndOneMore)
{
    CImmediateBlockRecycler recycler;
    const CStoreLogCapture log;
    recycler.PassOnAgedBlocks(Range(100, 17));
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "Tags::CBlockRecycler: PassOnAgedBlocks agedBlocks=(100, 101, 102, 103, 104, 105, 106, 107, "
              "108, 109, "
              "110, 111, 112, 113, 114, 115, + 1 more items).");
    // The set's own order is not promised: only the shape of the text.
    EXPECT_THAT(lines[1], testing::StartsWith("Tags::CBlockRecycler: PassOnAgedBlocks done, drain-blocks=("));
    EXPECT_THAT(lines[1], testing::EndsWith(", + 1 more items)."));
    // Sixteen ids have 15 commas between them, and one more stands before "+ 1 more items", which
    // makes 16. Counting starts at the bracket to leave out the comma after "done".
    EXPECT_EQ(
        std::count(lines[1].begin() + static_cast<std::ptrdiff_t>(lines[1].find('(')), lines[1].end(), ','),
        16);
}

// The ids are appended and the vector is not cleared, so the 99 already in it stays in front and a
// caller can gather several records in one list.
TEST(MetadataHistoryTest, CollectsIndexBlocksThenDictionaryBlocksAfterWhatIsThere)
{
    std::vector<std::int32_t> ids = {99};
    CollectBlockIds(Header(1, {4, 2}, {9, 7}), ids);
    EXPECT_THAT(ids, ElementsAre(99, 4, 2, 9, 7));
}

// The last record in the vector is the newest. Its blocks 5 and 6 leave the in-use set, which
// keeps them out of the orphans. Epoch 6 then drains blocks 3 and 4, epoch 5 drains 1 and 2, and
// the ids still in use, 7 and 8, go last. Block ids 5 and 6 and epochs 5 and 6 are different
// things that land in different sets.
TEST(MetadataHistoryTest, EpochsFiveSixSevenKeepSevenAndDrainTheRest)
{
    CImmediateBlockRecycler recycler;
    // This run created the blocks of 7 and two that no record lists.
    for (const std::int32_t id : {5, 6, 7, 8})
        recycler.BlockCreated(id);
    std::vector<MetadataHeader> history = {Header(5, {1}, {2}), Header(6, {3}, {4}), Header(7, {5}, {6})};

    const CStoreLogCapture log;
    RecycleMetadataHistory(recycler, history);

    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].epoch(), 7u);
    EXPECT_THAT(recycler.GetInUseBlocks(), IsEmpty());
    // 7 and 8 were created and are listed by no record: orphaned.
    EXPECT_THAT(recycler.GetDrainBlocks(), UnorderedElementsAre(1, 2, 3, 4, 7, 8));
    EXPECT_THAT(recycler.GetMetadataDrainBlocks(), UnorderedElementsAre(5, 6));
    // The newest record is settled first, then the older ones from the newest
    // back, each record's blocks before its epoch; the orphans go last.
    std::vector<std::string> steps;
    // Keeps the line that opens each call and drops the closing "done" line, which leaves one
    // entry per step.
    for (const std::string& line : log.Lines())
    {
        if (line.find(" done") == std::string::npos)
            steps.push_back(line);
    }
    // The last step accepts both orders of 7 and 8, since the order within the in-use set is not
    // fixed.
    EXPECT_THAT(steps, ElementsAre("Tags::CBlockRecycler: OverleapLastEpochBlocks lastEpochBlocks=(5, 6).",
                                   "Tags::CBlockRecycler: PassOnAgedBlocks agedBlocks=(3, 4).",
                                   "Tags::CBlockRecycler: PassOnAgedMetadataBlocks agedBlocks=(6).",
                                   "Tags::CBlockRecycler: PassOnAgedBlocks agedBlocks=(1, 2).",
                                   "Tags::CBlockRecycler: PassOnAgedMetadataBlocks agedBlocks=(5).",
                                   testing::AnyOf(
                                       "Tags::CBlockRecycler: PassOnOrphanedBlocks in-use-blocks=(7, 8).",
                                       "Tags::CBlockRecycler: PassOnOrphanedBlocks in-use-blocks=(8, 7).")));
}

// With a single record there is nothing older to age. Blocks 10 and 11 are listed and leave the
// in-use set, 12 is listed nowhere and is drained, and no epoch is drained.
TEST(MetadataHistoryTest, OneRecordSettlesItsBlocksAndDrainsOtherBlocksInUse)
{
    CImmediateBlockRecycler recycler;
    for (const std::int32_t id : {10, 11, 12})
        recycler.BlockCreated(id);
    std::vector<MetadataHeader> history = {Header(3, {10}, {11})};
    RecycleMetadataHistory(recycler, history);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].epoch(), 3u);
    EXPECT_THAT(recycler.GetDrainBlocks(), ElementsAre(12));
    EXPECT_THAT(recycler.GetMetadataDrainBlocks(), IsEmpty());
}

// Without a record, no block counts as belonging to a last epoch, so every created block is an
// orphan. The empty history is accepted and stays empty.
TEST(MetadataHistoryTest, EmptyHistoryOnlyDrainsTheOrphans)
{
    CImmediateBlockRecycler recycler;
    recycler.BlockCreated(1);
    std::vector<MetadataHeader> history;
    RecycleMetadataHistory(recycler, history);
    EXPECT_THAT(history, IsEmpty());
    EXPECT_THAT(recycler.GetDrainBlocks(), ElementsAre(1));
}

TEST(MetadataHistoryTest, ABlockSharedWithAnOlderRecordIsDrainedAllTheSame)
{
    CImmediateBlockRecycler recycler;
    recycler.BlockCreated(2);
    // Block 2 is in both records. The newest record only takes it out of use, and ageing epoch 1
    // then drains all the ids that record lists, 1 and 2, without comparing them with the newest
    // one.
    std::vector<MetadataHeader> history = {Header(1, {1, 2}, {}), Header(2, {2}, {})};
    RecycleMetadataHistory(recycler, history);
    EXPECT_THAT(recycler.GetDrainBlocks(), UnorderedElementsAre(1, 2));
    EXPECT_THAT(recycler.GetInUseBlocks(), IsEmpty());
}

}  // namespace
