/*
 * Checks which tracked block the ratio eviction policy gives up first, using blocks built with
 * only a value array and an item count. The tests record blocks with BlockChanged, ask
 * SelectVictim for the next one and report its removal with BlockEvicted. They pin the ratio
 * arithmetic, the order among different and equal ratios, and the behaviour of a policy that
 * tracks nothing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "database/duplicity/DiffCodecHelper.h"
#include "database/duplicity/RatioEvictionPolicy.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
{
namespace
{

// A block of the given byte size (in 8-byte exception values) and item count.
CDiffCodecHelper Block(std::size_t bytes, std::uint32_t items)
{
    CDiffCodecHelper block;
    // Integer division drops a remainder: 300 bytes become 37 values, which is 296 bytes.
    block.exceptionValues.resize(bytes / 8);
    block.itemCount = items;
    return block;
}

std::vector<std::int32_t> DrainOrder(CRatioEvictionPolicy& policy)
{
    std::vector<std::int32_t> order;
    std::int32_t victim = 0;
    while (policy.SelectVictim(victim))
    {
        // Each victim is reported as evicted before the next query, so the tracked set shrinks and
        // the loop ends.
        order.push_back(victim);
        policy.BlockEvicted(victim);
    }
    return order;
}

TEST(RatioEvictionPolicyTest, Ratios)
{
    // 4000 * 1000 / 50 = 80000; with 100 items the divisor is the real count and the result
    // halves.
    EXPECT_EQ(CRatioEvictionPolicy::Ratio(Block(4000, 10)), 80000U);  // counted as 50 items
    EXPECT_EQ(CRatioEvictionPolicy::Ratio(Block(4000, 100)), 40000U);
    EXPECT_EQ(CRatioEvictionPolicy::Ratio(Block(0, 0)), 0U);
}

TEST(RatioEvictionPolicyTest, VictimsByDescendingRatioThenFirstRecorded)
{
    CRatioEvictionPolicy policy;
    policy.BlockChanged(1, Block(3000 * 100 / 1000, 100));  // ratio 3000
    policy.BlockChanged(2, Block(9000 * 100 / 1000, 100));  // 9000
    policy.BlockChanged(3, Block(5000 * 100 / 1000, 100));  // 5000
    policy.BlockChanged(4, Block(0, 0));                    // 0, chosen last
    EXPECT_EQ(policy.TrackedCount(), 4U);
    EXPECT_EQ(DrainOrder(policy), (std::vector<std::int32_t>{2, 3, 1, 4}));
    EXPECT_EQ(policy.TrackedCount(), 0U);

    // Equal ratios: first recorded first, until it changes again.
    policy.BlockChanged(7, Block(800, 100));
    policy.BlockChanged(8, Block(800, 100));
    std::int32_t victim = 0;
    ASSERT_TRUE(policy.SelectVictim(victim));
    EXPECT_EQ(victim, 7);
    // The same block recorded again keeps its ratio but moves 7 behind 8 in the tie.
    policy.BlockChanged(7, Block(800, 100));
    ASSERT_TRUE(policy.SelectVictim(victim));
    EXPECT_EQ(victim, 8);
}

TEST(RatioEvictionPolicyTest, EmptyPolicyAndRepeatedEviction)
{
    CRatioEvictionPolicy policy;
    // The 99 shows that a failed selection leaves the output argument untouched.
    std::int32_t victim = 99;
    EXPECT_FALSE(policy.SelectVictim(victim));
    EXPECT_EQ(victim, 99);
    policy.BlockChanged(5, Block(80, 10));
    policy.BlockEvicted(5);
    // Evicting a block twice, or one never recorded, must leave the count at zero.
    policy.BlockEvicted(5);
    policy.BlockEvicted(6);
    EXPECT_EQ(policy.TrackedCount(), 0U);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
