/*
 * Checks the answers of the query calls and the rows that the write calls leave behind. Tests
 * change tags through Set, UnSet and RemoveAttributes, then query the same executor, a newly
 * loaded one, or one loaded after a compaction, and count journal and attribute rows by SQL.
 * Objects get columns in the order in which they are first set, and Query returns them in column
 * order, which is why many expectations are ordered. Two tests use an executor without a mapper,
 * which works in memory alone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/tags/blockstore/tests/ExecutorDatabase.h"

namespace
{

using Brix::Database::Common::DAL::OdbcOtl::Server::CExecutor;
using Brix::Testing::AllOfTags;
using Brix::Testing::CExecutorDatabase;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;
using testing::UnorderedElementsAre;
using Names = CExecutor::Names;

// The exact text with which write calls are refused after a failed commit.
constexpr const char* kReadOnly = "Operation not possible because of memory errors detected.";

class ExecutorQueriesTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { CExecutorDatabase::Open(); }
    static void TearDownTestSuite() { CExecutorDatabase::Close(); }
    void SetUp() override { CExecutorDatabase::Clear(); }
    void TearDown() override { CExecutorDatabase::Clear(); }

    static Names Query(CExecutor& executor, std::vector<std::string> tags)
    {
        return executor.Query(AllOfTags(std::move(tags)));
    }
    // Sorts the names so that tests need not depend on the order of GetTagNames; the sort is by
    // bytes, so "Red" comes before "blue".
    static Names TagNames(CExecutor& executor)
    {
        Names names;
        executor.GetTagNames(names);
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The same answers from memory, from the journals after a restart and from a
// snapshot after a compaction and a restart.
TEST_F(ExecutorQueriesTest, AnswersTheSameFromMemoryJournalAndSnapshot)
{
    auto executor = CExecutorDatabase::Loaded();
    executor->Set("red", {"a", "b", "c"});
    executor->Set("blue", {"b", "c", "d"});
    executor->Set("Red", {"d"});

    // Shared by the three stages, so a difference between memory, journal and snapshot fails here.
    // The columns are a=0, b=1, c=2 and d=3.
    const auto check = [](CExecutor& loaded)
    {
        EXPECT_THAT(Query(loaded, {"red", "blue"}), ElementsAre("b", "c"));
        EXPECT_THAT(Query(loaded, {"Red"}), ElementsAre("d"));
        EXPECT_THAT(Query(loaded, {"green"}), IsEmpty());
        EXPECT_THAT(TagNames(loaded), ElementsAre("Red", "blue", "red"));
        // The repeated "c" gives one entry and the unknown "x" none. With false as the second
        // argument the objects found are still listed, but with an empty tag string.
        EXPECT_THAT(loaded.GetTagsOfAttributes({"d", "c", "x", "c"}, true),
                    UnorderedElementsAre(Pair("c", "blue,red"), Pair("d", "Red,blue")));
        EXPECT_THAT(loaded.GetTagsOfAttributes({"d", "x"}, false), UnorderedElementsAre(Pair("d", "")));
        // "red" holds both "a" and "b", "blue" only "b"; the unknown tag "green" is left out
        // instead of being counted as 0.
        EXPECT_THAT(loaded.CountTagUsage({"red", "green", "blue"}, {"a", "b", "x"}),
                    ElementsAre(Pair("red", 2u), Pair("blue", 1u)));
    };
    check(*executor);
    // Loaded before any compaction, so its answers can only come from the journal and attribute
    // rows.
    auto fromJournal = CExecutorDatabase::Loaded();
    check(*fromJournal);
    fromJournal->CompactAsync();
    check(*CExecutorDatabase::Loaded());
}

TEST_F(ExecutorQueriesTest, NameGivenTwiceInOneSetGetsOneColumn)
{
    auto executor = CExecutorDatabase::Loaded();
    executor->Set("t", {"a", "a", "b"});
    executor->Set("u", {"b", "c", "c"});
    // Three rows for a, b and c: neither a repeat within one call nor the "b" already known from
    // "t" takes another column.
    EXPECT_EQ(CExecutorDatabase::Count("SELECT COUNT(*) FROM tbl_tags_attribute"), 3);
    EXPECT_THAT(Query(*executor, {"u"}), ElementsAre("b", "c"));
    auto loaded = CExecutorDatabase::Loaded();
    EXPECT_THAT(Query(*loaded, {"t"}), ElementsAre("a", "b"));
    loaded->CompactAsync();
    EXPECT_THAT(Query(*CExecutorDatabase::Loaded(), {"u"}), ElementsAre("b", "c"));
}

TEST_F(ExecutorQueriesTest, UnSetOfTheLastObjectRemovesTheTagAndJournalsTheMarker)
{
    auto executor = CExecutorDatabase::Loaded();
    executor->Set("t", {"a", "b"});
    executor->UnSet("t", {"a", "unknown"});
    EXPECT_THAT(Query(*executor, {"t"}), ElementsAre("b"));
    executor->UnSet("t", {"b"});
    EXPECT_THAT(TagNames(*executor), IsEmpty());
    EXPECT_THAT(executor->CountTagUsage({"t"}, {"a", "b"}), IsEmpty());
    // The marker has replaced the word rows of "t": it is the one row left in the journal, as the
    // next count shows.
    EXPECT_EQ(
        CExecutorDatabase::Count("SELECT COUNT(*) FROM tbl_tags_zig WHERE frame = 't' AND blockindex = -1 "
                                 "AND blockdata = -1"),
        1);
    EXPECT_EQ(CExecutorDatabase::Count("SELECT COUNT(*) FROM tbl_tags_zig"), 1);
    // A tag without a live entry: nothing happens, nothing is written.
    executor->UnSet("t", {"a"});
    executor->UnSet("never", {"a"});
    EXPECT_EQ(CExecutorDatabase::Count("SELECT COUNT(*) FROM tbl_tags_zig"), 1);
    EXPECT_THAT(TagNames(*CExecutorDatabase::Loaded()), IsEmpty());
}

// Removing an object flags its attribute row but leaves the tag words alone. Lookups by object
// name skip it at once, while Query, which reads the words, returns it until a compaction rebuilds
// the columns.
TEST_F(ExecutorQueriesTest, RemovedObjectsKeepTheirBitsUntilTheCompaction)
{
    auto executor = CExecutorDatabase::Loaded();
    executor->Set("t", {"a", "b", "c"});
    executor->RemoveAttributes({"a", "unknown"});
    EXPECT_EQ(CExecutorDatabase::Count("SELECT COUNT(*) FROM tbl_tags_attribute WHERE column_name = 'a' AND "
                                       "removed = 1"),
              1);
    EXPECT_THAT(executor->GetTagsOfAttributes({"a", "b"}, true), UnorderedElementsAre(Pair("b", "t")));
    EXPECT_THAT(executor->CountTagUsage({}, {"a", "b"}), ElementsAre(Pair("t", 1u)));
    EXPECT_THAT(Query(*executor, {"t"}), ElementsAre("a", "b", "c"));
    EXPECT_THAT(Query(*CExecutorDatabase::Loaded(), {"t"}), ElementsAre("a", "b", "c"));

    executor->CompactAsync();
    // "c" moved into the column of "a".
    EXPECT_THAT(Query(*executor, {"t"}), ElementsAre("c", "b"));
    auto reloaded = CExecutorDatabase::Loaded();
    EXPECT_THAT(Query(*reloaded, {"t"}), ElementsAre("c", "b"));
    // "a" is a new object now and gets a column of its own behind "c" and "b", so "t" does not get
    // it back.
    reloaded->Set("u", {"a"});
    EXPECT_THAT(Query(*reloaded, {"u"}), ElementsAre("a"));
    EXPECT_THAT(Query(*reloaded, {"t"}), ElementsAre("c", "b"));
    EXPECT_THAT(Query(*CExecutorDatabase::Loaded(), {"t"}), ElementsAre("c", "b"));
}

// The sparse count (few selected words among many) and the dense one, each
// with the built-in and the portable bit counting, against a plain count.
TEST_F(ExecutorQueriesTest, CountTagUsageAgreesOverMethodsAndInstructionSets)
{
    CExecutor executor(nullptr);
    Names all;
    // 1000 columns take 16 words of 64 bits, the last one partly filled.
    for (int i = 0; i < 1000; ++i)
        all.push_back("o" + std::to_string(i));
    executor.Set("every", all);
    Names thirds;
    Names sevenths;
    for (int i = 0; i < 1000; ++i)
    {
        if (i % 3 == 0)
            thirds.push_back(all[i]);
        if (i % 7 == 0)
            sevenths.push_back(all[i]);
    }
    executor.Set("thirds", thirds);
    executor.Set("sevenths", sevenths);

    // Counts by plain name search and keeps the order in which the tags are requested, zero counts
    // included. For the second selection this gives every 5, thirds 2 (o0, o999) and sevenths 3
    // (o0, o70, o700), so the result is not sorted by count.
    const auto expected = [&](const Names& selection)
    {
        std::vector<std::pair<std::string, std::uint64_t>> counts;
        for (const auto& [tag, members] : std::vector<std::pair<std::string, Names>>{
                 {"every", all}, {"thirds", thirds}, {"sevenths", sevenths}})
        {
            const auto count =
                std::count_if(selection.begin(), selection.end(),
                              [&](const std::string& name)
                              { return std::find(members.begin(), members.end(), name) != members.end(); });
            counts.emplace_back(tag, static_cast<std::uint64_t>(count));
        }
        return counts;
    };
    const std::vector<Names> selections = {
        {"o3", "o7", "o21", "o63"},             // one word of 16: sparse
        {"o0", "o70", "o700", "o999", "o998"},  // three words of 16: dense
        thirds,
        {},
    };
    for (const Names& selection : selections)
    {
        for (const bool advanced : {true, false})
        {
            executor.SetAdvancedInstructionSet(advanced);
            EXPECT_EQ(executor.CountTagUsage({"every", "thirds", "sevenths"}, selection), expected(selection))
                << selection.size() << " selected, advanced " << advanced;
        }
    }
}

TEST_F(ExecutorQueriesTest, FailedCommitMakesTheExecutorReadOnly)
{
    auto executor = CExecutorDatabase::Loaded();
    executor->Set("t", {"a", "b"});
    // The hook is static and so not tied to this executor; it has to be reset before other commits
    // run.
    CExecutor::SetCommitHook([] { throw std::bad_alloc(); });
    EXPECT_THROW(executor->Set("t", {"c"}), std::bad_alloc);
    CExecutor::SetCommitHook({});

    // Passes only if the write throws a runtime_error with the read-only text; an exception of
    // another type escapes and fails the test.
    const auto refuses = [](const auto& write)
    {
        try
        {
            write();
            ADD_FAILURE() << "the write went through";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), kReadOnly);
        }
    };
    refuses([&] { executor->Set("t", {"d"}); });
    refuses([&] { executor->UnSet("t", {"a"}); });
    refuses([&] { executor->RemoveAttributes({"a"}); });
    refuses([&] { executor->CompactAsync(); });

    // Reads go on working and show the state before the failed commit: "c" is in neither the tag
    // nor the lookups.
    EXPECT_THAT(Query(*executor, {"t"}), ElementsAre("a", "b"));
    EXPECT_THAT(TagNames(*executor), ElementsAre("t"));
    EXPECT_THAT(executor->CountTagUsage({}, {"a", "c"}), ElementsAre(Pair("t", 1u)));
    EXPECT_THAT(executor->GetTagsOfAttributes({"a", "c"}, true), UnorderedElementsAre(Pair("a", "t")));
    EXPECT_EQ(CExecutorDatabase::Count("SELECT COUNT(*) FROM tbl_tags_metadata"), 0);
}

// The name check covers the whole call before anything changes: the valid "a" is not added either.
// Unlike a failed commit, the refusal leaves the executor writable, as the following Set and
// compaction show.
TEST_F(ExecutorQueriesTest, SetRefusesAnObjectNameNoDictionaryBlockCanHold)
{
    auto executor = CExecutorDatabase::Loaded();
    const std::string huge(4 * 1024 * 1024, 'x');
    EXPECT_THROW(executor->Set("t", {"a", huge}), std::runtime_error);
    EXPECT_THAT(TagNames(*executor), IsEmpty());
    EXPECT_EQ(CExecutorDatabase::Count("SELECT COUNT(*) FROM tbl_tags_attribute"), 0);
    executor->Set("t", {"a"});
    executor->CompactAsync();
    EXPECT_THAT(Query(*CExecutorDatabase::Loaded(), {"t"}), ElementsAre("a"));
}

TEST_F(ExecutorQueriesTest, WithoutMapperItAnswersAndWritesNothing)
{
    CExecutor executor(nullptr);
    executor.Load();
    executor.SetRunStrategy(nullptr);
    executor.Set("t", {"a", "b"});
    executor.UnSet("t", {"a"});
    // Leaves "t" without a live object, but the tag stays: only UnSet of its last object removes a
    // tag. "u", set with no objects, is listed as well.
    executor.RemoveAttributes({"b"});
    executor.Set("u", {});
    executor.CompactAsync();
    executor.DropEvictedBlocks();
    EXPECT_THAT(TagNames(executor), ElementsAre("t", "u"));
    // The compaction raises the epoch even though there is nowhere to store the snapshot.
    EXPECT_EQ(executor.GetEpoch(), 1u);
    for (const char* table : {"tbl_tags_data", "tbl_tags_metadata", "tbl_tags_attribute", "tbl_tags_zig"})
        EXPECT_EQ(CExecutorDatabase::Count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
}

}  // namespace
