/*
 * Checks that a generator counts up from zero, that threads sharing one generator draw no number
 * twice and leave no gap, and that its resource type reads the same through the base interface.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "kernel/IdGenerator.h"

using Brix::Kernel::Common::CIdGenerator;

TEST(IdGeneratorTest, CountsFromZero)
{
    CIdGenerator generator;
    EXPECT_EQ(generator.GenerateId(), 0u);
    EXPECT_EQ(generator.GenerateId(), 1u);
    EXPECT_EQ(generator.GenerateId(), 2u);
}

TEST(IdGeneratorTest, ConcurrentCallsGiveAGapFreeRunOfDistinctNumbers)
{
    CIdGenerator generator;
    constexpr int kThreads = 8;
    constexpr int kPerThread = 5000;
    // One vector per thread, so the generator is the only object the threads change in common and
    // the test needs no lock of its own.
    std::vector<std::vector<std::uint64_t>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kPerThread; ++i)
                {
                    drawn[t].push_back(generator.GenerateId());
                }
            });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    std::vector<std::uint64_t> all;
    for (const auto& part : drawn)
    {
        all.insert(all.end(), part.begin(), part.end());
    }
    std::sort(all.begin(), all.end());
    for (std::uint64_t i = 0; i < all.size(); ++i)
    {
        // After sorting, the 40000 draws must be exactly 0 to 39999. A duplicate or a gap would
        // shift the values after it away from their index.
        ASSERT_EQ(all[i], i);
    }
}

TEST(IdGeneratorTest, ReportsItsResourceTypeThroughBothInterfaces)
{
    CIdGenerator generator;
    const Brix::Common::Kernel::IResource& resource = generator;
    EXPECT_EQ(static_cast<int>(resource.GetResourceType()), 4);
    EXPECT_EQ(static_cast<int>(generator.GetResourceType()), 4);
}
