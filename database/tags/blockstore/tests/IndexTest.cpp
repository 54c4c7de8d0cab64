/*
 * Exercises CIndex, a map from names to shared bit fragments that also keeps tombstones of removed
 * names, a modified flag and a compaction mode. Switching compaction on freezes a snapshot, which
 * GetCompactionData hands out; from then on a writer gets a private copy through
 * GetUpdatableFragmentBy, while readers share what is there. The tests compare fragment pointers,
 * not just contents, to tell a copy from a shared fragment. Error and report texts are compared in
 * full, so a change of wording in CIndex shows up here.
 */
#include "database/tags/blockstore/Index.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using ::testing::ThrowsMessage;

TEST(IndexTest, EmptyIndexReportsNothingAndHasNoSize)
{
    const CIndex index;
    const auto [estimate, text] = index.GetMemoryReport();
    EXPECT_EQ(estimate, 0U);
    EXPECT_EQ(text, "CIndex: data empty, deleted-data empty, total estimated memory usage=0 B.");
    EXPECT_THAT([&] { index.GetBoolArraySizeInBits(); },
                ThrowsMessage<std::runtime_error>(
                    "CIndex::GetBoolArraySizeInBits can not be called for empty index."));
}

TEST(IndexTest, MemoryReportCountsEntriesAndTombstones)
{
    CIndex index;
    for (const char* name : {"a", "b", "c", "d", "e"})
    {
        index.GetOrCreateFragment(name, 1000);
    }
    bool removed = false;
    // Five names less these two leave three live entries, and each removal adds a tombstone that
    // the report counts separately.
    index.Remove("d", removed);
    index.Remove("e", removed);
    const auto [estimate, text] = index.GetMemoryReport();
    EXPECT_EQ(estimate, 1270U);
    EXPECT_EQ(text,
              "CIndex: data count=3 1st 1000 bits long, deleted-data count=2, total estimated memory "
              "usage=1270 B.");
}

TEST(IndexTest, RemoveLeavesOneTombstonePerName)
{
    CIndex index;
    // Starting from true shows that Remove writes the flag even when the name is unknown.
    bool removed = true;
    index.Remove("unknown", removed);
    EXPECT_FALSE(removed);
    EXPECT_FALSE(index.IsModified());

    auto fragment = std::make_shared<Fragment>(64);
    fragment->set(1);
    // The second round puts the name back and removes it again, which must not add a second
    // tombstone.
    for (int round = 0; round < 2; ++round)
    {
        index.InsertIfAbsent("tag", fragment);
        // Clears what earlier calls may have set, so that the flag checked below comes from Remove
        // alone.
        index.ClearModified();
        index.Remove("tag", removed);
        EXPECT_TRUE(removed);
        EXPECT_TRUE(index.IsModified());
        EXPECT_FALSE(index.Contains("tag"));
    }
    ASSERT_EQ(index.GetDeletedEntries().size(), 1U);
    const CIndexEntry& tombstone = index.GetDeletedEntries().at("tag");
    EXPECT_TRUE(tombstone.m_deleted);
    EXPECT_EQ(tombstone.m_fragment, nullptr);
    EXPECT_EQ(tombstone.m_storedBlockId, -1);
    // The index let go of the fragment.
    EXPECT_EQ(fragment.use_count(), 1);
}

TEST(IndexTest, WritersDuringCompactionGetPrivateCopies)
{
    CIndex index;
    index.GetOrCreateFragment("kept", 64)->set(1);
    index.GetOrCreateFragment("changed", 64)->set(2);
    index.GetOrCreateFragment("removed", 64)->set(3);
    index.SetCompactionRunning(true);
    const FragmentPtr snapshotFragment = index.GetCompactionData().at("changed").m_fragment;

    // The first write access during the compaction puts a copy into the live data; later accesses
    // return that same copy, so earlier changes such as bit 40 are not lost.
    const FragmentPtr copy = index.GetUpdatableFragmentBy("changed");
    copy->set(40);
    EXPECT_NE(copy, snapshotFragment);
    EXPECT_FALSE(snapshotFragment->get(40));
    EXPECT_EQ(index.GetUpdatableFragmentBy("changed"), copy);
    EXPECT_EQ(index.GetReadableFragmentBy("changed"), copy);
    // Reading never copies.
    EXPECT_EQ(index.GetReadableFragmentBy("kept"), index.GetCompactionData().at("kept").m_fragment);

    bool removed = false;
    index.Remove("removed", removed);
    index.GetOrCreateFragment("added", 64);
    const auto& snapshot = index.GetCompactionData();
    // Removing and adding touch the live data alone: the snapshot still has "kept", "changed" and
    // "removed".
    EXPECT_EQ(snapshot.size(), 3U);
    EXPECT_TRUE(snapshot.contains("removed"));
    EXPECT_FALSE(snapshot.contains("added"));

    // After the compaction the next one copies afresh.
    index.SetCompactionRunning(false);
    EXPECT_THAT([&] { index.GetCompactionData(); },
                ThrowsMessage<std::runtime_error>(
                    "CIndex::GetCompactionData() can be called only during compaction."));
    index.SetCompactionRunning(true);
    // The fragment copied last time now belongs to the new snapshot, so handing it to a writer
    // again would alter data being compacted.
    EXPECT_NE(index.GetUpdatableFragmentBy("changed"), copy);
}

