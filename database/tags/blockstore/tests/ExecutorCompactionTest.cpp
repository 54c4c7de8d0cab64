/*
 * Tests compaction of the tag store against a real database: when it runs, what may happen beside
 * it and what survives a failure. A step hook interrupts the store phase at a chosen point, either
 * to work from another thread or to throw. The outcome is then judged by loading a second
 * executor, which sees what was stored and not the first one's memory. The hook is shared by all
 * executors of the process, so a test resets it before it goes on.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "database/tags/blockstore/CompactionNecessityInfo.h"
#include "database/tags/blockstore/DefaultCompactAsyncRunStrategy.h"
#include "database/tags/blockstore/tests/ExecutorDatabase.h"
#include "database/tags/blockstore/tests/StoreLogCapture.h"

namespace
{

namespace Tags = Brix::Common::DataDefinition::Tags;
using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Testing::AllOfTags;
using Brix::Testing::CExecutorDatabase;
using Brix::Testing::CStoreLogCapture;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;
using Names = CExecutor::Names;

// Stands for a strategy that fails while deciding. The executor must take that as a yes and
// compact.
class CThrowingStrategy : public ICompactAsyncRunStrategy
{
public:
    bool ShouldRunCompaction(const ICompactionNecessityInfo&) const override
    {
        throw std::runtime_error("no figures");
    }
};

class ExecutorCompactionTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { CExecutorDatabase::Open(); }
    static void TearDownTestSuite() { CExecutorDatabase::Close(); }
    // Clearing removes the hooks as well as the rows. Doing it again in TearDown keeps a hook of a
    // test that stopped early from reaching beyond that test.
    void SetUp() override { CExecutorDatabase::Clear(); }
    void TearDown() override { CExecutorDatabase::Clear(); }

    static Names Query(CExecutor& executor, const std::string& tag)
    {
        return executor.Query(AllOfTags(Names{tag}));
    }
    static long long MetadataRecords()
    {
        return CExecutorDatabase::Count("SELECT COUNT(*) FROM tbl_tags_metadata");
    }
};

TEST_F(ExecutorCompactionTest, TheDefaultStrategyCompactsOnlyAChangedStore)
{
    // Made by hand because CExecutorDatabase::Loaded() removes the run strategy, and here the
    // default one is under test.
    auto executor = std::make_shared<CExecutor>(CExecutorDatabase::Mapper());
    executor->Load();
    CStoreLogCapture log;
    executor->CompactAsync();
    EXPECT_EQ(executor->GetEpoch(), 0u);
    // Counted before the later call that the strategy also refuses, so exactly one line is
    // expected.
    EXPECT_THAT(log.LinesWith("Tags::CExecutor: Async compaction cancelled by used strategy."), SizeIs(1));

    executor->Set("t", {"a"});
    executor->CompactAsync();
    // There is a change and no earlier success, which is enough for the default strategy.
    EXPECT_EQ(executor->GetEpoch(), 1u);
    // Nothing changed since, and the last success is recent.
    executor->CompactAsync();
    EXPECT_EQ(executor->GetEpoch(), 1u);

    executor->SetRunStrategy(std::make_shared<CThrowingStrategy>());
    executor->CompactAsync();
    // Nothing has changed since epoch 1, so this step comes from the strategy's exception alone.
    EXPECT_EQ(executor->GetEpoch(), 2u);
    EXPECT_THAT(
        log.LinesWith("Tags::CExecutor: Async compaction strategy error 'no figures'. Running compaction."),
        SizeIs(1));
}

// The store phase runs without the reader/writer lock: queries and sets go
// on, the sets into the new active table, and a second compaction returns
// at once.
TEST_F(ExecutorCompactionTest, QueriesSetsAndASecondCompactionDuringTheStorePhase)
{
    auto executor = CExecutorDatabase::Loaded();
    executor->Set("t", {"a", "b"});
    CStoreLogCapture log;
    // The hook may be called for several stored blocks, but the other thread's work should happen
    // once.
    bool done = false;
    CExecutor::SetStoreStepHook(
        [&](CExecutor::StoreStep step)
        {
            if (step != CExecutor::StoreStep::BlockStored || done)
                return;
            done = true;
            std::thread other(
                [&]
                {
                    EXPECT_THAT(Query(*executor, "t"), ElementsAre("a", "b"));
                    executor->Set("u", {"c"});
                    executor->CompactAsync();
                });
            // Joining inside the hook holds the store phase at this step until the other thread is
            // through. If one of its calls had to wait for the compaction, the test would hang
            // here.
            other.join();
        });
    executor->CompactAsync();
    // The hook refers to local variables of this test and must be gone before they are.
    CExecutor::SetStoreStepHook({});
    EXPECT_THAT(log.LinesWith("Tags::CExecutor: Another async compaction is still running!"), SizeIs(1));
    EXPECT_EQ(executor->GetEpoch(), 1u);
    // The set made during the store phase went into the table that became active with the switch,
    // so the compaction under way does not truncate it.
    EXPECT_EQ(CExecutorDatabase::Count("SELECT COUNT(*) FROM tbl_tags_zag WHERE frame = 'u'"), 1);

    // The new executor has to combine the stored snapshot, which holds t, with the journal row for
    // u.
    auto loaded = CExecutorDatabase::Loaded();
    EXPECT_THAT(Query(*loaded, "t"), ElementsAre("a", "b"));
    EXPECT_THAT(Query(*loaded, "u"), ElementsAre("c"));
}

// Once the metadata record is stored its blocks are the snapshot in use: a
// failure in the steps after it must not hand them to the eviction, and the
// retry only finishes those steps.
TEST_F(ExecutorCompactionTest, FailureAfterTheMetadataRecordKeepsTheNewSnapshot)
{
    auto executor = CExecutorDatabase::Loaded();
    executor->Set("t", {"a"});
    executor->CompactAsync();
    executor->Set("u", {"b"});
    CExecutor::SetStoreStepHook(
        [](CExecutor::StoreStep step)
        {
            if (step == CExecutor::StoreStep::PassiveTruncated)
                throw std::runtime_error("truncation refused");
        });
    EXPECT_THROW(executor->CompactAsync(), std::runtime_error);
    CExecutor::SetStoreStepHook({});
    executor->DropEvictedBlocks();
    // The eviction removed the record of epoch 1. The one left belongs to the attempt that threw,
    // and u can be read from it.
    EXPECT_EQ(MetadataRecords(), 1);
    EXPECT_THAT(Query(*CExecutorDatabase::Loaded(), "u"), ElementsAre("b"));

    executor->CompactAsync();
    executor->DropEvictedBlocks();
    // The failed attempt had already reached epoch 2, and finishing it does not count as a further
    // compaction.
    EXPECT_EQ(executor->GetEpoch(), 2u);
    EXPECT_EQ(MetadataRecords(), 1);
    EXPECT_EQ(CExecutorDatabase::Count("SELECT COUNT(*) FROM tbl_tags_attribute"), 0);
    auto loaded = CExecutorDatabase::Loaded();
    EXPECT_THAT(Query(*loaded, "t"), ElementsAre("a"));
    EXPECT_THAT(Query(*loaded, "u"), ElementsAre("b"));
}

// After a load the newest stored snapshot stays in use until the next one is
// stored: a compaction that fails before its metadata record, followed by the
// eviction, leaves the loaded snapshot loadable.
TEST_F(ExecutorCompactionTest, FailedCompactionAfterALoadKeepsTheLoadedSnapshot)
{
    {
        // The writer leaves a snapshot with a and b under t. It is gone before the next executor
        // loads, so that one knows the snapshot from the database alone.
        auto writer = CExecutorDatabase::Loaded();
        writer->Set("t", {"a"});
        writer->CompactAsync();
        writer->Set("t", {"b"});
        writer->CompactAsync();
    }
    auto executor = CExecutorDatabase::Loaded();
    executor->Set("u", {"c"});
    CExecutor::SetStoreStepHook(
        [](CExecutor::StoreStep step)
        {
            // A block is stored before the metadata record that would list it, so this failure
            // leaves no new snapshot behind.
            if (step == CExecutor::StoreStep::BlockStored)
                throw std::runtime_error("block refused");
        });
    EXPECT_THROW(executor->CompactAsync(), std::runtime_error);
    CExecutor::SetStoreStepHook({});
    executor->DropEvictedBlocks();
    auto loaded = CExecutorDatabase::Loaded();
    // These come from the snapshot that was loaded, while u comes from its journal row, which a
    // failed compaction must not have removed.
    EXPECT_THAT(Query(*loaded, "t"), ElementsAre("a", "b"));
    EXPECT_THAT(Query(*loaded, "u"), ElementsAre("c"));
}

// Loaded() sets no strategy, so the compaction runs although nothing has changed. Even without
// tags it stores one block and one metadata record, and a load of them must give an empty store,
// not an error.
TEST_F(ExecutorCompactionTest, CompactingTheEmptyStoreWritesAnEmptySnapshot)
{
    auto executor = CExecutorDatabase::Loaded();
    executor->CompactAsync();
    EXPECT_EQ(MetadataRecords(), 1);
    EXPECT_EQ(CExecutorDatabase::StoredBlockIds().size(), 1u);
    Names tags;
    CExecutorDatabase::Loaded()->GetTagNames(tags);
    EXPECT_THAT(tags, IsEmpty());
}

}  // namespace
