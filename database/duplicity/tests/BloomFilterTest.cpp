/*
 * Checks the Bloom filter's sizing, counting and error rate, and the capacity the detector chooses
 * for a given number of rows. The filter tests allow false positives up to a bound but no missed
 * key. The capacity test pins the values around each change of the rule and the overflow of 32
 * bits.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "database/duplicity/BasicBloomFilter.h"
#include "database/duplicity/DuplicityDetector.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
{
namespace
{

TEST(BloomFilterTest, SizingForThreePercent)
{
    // The usual formulas give just over 729,844 bits and about 5.06 hash functions; both expected
    // values are rounded up.
    const CBasicBloomFilter filter(100000, 0.03);
    EXPECT_EQ(filter.BitCount(), 729845U);
    EXPECT_EQ(filter.HashCount(), 6U);
    EXPECT_EQ(filter.ItemCount(), 0U);
    EXPECT_EQ(filter.Capacity(), 100000U);
}

TEST(BloomFilterTest, InsertCountsEveryCallAndContainsWhatWasInserted)
{
    CBasicBloomFilter filter(1000, 0.03);
    int falsePositives = 0;
    for (std::int64_t key = 0; key < 1000; ++key)
    {
        filter.Insert(&key, sizeof key);
        EXPECT_TRUE(filter.Contains(&key, sizeof key));
    }
    const std::int64_t again = 5;
    // Key 5 is already in the filter, yet the count rises to 1,001: it counts calls, not distinct
    // keys.
    filter.Insert(&again, sizeof again);
    EXPECT_EQ(filter.ItemCount(), 1001U);
    for (std::int64_t key = 1000; key < 11000; ++key)
        falsePositives += filter.Contains(&key, sizeof key) ? 1 : 0;
    EXPECT_LT(falsePositives, 600);  // about 3 % of 10,000
}

TEST(BloomFilterTest, NewCapacity)
{
    // The result is at least 100,000. From 50,001 to 250,000 rows the cases add 50,000, and at
    // 2,500,004 and above they add 500,000.
    const struct
    {
        std::uint64_t rows;
        std::int32_t capacity;
    } cases[] = {{0, 100000},      {1, 100000},      {50000, 100000},    {50001, 100001},
                 {249999, 299999}, {250000, 300000}, {2500004, 3000004}, {2500005, 3000005}};
    for (const auto& c : cases)
        EXPECT_EQ(CDuplicityDetector::NewCapacity(c.rows), c.capacity) << c.rows;
    // The second count still fits 32 bits, but the capacity above it does not.
    for (const std::uint64_t rows : {2147483648ULL, 2147483647ULL})
    {
        try
        {
            CDuplicityDetector::NewCapacity(rows);
            ADD_FAILURE() << rows;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "CDuplicityDetector::NewCapacity(): conversion from i64 to i32.");
        }
    }
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
