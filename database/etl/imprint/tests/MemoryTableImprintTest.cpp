/*
 * Checks the imprints alone and through their manager: the fixed set of tables, the result and
 * contents after each kind of merge, key selection, clearing, and merging from several threads.
 * Contents are compared through Pairs, which gives a copy in key order. MergeScanned may empty or
 * reorder its argument, so the tests pass it named vectors or copies made for the call.
 */
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/imprint/MemoryTableImprintManager.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

using Pairs = std::vector<ImprintPair>;

// A list of its own, so that a change to the manager's table names has to be made here as well.
const char* const kKnown[] = {"tbld_application_identifier",
                              "tbld_apps_installed_status_name",
                              "tbld_apps_installed_status_vendor",
                              "tbld_threatname",
                              "tbld_username",
                              "tbld_processname",
                              "tbld_remote_host"};

TEST(MemoryTableImprintTest, ANewManagerHoldsSevenEmptyImprints)
{
    CMemoryTableImprintManager manager;
    for (const char* name : kKnown)
    {
        SCOPED_TRACE(name);
        const auto imprint = manager.Find(name);
        ASSERT_NE(imprint, nullptr);
        EXPECT_EQ(imprint->name, name);
        EXPECT_EQ(imprint->PairCount(), 0U);
        EXPECT_TRUE(IsTextDimensionTable(name));
    }
    EXPECT_EQ(manager.Find("tbld_computers"), nullptr);
    EXPECT_EQ(manager.GetMemoryUsed(), 0U);
    // The match is exact: a trailing space, upper case, another table and an empty name are all
    // refused.
    for (const std::string other : {"tbld_remote_host ", "TBLD_REMOTE_HOST", "tbld_computers", ""})
        EXPECT_FALSE(IsTextDimensionTable(other)) << other;
}

TEST(MemoryTableImprintTest, ClearEmptiesEveryImprintForTheNextScans)
{
    CMemoryTableImprintManager manager;
    Pairs users = {{1, 10}, {2, 20}};
    Pairs processes = {{3, 30}};
    manager.Find("tbld_username")->MergeScanned(users);
    manager.Find("tbld_processname")->MergeScanned(processes);
    // Three pairs of 8 bytes, summed over two imprints.
    ASSERT_EQ(manager.GetMemoryUsed(), 24U);

    manager.Clear();
    EXPECT_EQ(manager.GetMemoryUsed(), 0U);
    for (const char* name : kKnown)
        EXPECT_EQ(manager.Find(name)->PairCount(), 0U) << name;
    // Key 1 held the value 10 before. Had the old pair survived, 11 would count as a failure;
    // after Clear it is an initial fill.
    Pairs scanned = {{1, 11}};
    EXPECT_EQ(manager.Find("tbld_username")->MergeScanned(scanned), (ImprintMergeResult{1, 0, 0, true}));
}

