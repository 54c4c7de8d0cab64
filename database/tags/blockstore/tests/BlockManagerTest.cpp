/*
 * Tests the block manager, which issues block ids, remembers which ids exist and holds the shared
 * memory behind them. Init sets the highest id used so far and registers the stored ids; NewBinid
 * and NextBinid then count on from there. NewBinid also registers the id and reports it to the
 * recycler, while NextBinid leaves registration to a later RegisterBlock call. Freeing memory
 * keeps an id known, whereas evicting makes the manager forget it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

#include "database/tags/blockstore/BlockManager.h"
#include "database/tags/blockstore/ImmediateBlockRecycler.h"
#include "database/tags/blockstore/tests/StoreLogCapture.h"

namespace
{

using Brix::Database::Common::DAL::OdbcOtl::Server::BlockRecord;
using Brix::Database::Common::DAL::OdbcOtl::Server::CBlockManager;
using Brix::Database::Common::DAL::OdbcOtl::Server::CImmediateBlockRecycler;
using Brix::Database::Common::DAL::OdbcOtl::Server::kBlockSize;
using Brix::Testing::CStoreLogCapture;
using testing::ElementsAre;
using testing::IsEmpty;

class BlockManagerTest : public testing::Test
{
protected:
    // Must be declared before the manager, which receives its address: members are built in this
    // order and destroyed in reverse, so the recycler outlives the manager.
    CImmediateBlockRecycler m_recycler;
    CBlockManager m_manager{&m_recycler};
};

// Returns the text of a std::runtime_error thrown by the call, or "no error" if it returns
// normally. Exceptions of other types pass through and fail the test.
std::string ErrorOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "no error";
}

// The next id follows from the first argument, 100, and not from the largest listed id, 7. The id
// 3 is listed twice but registered once, hence two blocks, while the log line repeats the list as
// it was given.
TEST_F(BlockManagerTest, InitRegistersStoredIdsAndNewIdsContinueAboveTheHighest)
{
    const CStoreLogCapture log;
    m_manager.Init(100, {3, 7, 3});
    EXPECT_EQ(m_manager.GetBlockCount(), 2u);
    EXPECT_TRUE(m_manager.HasBlock(3));
    EXPECT_TRUE(m_manager.HasBlock(7));
    // Loaded blocks were not created: the recycler hears only of 101.
    EXPECT_THAT(m_recycler.GetInUseBlocks(), IsEmpty());
    EXPECT_EQ(m_manager.NewBinid(), 101);
    EXPECT_THAT(m_recycler.GetInUseBlocks(), ElementsAre(101));
    EXPECT_TRUE(m_manager.HasBlock(101));
    EXPECT_EQ(log.Lines().at(0), "Tags::CBlockManager: Init maxBlockId=100, ids=(3, 7, 3).");
    EXPECT_EQ(log.Lines().at(1), "Tags::CBlockManager: NewBinid ret=101.");
}

// The counter moves on even when the id turns out to be taken. The failing call uses up 101
// without telling the recycler, so a retry gets 102 and does not fail on the same id again.
TEST_F(BlockManagerTest, NewBinidOnAStoredIdFailsAndTheNextCallTakesTheFollowingId)
{
    m_manager.Init(100, {101});
    EXPECT_THAT(ErrorOf([&] { m_manager.NewBinid(); }), testing::HasSubstr("101 already exists in storage"));
    EXPECT_THAT(m_recycler.GetInUseBlocks(), IsEmpty());
    EXPECT_EQ(m_manager.NewBinid(), 102);
    EXPECT_EQ(m_manager.GetBlockCount(), 2u);
}

TEST_F(BlockManagerTest, NextBinidCountsOnWithoutRegistering)
{
    m_manager.Init(41, {});
    // Capturing starts after Init, so its log line is not among those compared below. NextBinid
    // logs under the name NewBinid.
    const CStoreLogCapture log;
    EXPECT_EQ(m_manager.NextBinid(), 42);
    EXPECT_EQ(m_manager.NextBinid(), 43);
    EXPECT_FALSE(m_manager.HasBlock(42));
    EXPECT_THAT(m_recycler.GetInUseBlocks(), IsEmpty());
    EXPECT_THAT(log.Lines(), ElementsAre("Tags::CBlockManager: NewBinid ret=42.",
                                         "Tags::CBlockManager: NewBinid ret=43."));
}

// An id from Init has no memory yet, so its handle is an empty record that callers must check
// before use. Only an id that was never registered throws.
TEST_F(BlockManagerTest, BlockHandleOfARegisteredIdIsEmptyAndOfAnUnknownIdFails)
{
    m_manager.Init(10, {5});
    const BlockRecord record = m_manager.BlockHandle(5);
    EXPECT_EQ(record.m_block, nullptr);
    EXPECT_EQ(record.m_memory, nullptr);
    EXPECT_EQ(record.m_size, 0);
    EXPECT_EQ(ErrorOf([&] { m_manager.BlockHandle(6); }), "Cannot find block with blockid=6");
}

TEST_F(BlockManagerTest, AllocatedMemoryIsZeroFilledAndSharedByEveryHandle)
{
    BlockRecord record;
    m_manager.AllocateBlockMemory(record);
    ASSERT_NE(record.m_memory, nullptr);
    EXPECT_EQ(record.m_size, kBlockSize);
    EXPECT_TRUE(std::all_of(record.m_memory.get(), record.m_memory.get() + kBlockSize,
                            [](std::uint8_t byte) { return byte == 0; }));
    record.m_memory[kBlockSize - 1] = 0x5A;
    const std::int32_t id = m_manager.NextBinid();
    ASSERT_TRUE(m_manager.RegisterBlock(id, record));
    // A second registration of the same id returns false and keeps the first record, as the 0x5A
    // read back below shows.
    EXPECT_FALSE(m_manager.RegisterBlock(id, BlockRecord{}));
    EXPECT_EQ(m_manager.BlockHandle(id).m_memory[kBlockSize - 1], 0x5A);

    // New memory replaces the old reference; the block manager's copy stays.
    const auto previous = record.m_memory;
    m_manager.AllocateBlockMemory(record);
    EXPECT_NE(record.m_memory, previous);
    EXPECT_EQ(record.m_memory[kBlockSize - 1], 0);
    EXPECT_EQ(m_manager.BlockHandle(id).m_memory, previous);
}

TEST_F(BlockManagerTest, FreeingMemoryKeepsTheIdKnown)
{
    BlockRecord record;
    m_manager.AllocateBlockMemory(record);
    m_manager.RegisterBlock(1, record);
    // Gives up the test's own reference to the memory, which leaves the handle held by the
    // manager.
    record = {};
    const CStoreLogCapture log;
    m_manager.FreeMemoryFromBlock(1);
    // Freeing an unknown id is logged but neither throws nor registers the id.
    m_manager.FreeMemoryFromBlock(2);
    EXPECT_TRUE(m_manager.HasBlock(1));
    EXPECT_FALSE(m_manager.HasBlock(2));
    const BlockRecord freed = m_manager.BlockHandle(1);
    EXPECT_EQ(freed.m_memory, nullptr);
    EXPECT_EQ(freed.m_size, 0);
    EXPECT_EQ(log.Lines().at(0), "Tags::CBlockManager: FreeMemoryFromBlock blockID=1.");
    EXPECT_EQ(log.Lines().at(1), "Tags::CBlockManager: FreeMemoryFromBlock blockID=2.");
}

// Evicting 2 and 8 removes only 2, since 8 is not known, and leaves two of the three blocks. The
// counter is not touched, so the next id is 10, one above the 9 given to Init.
TEST_F(BlockManagerTest, EvictBlocksForgetsKnownIdsAndSkipsOthers)
{
    m_manager.Init(9, {1, 2, 3});
    {
        const CStoreLogCapture log;
        m_manager.EvictBlocks({});
        EXPECT_THAT(log.Lines(), ElementsAre("Tags::CBlockManager: EvictBlocks blockIDs=( empty ).",
                                             "Tags::CBlockManager: EvictBlocks done, m_blocks.size()=3."));
    }
    const CStoreLogCapture log;
    m_manager.EvictBlocks({2, 8});
    EXPECT_FALSE(m_manager.HasBlock(2));
    EXPECT_TRUE(m_manager.HasBlock(1));
    EXPECT_THAT(log.Lines(), ElementsAre("Tags::CBlockManager: EvictBlocks blockIDs=(2, 8).",
                                         "Tags::CBlockManager: EvictBlocks done, m_blocks.size()=2."));
    // An evicted id is never issued again.
    EXPECT_EQ(m_manager.NewBinid(), 10);
}

}  // namespace
