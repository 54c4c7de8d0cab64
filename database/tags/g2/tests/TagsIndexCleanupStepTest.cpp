/*
 * Checks how TagsIndex drops the ids of removed objects in bounded passes. IndexOfEntries builds
 * entries of ten live ids plus a chosen number of stale ones, and RunPass cleans a copy, collects
 * its changed rows and replaces the snapshot. Calling RunPass again on the same variable therefore
 * continues from the result of the pass before.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

#include "database/tags/g2/TagsIndex.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
{
namespace
{

namespace Types = Brix::Common::DataDefinition::StaticObject;

/// Ids 0 to 99 exist; the ids from 1000 on belong to removed objects.
roaring::Roaring Existing()
{
    roaring::Roaring existing;
    // The range is half open, so 99 is the last id added and 100 is not in the set.
    existing.addRange(0, 100);
    return existing;
}

/// An entry of ids 0 to 9 and `stale` removed ids.
std::vector<int> IdsWithStale(int stale)
{
    std::vector<int> ids;
    for (int id = 0; id < 10; ++id)
    {
        ids.push_back(id);
    }
    for (int i = 0; i < stale; ++i)
    {
        ids.push_back(1000 + i);
    }
    return ids;
}

struct Pass
{
    bool fullDone = false;
    CleanupCounts counts;
    std::vector<TagsG2DataRow> rows;
};

/// One pass as the executor runs it: on a private copy of the snapshot,
/// collected and then published.
Pass RunPass(boost::shared_ptr<const TagsIndex>& snapshot)
{
    Pass pass;
    auto copy = boost::make_shared<TagsIndex>(*snapshot);
    pass.fullDone = copy->RunCleanupStep(Existing(), pass.counts);
    SaveCounts saved;
    copy->CollectChangedRows(pass.rows, saved);
    // The caller's pointer moves to the cleaned copy; whoever still holds the old snapshot keeps
    // seeing the old ids.
    snapshot = copy;
    return pass;
}

boost::shared_ptr<const TagsIndex> IndexOfEntries(int entries, int stale)
{
    auto index = boost::make_shared<TagsIndex>();
    for (int i = 0; i < entries; ++i)
    {
        index->ApplySet(true, "tag" + std::to_string(i), {{Types::COMPUTER, IdsWithStale(stale)}});
    }
    // Collecting clears the changed flags that ApplySet left. Without it the first pass would
    // return a row for each entry built here, and the tests could not tell which rows the cleanup
    // caused.
    std::vector<TagsG2DataRow> rows;
    SaveCounts counts;
    index->CollectChangedRows(rows, counts);
    return index;
}

// The threshold is ten: 10 stale ids are skipped and merely counted, 11 are removed. An entry
// without stale ids counts as a no-op, so each case raises exactly one of the three counters.
TEST(TagsIndexCleanupStepTest, CleansOnlyEntriesWithMoreStaleIdsThanTheThreshold)
{
    struct Case
    {
        int stale;
        std::uint64_t noOp, skipped, skippedBits, cleaned, cleanedBits;
    };
    for (const Case& c : std::vector<Case>{{0, 1, 0, 0, 0, 0},
                                           {1, 0, 1, 1, 0, 0},
                                           {10, 0, 1, 10, 0, 0},
                                           {11, 0, 0, 0, 1, 11},
                                           {500, 0, 0, 0, 1, 500}})
    {
        SCOPED_TRACE(c.stale);
        auto snapshot = IndexOfEntries(1, c.stale);
        const auto published = snapshot;
        const Pass pass = RunPass(snapshot);
        EXPECT_TRUE(pass.fullDone);
        EXPECT_EQ(pass.counts.Total, 1U);
        EXPECT_EQ(pass.counts.NoOp, c.noOp);
        EXPECT_EQ(pass.counts.Skipped, c.skipped);
        EXPECT_EQ(pass.counts.SkippedBitSum, c.skippedBits);
        EXPECT_EQ(pass.counts.Cleaned, c.cleaned);
        EXPECT_EQ(pass.counts.CleanedBitSum, c.cleanedBits);
        EXPECT_EQ(pass.rows.size(), c.cleaned);
        // With 10 stale ids the entry keeps 20 ids; with 11 it falls back to its 10 live ones.
        const std::size_t left = c.cleaned != 0 ? 10 : 10 + c.stale;
        EXPECT_EQ(snapshot->GetBitmap("tag0", Types::COMPUTER).cardinality(), left);
        // The published snapshot that the pass copied keeps its ids.
        EXPECT_EQ(published->GetBitmap("tag0", Types::COMPUTER).cardinality(), 10U + c.stale);
    }
}

// Each of the 250 entries has 11 stale ids, just enough to be cleaned. The passes clean 100, 100
// and 50, and only the last reports that it is done, while Total stays at 250 even for a pass that
// stops early.
TEST(TagsIndexCleanupStepTest, PassesCleanAtMostAHundredEntriesEach)
{
    auto snapshot = IndexOfEntries(250, 11);
    std::vector<std::uint64_t> cleaned;
    std::vector<bool> done;
    for (int i = 0; i < 3; ++i)
    {
        const Pass pass = RunPass(snapshot);
        cleaned.push_back(pass.counts.Cleaned);
        done.push_back(pass.fullDone);
        EXPECT_EQ(pass.rows.size(), pass.counts.Cleaned);
        EXPECT_EQ(pass.counts.Total, 250U);
    }
    EXPECT_THAT(cleaned, ::testing::ElementsAre(100, 100, 50));
    EXPECT_THAT(done, ::testing::ElementsAre(false, false, true));
}

// The hundredth cleaning falls on the last entry, yet the pass reports unfinished because it
// reached its limit. A further pass that finds nothing to clean is needed to report completion.
TEST(TagsIndexCleanupStepTest, AHundredCleanedEntriesEndThePassEvenAtTheLastEntry)
{
    auto snapshot = IndexOfEntries(100, 20);
    const Pass first = RunPass(snapshot);
    EXPECT_FALSE(first.fullDone);
    EXPECT_EQ(first.counts.Cleaned, 100U);
    const Pass second = RunPass(snapshot);
    EXPECT_TRUE(second.fullDone);
    EXPECT_EQ(second.counts.NoOp, 100U);
    EXPECT_TRUE(second.rows.empty());
}

TEST(TagsIndexCleanupStepTest, AnEntryWhoseObjectsAllVanishedIsDeleted)
{
    auto index = boost::make_shared<TagsIndex>();
    // Eleven ids, one more than the threshold, and none of them exists, so cleaning leaves the
    // entry empty.
    index->ApplySet(true, "gone",
                    {{Types::COMPUTER, {2000, 2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008, 2009, 2010}}});
    index->ApplySet(true, "kept", {{Types::COMPUTER, {1, 2}}});
    std::vector<TagsG2DataRow> rows;
    SaveCounts counts;
    index->CollectChangedRows(rows, counts);
    boost::shared_ptr<const TagsIndex> snapshot = index;

    const Pass pass = RunPass(snapshot);
    ASSERT_EQ(pass.rows.size(), 1U);
    EXPECT_EQ(pass.rows[0].tagName, "gone");
    // A row without data stands for an entry that has become empty.
    EXPECT_FALSE(pass.rows[0].data);
    EXPECT_THAT(snapshot->GetTagNames(), ::testing::ElementsAre("kept"));
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