TEST(MemoryTableImprintTest, MergesGiveTheirResultsAndKeepThePairsSorted)
{
    // The first merge of each case sets up the imprint from "before", the second gives the result
    // under test. With an empty "before" the first one changes nothing, so the second is the
    // initial fill, which keeps the repeated {5,1}. In the disagreeing case key 3 still counts as
    // new although the imprint ends up empty.
    const Pairs stored = {{1, 10}, {2, 20}};
    const struct
    {
        std::string name;
        Pairs before;
        Pairs scanned;
        ImprintMergeResult result;
        Pairs after;
    } cases[] = {
        {"into an empty imprint", {}, {{5, 1}, {3, 2}, {5, 1}}, {3, 0, 0, true}, {{3, 2}, {5, 1}, {5, 1}}},
        {"nothing scanned", stored, {}, {0, 0, 0, false}, stored},
        {"known pairs", stored, {{2, 20}, {1, 10}}, {0, 2, 0, false}, stored},
        {"a disagreeing value empties the imprint", stored, {{2, 21}, {3, 30}}, {1, 1, 1, false}, {}},
        {"a new pair", stored, {{2, 20}, {3, 30}}, {1, 1, 0, false}, {{1, 10}, {2, 20}, {3, 30}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMemoryTableInprint imprint("tbld_username");
        Pairs before = c.before;
        imprint.MergeScanned(before);
        Pairs scanned = c.scanned;
        EXPECT_EQ(imprint.MergeScanned(scanned), c.result);
        EXPECT_EQ(imprint.Pairs(), c.after);
    }

    CMemoryTableInprint upToSix("tbld_username");
    Pairs six = {{6, 60}};
    upToSix.MergeScanned(six);
    // The stored maximum 6 is below 7, so both pairs are appended without a comparison.
    EXPECT_EQ(upToSix.MergeInserted({{7, 70}, {8, 80}}), (ImprintMergeResult{2, 0, 0, false}));
    EXPECT_EQ(upToSix.Pairs(), (Pairs{{6, 60}, {7, 70}, {8, 80}}));

    CMemoryTableInprint upToSeven("tbld_username");
    Pairs seven = {{7, 70}};
    upToSeven.MergeScanned(seven);
    // Here the stored maximum equals the smallest new key, so the general merge runs and finds 7
    // known and 8 new.
    EXPECT_EQ(upToSeven.MergeInserted({{7, 70}, {8, 80}}), (ImprintMergeResult{1, 1, 0, false}));
    EXPECT_EQ(upToSeven.MergeInserted({}), (ImprintMergeResult{}));
    EXPECT_EQ(ToText({1, 1, 0, false}), "new; 1, equivalent: 1, failures: 0, initial: false");
}

TEST(MemoryTableImprintTest, SelectKeysGivesTheMatchingKeysAndTheLastOne)
{
    CMemoryTableInprint imprint("tbld_threatname");
    // An empty imprint has no largest key to add, so the list stays empty even though a value was
    // asked for.
    EXPECT_TRUE(imprint.SelectKeys({20}).empty());
    Pairs pairs = {{1, 10}, {2, 20}, {3, 30}};
    imprint.MergeScanned(pairs);
    const struct
    {
        boost::unordered_set<std::int32_t> values;
        std::vector<std::int32_t> keys;
    } cases[] = {{{20}, {2, 3}}, {{30}, {3}}, {{}, {3}}, {{10, 30}, {1, 3}}, {{99}, {3}}};
    for (const auto& c : cases)
        EXPECT_EQ(imprint.SelectKeys(c.values), c.keys);
}

TEST(MemoryTableImprintTest, TwoThreadsMergeIntoOneManager)
{
    CMemoryTableImprintManager manager;
    const auto merge = [&](const std::string& table, std::int32_t first)
    {
        const auto imprint = manager.Find(table);
        for (std::int32_t key = first; key < first + 1000; ++key)
        {
            // One pair per call, so the threads take turns on the shared lock as often as
            // possible.
            imprint->MergeInserted({{key, key * 10}});
            // Reads all imprints while the other threads change theirs, which works only because
            // they share the manager's lock.
            manager.GetMemoryUsed();
        }
    };
    // Two of the threads fill the same table from separate key ranges. A key below 1000 that
    // arrives after one from 5000 upwards cannot be appended and goes through the general merge,
    // which sorts again.
    std::thread logs(merge, "tbld_processname", 0);
    std::thread tasks(merge, "tbld_username", 0);
    std::thread more(merge, "tbld_processname", 5000);
    // The threads use the manager by reference, so they must end before it is read below or
    // destroyed.
    logs.join();
    tasks.join();
    more.join();
    EXPECT_EQ(manager.Find("tbld_username")->PairCount(), 1000U);
    const Pairs processes = manager.Find("tbld_processname")->Pairs();
    // 1000 keys from each range and none lost; with the 1000 user names this makes the 3000 pairs
    // counted at the end.
    ASSERT_EQ(processes.size(), 2000U);
    EXPECT_TRUE(std::is_sorted(processes.begin(), processes.end(),
                               [](const ImprintPair& a, const ImprintPair& b) { return a.key < b.key; }));
    EXPECT_EQ(manager.GetMemoryUsed(), 3000U * 8U);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
