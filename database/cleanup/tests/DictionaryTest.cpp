/*
 * Checks how dictionaries number their values. Codes start at 0 and follow the order of first
 * appearance, a repeated value gets its old code back, and merging a delta into a sorted main
 * dictionary yields the tables that translate old codes into new ones. Each test builds its own
 * dictionaries, so no state passes between them.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "database/cleanup/DictMerge.h"
#include "database/cleanup/HashBasedDict.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{
namespace
{

using Ints = std::vector<std::int32_t>;

TEST(DictionaryTest, DeltaDictCodesInOrderOfFirstAppearance)
{
    DeltaDict<int> delta(8);
    Ints codes;
    for (const int value : {5, 5, 9, 5})
        codes.push_back(delta.Encode(value));
    EXPECT_EQ(codes, (Ints{0, 0, 1, 0}));
    EXPECT_EQ(delta.m_values, (std::vector<int>{5, 9}));
    EXPECT_EQ(delta.GetValue(1), 9);
}

TEST(DictionaryTest, MergeMovesCodes)
{
    const struct
    {
        std::vector<int> main;
        std::vector<int> delta;  // in code order
        std::vector<int> merged;
        // Indexed by old main code: how far it moves up. In the first case 10 goes from 0 to 1, 20
        // from 1 to 2 and 30 from 2 to 4.
        Ints shift;
        // Indexed by delta code: the place in the merged values. In the first case 25 had code 0
        // and lands at 3.
        Ints deltaToMain;
        // The sum of shift, 1 + 1 + 2 = 4 in the first case.
        std::int64_t shiftSum;
    } cases[] = {
        {{10, 20, 30}, {25, 5}, {5, 10, 20, 25, 30}, {1, 1, 2}, {3, 0}, 4},
        {{10, 20}, {20}, {10, 20}, {0, 0}, {1}, 0},
        {{}, {7, 3}, {3, 7}, {}, {1, 0}, 0},
        {{1, 2}, {}, {1, 2}, {0, 0}, {}, 0},
    };
    for (const auto& c : cases)
    {
        Dict<int> main;
        main.m_values = c.main;
        DeltaDict<int> delta;
        for (const int value : c.delta)
            delta.Encode(value);
        const auto [merged, result] = MergeDeltaDict(main, delta);
        EXPECT_EQ(merged, c.merged);
        EXPECT_EQ(result.shift, c.shift);
        EXPECT_EQ(result.deltaToMain, c.deltaToMain);
        EXPECT_EQ(result.shiftSum, c.shiftSum);
    }
}

TEST(DictionaryTest, InconsistentDeltaDictionaryIsRefused)
{
    Dict<int> main;
    main.m_values = {1};
    DeltaDict<int> delta;
    // Filling m_values directly bypasses Encode, which is what makes the dictionary inconsistent.
    delta.m_values = {4};  // no code for 4
    EXPECT_THROW(MergeDeltaDict(main, delta), std::out_of_range);
}

TEST(DictionaryTest, HashBasedDictKeepsCodes)
{
    CHashBasedDict<std::string> dict;
    Ints codes;
    for (const char* text : {"a", "b", "a"})
        codes.push_back(dict.Encode(text));
    EXPECT_EQ(codes, (Ints{0, 1, 0}));
    // Add of a present text inserts nothing and answers the entry count.
    EXPECT_EQ(dict.Add("a"), 2);
    EXPECT_EQ(dict.Size(), 2U);
    // For a new text the answer is the count before the insertion, which is also its code.
    EXPECT_EQ(dict.Add("c"), 2);
    EXPECT_EQ(dict.Encode("c"), 2);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
