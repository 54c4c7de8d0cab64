/*
 * Runs the tag cleanup of TagsExecutor against a test database and checks which ids it drops, how
 * long runs split into passes, and what interruption or concurrent sets do to it. The tests store
 * entries through InternalSet, then hand InternalRunCleanup a callback that fills a bitmap with
 * the ids that still exist. Results are read from the published index, from a second executor
 * loaded from the same table, and from captured log lines. The suite shares one database, so the
 * fixture has to empty it before loading a new executor. The cleaning threads that get stopped are
 * boost::thread objects, because the stop request is a Boost interruption.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/thread/thread.hpp>

#include "database/tags/g2/TagsExecutor.h"
#include "database/tags/g2/tests/TagsG2Database.h"
#include "database/tags/g2/tests/TagsLogCapture.h"

namespace
{

namespace TagsG2 = Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2;
using Brix::Testing::ContentOf;
using Brix::Testing::CTagsG2Database;
using Brix::Testing::CTagsLogCapture;
using Brix::Testing::TagsContent;
using TagsG2::TagsExecutor;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::SizeIs;

constexpr auto kComputer = Brix::Common::DataDefinition::StaticObject::COMPUTER;
constexpr auto kStaffUser = Brix::Common::DataDefinition::StaticObject::STAFF_USER;

// The end is excluded, as in Roaring's addRange: Range(95, 110) holds the fifteen ids 95 to 109.
// If `from` is not below `to`, the list is empty.
std::vector<int> Range(int from, int to)
{
    std::vector<int> ids;
    for (int id = from; id < to; ++id)
        ids.push_back(id);
    return ids;
}

/// Existing objects: the ids below `limit`, of any type.
TagsExecutor::ExistingIdsProvider IdsBelow(std::uint32_t limit, std::atomic<int>* calls = nullptr)
{
    // The capture copies the limit and the pointer, not the counter itself, so a counter passed in
    // has to outlive the provider.
    return [=](roaring::Roaring& existing)
    {
        if (calls != nullptr)
            ++*calls;
        // With a limit of 100 this adds 0 to 99; id 100 already counts as stale.
        existing.addRange(0, limit);
    };
}

class TagsCleanupTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_database = new CTagsG2Database("brixtagsclean"); }
    static void TearDownTestSuite() { delete s_database; }
    void SetUp() override
    {
        // The table is emptied before Load, otherwise the new executor would start with the rows
        // the previous test left behind.
        s_database->Clear();
        m_executor = std::make_unique<TagsExecutor>(s_database->Mapper());
        m_executor->Load();
    }

    /// `count` tags "t<i>" on computers 0..99 plus `stale` ids from 1000 up.
    void TagEntries(int count, int stale)
    {
        for (int i = 0; i < count; ++i)
        {
            auto ids = Range(0, 100);
            // With IdsBelow(100) the first hundred ids survive and these are the stale ones.
            // Passing 11 for `stale` gives the smallest number that is cleaned: the entry shrinks
            // from 111 ids to 100.
            const auto gone = Range(1000, 1000 + stale);
            ids.insert(ids.end(), gone.begin(), gone.end());
            m_executor->InternalSet(true, "t" + std::to_string(i), {{kComputer, ids}});
        }
    }
    // Reads the table through a separate executor, so the result shows what was written to the
    // database and not what m_executor holds in memory.
    static TagsContent Reloaded()
    {
        TagsExecutor reloaded(s_database->Mapper());
        reloaded.Load();
        return ContentOf(*reloaded.GetIndex());
    }

    // Created and deleted once per suite, so it outlives the executors of the single tests that
    // use its mapper.
    static inline CTagsG2Database* s_database = nullptr;
    std::unique_ptr<TagsExecutor> m_executor;
};

// An entry is cleaned only with more than ten stale ids; an entry whose ids
// all vanished is deleted; the existing ids carry no type, so a staff user's
// id keeps a removed computer of the same number.
TEST_F(TagsCleanupTest, OnlyEntriesWithMoreThanTenStaleIdsAreCleaned)
{
    m_executor->InternalSet(true, "clean", {{kComputer, Range(0, 5)}});
    // Ids 100 to 109 are stale, exactly ten, so the entry keeps even those; the next entry has one
    // more, 110, and is cut back to 95 to 99.
    m_executor->InternalSet(true, "ten", {{kComputer, Range(95, 110)}});
    m_executor->InternalSet(true, "eleven", {{kComputer, Range(95, 111)}, {kStaffUser, Range(1, 3)}});
    m_executor->InternalSet(true, "gone", {{kStaffUser, Range(500, 520)}});
    const CTagsLogCapture log;
    m_executor->InternalRunCleanup(IdsBelow(100));

    const TagsContent expected{{{"clean", kComputer}, Range(0, 5)},
                               {{"ten", kComputer}, Range(95, 110)},
                               {{"eleven", kComputer}, Range(95, 100)},
                               {{"eleven", kStaffUser}, Range(1, 3)}};
    EXPECT_EQ(ContentOf(*m_executor->GetIndex()), expected);
    EXPECT_EQ(Reloaded(), expected);
    const auto loops = log.LinesWith("TagsExecutor::InternalRunCleanup: Loop ");
    ASSERT_THAT(loops, SizeIs(1));
    // Five entries are examined. "clean" and the staff users of "eleven" have nothing stale (NoOp
    // 2), "ten" is skipped with its 10 ids, and "eleven" and "gone" lose 11 + 20 = 31. The save
    // then holds one row with the 5 remaining computers and one empty row for "gone".
    EXPECT_THAT(loops[0],
                HasSubstr("SaveCounts: (CardSum: 5, Rows: 1, EmptyRows: 1), CleanupCounts: (Total: 5, "
                          "NoOp: 2, Skipped: 1 (BitSum: 10), Cleaned: 2 (BitSum: 31))), "
                          "cleanupFullDone: true"));
    EXPECT_THAT(loops[0], testing::StartsWith("TagsExecutor::InternalRunCleanup: Loop 0: "));
    EXPECT_THAT(log.LinesWith("TagsExecutor::InternalRunCleanup: Done."), SizeIs(1));
}

TEST_F(TagsCleanupTest, ACleanIndexTakesOnePassWithoutAWrite)
{
    m_executor->InternalSet(true, "a", {{kComputer, Range(0, 50)}});
    // The capture has to start after the set, whose own write would otherwise appear among the
    // lines expected to be empty.
    const CTagsLogCapture log;
    m_executor->InternalRunCleanup(IdsBelow(100));
    EXPECT_THAT(log.LinesWith("TagsG2DataMapper::Write"), testing::IsEmpty());
    EXPECT_THAT(
        log.LinesWith("CleanupCounts: (Total: 1, NoOp: 1, Skipped: 0 (BitSum: 0), Cleaned: 0 (BitSum: 0))), "
                      "cleanupFullDone: true"),
        SizeIs(1));
}

// A pass cleans at most 100 entries; the pass that reaches the maximum
// reports the run unfinished even when it was the last entry.
TEST_F(TagsCleanupTest, LongRunsCleanInPassesOfAHundredEntries)
{
    // `ends` lists the cleanupFullDone value of each pass in order. 250 entries take passes of
    // 100, 100 and 50; 100 entries take one full pass and a second that finds nothing left to
    // clean.
    struct Case
    {
        int entries;
        std::vector<std::string> ends;
    };
    for (const Case& test : {Case{250, {"false", "false", "true"}}, Case{100, {"false", "true"}}})
    {
        SCOPED_TRACE(test.entries);
        // The framework ran SetUp only once for the whole test, so it is called again here to give
        // the second case an empty table and a new executor.
        SetUp();
        TagEntries(test.entries, 11);
        const CTagsLogCapture log;
        m_executor->InternalRunCleanup(IdsBelow(100));
        const auto loops = log.LinesWith("TagsExecutor::InternalRunCleanup: Loop ");
        ASSERT_EQ(loops.size(), test.ends.size());
        for (std::size_t loop = 0; loop < loops.size(); ++loop)
        {
            EXPECT_THAT(loops[loop], testing::StartsWith("TagsExecutor::InternalRunCleanup: Loop " +
                                                         std::to_string(loop) + ": "));
            EXPECT_THAT(loops[loop], testing::EndsWith("cleanupFullDone: " + test.ends[loop]));
        }
        // Counts only the full passes: 250 / 100 gives 2, as the last pass writes 50 rows, and 100
        // / 100 gives 1. The comma keeps longer numbers that begin with 100 from matching.
        EXPECT_THAT(log.LinesWith("TagsG2DataMapper::Write: RowsCount: 100,"), SizeIs(test.entries / 100));
        TagsContent expected;
        for (int i = 0; i < test.entries; ++i)
            expected[{"t" + std::to_string(i), kComputer}] = Range(0, 100);
        EXPECT_EQ(Reloaded(), expected);
    }
}

TEST_F(TagsCleanupTest, AStopRequestBeforeTheRunEndsItBeforeAnyPass)
{
    TagEntries(1, 20);
    std::atomic<int> calls{0};
    std::atomic<bool> go{false};
    const CTagsLogCapture log;
    boost::thread cleaner(
        [&]
        {
            // The standard yield is not a Boost interruption point, so the request stays pending
            // until InternalRunCleanup looks for it instead of ending the thread in this loop.
            while (!go)
                std::this_thread::yield();
            m_executor->InternalRunCleanup(IdsBelow(100, &calls));
        });
    // Interrupting before `go` is set guarantees that the request is already there when the
    // cleanup starts.
    cleaner.interrupt();
    go = true;
    cleaner.join();
    EXPECT_EQ(calls, 0);
    EXPECT_THAT(log.LinesWith("TagsExecutor::InternalRunCleanup: "),
                ElementsAre("TagsExecutor::InternalRunCleanup: Starting.",
                            "TagsExecutor::InternalRunCleanup: Interruption requested."));
}

TEST_F(TagsCleanupTest, AStopRequestAfterAPassEndsTheRunWithoutAnother)
{
    // Enough entries for three passes, so a run that ignored the stop would call the provider
    // again.
    TagEntries(250, 11);
    std::atomic<int> calls{0};
    std::promise<void> firstPass;
    std::atomic<bool> interrupted{false};
    boost::thread cleaner(
        [&]
        {
            try
            {
                m_executor->InternalRunCleanup(
                    [&](roaring::Roaring& existing)
                    {
                        IdsBelow(100)(existing);
                        // A promise can be fulfilled only once; a second set_value would throw, so
                        // only the first call signals.
                        if (++calls == 1)
                            firstPass.set_value();
                    });
            }
            catch (const boost::thread_interrupted&)
            {
                // A stop during the pause ends the run with the interruption.
                interrupted = true;
            }
        });
    // Waiting for the first provider call ensures that the stop arrives once the first pass is
    // under way, and not before the run.
    firstPass.get_future().wait();
    cleaner.interrupt();
    cleaner.join();
    EXPECT_EQ(calls, 1);
    // The first pass is committed: 100 entries were cleaned.
    int cleaned = 0;
    // A cleaned entry has 100 ids left and an untouched one still has 111, so the size tells them
    // apart.
    for (const auto& [key, ids] : Reloaded())
        cleaned += ids.size() == 100 ? 1 : 0;
    EXPECT_EQ(cleaned, 100);
}

// Sets that run while a cleanup works through its passes are never lost:
// each pass copies the snapshot that holds them. The setters take the lock
// that stands for the hierarchies' before the writer mutex and release it
// first, as the id resolution does, while the provider takes it under the
// writer mutex; a reversed order would deadlock within the time limit.
TEST_F(TagsCleanupTest, SetsInterleavingWithACleanupAreKept)
{
    TagEntries(250, 11);
    std::mutex hierarchyLock;
    std::atomic<bool> running{true};
    const auto provider = [&](roaring::Roaring& existing)
    {
        // A slow collection leaves the setters time to queue up behind the pass.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        std::lock_guard lock(hierarchyLock);
        existing.addRange(0, 100);
        // Covers the ids the setters add, so the cleanup does not take those for stale and any
        // missing one is a lost set.
        existing.addRange(10000, 20000);
    };
    auto cleanup = std::async(std::launch::async,
                              [&]
                              {
                                  m_executor->InternalRunCleanup(provider);
                                  running = false;
                              });
    std::vector<std::future<int>> setters;
    for (int setter = 0; setter < 3; ++setter)
        setters.push_back(std::async(std::launch::async,
                                     [&, setter]
                                     {
                                         int sets = 0;
                                         // The minimum of five sets gives each setter some work
                                         // even if the cleanup ends before its thread gets going.
                                         while (running || sets < 5)
                                         {
                                             {
                                                 // Resolving ids takes the hierarchy's lock alone.
                                                 std::lock_guard lock(hierarchyLock);
                                             }
                                             // Each set adds the next id to the setter's own tag,
                                             // so a lost update would leave a gap in an otherwise
                                             // unbroken range.
                                             m_executor->InternalSet(true, "s" + std::to_string(setter),
                                                                     {{kComputer, {10000 + sets}}});
                                             ++sets;
                                         }
                                         return sets;
                                     }));
    ASSERT_EQ(cleanup.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // Rethrows an exception that ended the cleanup, which the wait alone would not show.
    cleanup.get();
    TagsContent expected;
    for (int i = 0; i < 250; ++i)
        expected[{"t" + std::to_string(i), kComputer}] = Range(0, 100);
    for (int setter = 0; setter < 3; ++setter)
    {
        ASSERT_EQ(setters[setter].wait_for(std::chrono::seconds(60)), std::future_status::ready);
        // The returned count rebuilds the expected ids: 7 sets must have left 10000 to 10006.
        expected[{"s" + std::to_string(setter), kComputer}] = Range(10000, 10000 + setters[setter].get());
    }
    EXPECT_EQ(ContentOf(*m_executor->GetIndex()), expected);
    EXPECT_EQ(Reloaded(), expected);
}

}  // namespace