TEST(IndexTest, SetAllSizesGrowsAndCutsEveryFragment)
{
    CIndex index;
    index.GetOrCreateFragment("one", 64)->set(63);
    index.GetOrCreateFragment("two", 10)->set(9);
    index.SetAllSizesInBits(65);
    for (const char* name : {"one", "two"})
    {
        SCOPED_TRACE(name);
        const FragmentPtr fragment = index.GetReadableFragmentBy(name);
        EXPECT_EQ(fragment->sizeInBits(), 65U);
        // 65 bits need a second word; just its lowest bit is in use, and it must be zero after
        // growing.
        EXPECT_EQ(fragment->numberOfWords(), 2U);
        EXPECT_EQ(fragment->getWord(1), 0UL);
    }
    EXPECT_EQ(index.GetBoolArraySizeInBits(), 65U);

    // During a compaction the snapshot keeps its sizes; cut bits stay cleared.
    index.SetCompactionRunning(true);
    // Nine bits leave positions 0 to 8, so bit 9 of "two" is cut off. Growing to 128 would bring
    // it back if the cut had not cleared it in the word.
    index.SetAllSizesInBits(9);
    EXPECT_EQ(index.GetCompactionData().at("two").m_fragment->sizeInBits(), 65U);
    index.SetAllSizesInBits(128);
    EXPECT_EQ(index.GetReadableFragmentBy("two")->numberOfOnes(), 0U);
    EXPECT_TRUE(index.GetCompactionData().at("two").m_fragment->get(9));
}

TEST(IndexTest, CreateSetAndInsertKeepOrReplaceAsNamed)
{
    CIndex index;
    const FragmentPtr created = index.GetOrCreateFragment("tag", 64);
    EXPECT_TRUE(index.IsModified());
    // The size counts only on creation: asking for 128 bits returns the existing 64-bit fragment
    // unresized.
    EXPECT_EQ(index.GetOrCreateFragment("tag", 128), created);
    EXPECT_EQ(created->sizeInBits(), 64U);

    const auto other = std::make_shared<Fragment>(5);
    index.InsertIfAbsent("tag", other);
    EXPECT_EQ(index.GetReadableFragmentBy("tag"), created);

    FragmentPtr replacement = std::make_shared<Fragment>(7);
    // Taken before the move, because SetFragment takes over the pointer and leaves the caller's
    // one null.
    const Fragment* replacementAddress = replacement.get();
    index.SetFragment("tag", std::move(replacement));
    EXPECT_EQ(replacement, nullptr);
    EXPECT_EQ(index.GetReadableFragmentBy("tag").get(), replacementAddress);
    EXPECT_EQ(index.GetReadableFragmentBy("absent"), nullptr);
    EXPECT_EQ(index.GetUpdatableFragmentBy("absent"), nullptr);
    EXPECT_EQ(index.CountOutdated(), 0U);
    index.ClearModified();
    EXPECT_FALSE(index.IsModified());
}

TEST(IndexTest, BrokenEntryIsRefusedButReported)
{
    CIndex index;
    // A null fragment is accepted here; the error comes when the entry is used.
    index.SetFragment("broken", nullptr);
    const struct
    {
        const char* text;
        std::function<void()> call;
    } cases[] = {
        {"CIndex::GetReadableFragmentBy: Invalid entry found.",
         [&] { index.GetReadableFragmentBy("broken"); }},
        {"CIndex::GetUpdatableFragmentBy(): Invalid entry found.",
         [&] { index.GetUpdatableFragmentBy("broken"); }},
        {"CIndex::GetBoolArraySizeInBits: Invalid 1st entry.", [&] { index.GetBoolArraySizeInBits(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_THAT(c.call, ThrowsMessage<std::runtime_error>(c.text));
    }
    EXPECT_EQ(
        index.GetMemoryReport().second,
        "CIndex: data count=1 1st 0 bits long, deleted-data empty, total estimated memory usage=129 B.");
    // With a compaction running, the same call first tries to copy the entry, so the error comes
    // from the copying step with another text.
    index.SetCompactionRunning(true);
    EXPECT_THAT(
        [&] { index.GetUpdatableFragmentBy("broken"); },
        ThrowsMessage<std::runtime_error>("CIndex::CopyEntryDataDuringCompaction(): Invalid entry found."));
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
