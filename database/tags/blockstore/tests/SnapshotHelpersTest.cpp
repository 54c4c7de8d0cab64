/*
 * Exercises the free helpers of the block store on small inputs with known answers. GroupIntoBins
 * packs sized records under a capacity, CheckColumnRanges accepts or throws, IdListText prints
 * ids, and the bit functions are run in both of their modes against each other. The tests share no
 * state, and the table-driven ones walk their rows in a loop, so a row can be added without new
 * code.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/tags/blockstore/BitCount.h"
#include "database/tags/blockstore/Executor.h"
#include "database/tags/blockstore/SnapshotHelpers.h"

namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using testing::ElementsAre;
using testing::IsEmpty;
using Bins = std::vector<std::vector<std::string>>;

TEST(GroupIntoBinsTest, PlacesLargestFirstIntoTheTightestBin)
{
    struct Case
    {
        std::vector<std::pair<std::uint64_t, std::string>> records;
        std::uint64_t capacity;
        Bins bins;
    };
    // In the third row 9 exceeds the capacity of 5 and still gets a bin, alone, while 4 and 1 fill
    // the next one.
    const std::vector<Case> cases = {
        {{}, 5, {}},
        {{{2, "a"}, {3, "b"}, {2, "c"}, {3, "d"}}, 5, {}},  // checked by sizes below
        {{{5, "full"}, {1, "next"}}, 5, {{"full"}, {"next"}}},
        {{{1, "small"}, {9, "huge"}, {4, "four"}}, 5, {{"huge"}, {"four", "small"}}},
        {{{3, "three"}, {1, "one"}, {2, "two"}}, 4, {{"three", "one"}, {"two"}}},
        // The tightest fit wins over the first open bin.
        {{{6, "six"}, {5, "five"}, {4, "four"}}, 10, {{"six", "four"}, {"five"}}},
    };
    for (const Case& c : cases)
    {
        const Bins bins = GroupIntoBins(c.records, c.capacity);
        // The record count picks out the second row, whose bins field is not compared. Another row
        // with four records would land in this branch too.
        if (c.records.size() == 4)
        {
            // Equal sizes come in no particular order: each bin holds a 3 and a 2.
            ASSERT_EQ(bins.size(), 2u);
            for (const auto& bin : bins)
            {
                ASSERT_EQ(bin.size(), 2u);
                // Two 3s exceed 5, so each opens a bin and comes first in it; a 2 then fills the
                // rest.
                EXPECT_TRUE(bin[0] == "b" || bin[0] == "d");
                EXPECT_TRUE(bin[1] == "a" || bin[1] == "c");
            }
            continue;
        }
        EXPECT_EQ(bins, c.bins);
    }
}

TEST(CheckColumnRangesTest, NeedsStartZeroAndOneStop)
{
    EXPECT_TRUE(CheckColumnRanges({}));
    EXPECT_TRUE(CheckColumnRanges({{0, 9}, {0, 9}}));
    // Messages are compared to the letter, spelling included. The last row breaks both rules, and
    // the differing stop of its second range is what gets reported.
    const std::vector<std::pair<std::vector<ColumnRange>, std::string>> failures = {
        {{{0, 9}, {1, 9}}, "pos.first != 0"},
        {{{0, 9}, {0, 8}}, "pos.second: different postions"},
        {{{0, 9}, {0, 8}, {1, 9}}, "pos.second: different postions"},
    };
    for (const auto& [ranges, text] : failures)
    {
        try
        {
            CheckColumnRanges(ranges);
            ADD_FAILURE() << text;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ(e.what(), text);
        }
    }
}

TEST(IdListTextTest, WritesEveryIdFollowedByASpace)
{
    google::protobuf::RepeatedField<std::int32_t> ids;
    EXPECT_EQ(CExecutor::IdListText(ids), "[]");
    ids.Add(4);
    ids.Add(9);
    ids.Add(-1);
    EXPECT_EQ(CExecutor::IdListText(ids), "[4 9 -1 ]");
}

TEST(BitCountTest, PortableCountingAgreesWithTheBuiltIn)
{
    // The fixed seed gives the same words on each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    std::vector<std::uint64_t> words = {1, 0x8000000000000000ULL, ~0ULL, 0x00F0000000000000ULL};
    for (int i = 0; i < 1000; ++i)
        words.push_back(random() & random());
    for (const std::uint64_t word : words)
    {
        EXPECT_EQ(PopCount(word, false), PopCount(word, true)) << word;
        // Zero has no lowest set bit, and the AND of two random words may be zero.
        if (word != 0)
        {
            EXPECT_EQ(LowestSetBit(word, false), LowestSetBit(word, true)) << word;
        }
    }
    EXPECT_EQ(PortablePopCount(0), 0u);
}

}  // namespace
