#include "security/CertificateCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{

using Brix::Security::Server::CCertificateCache;
namespace pt = boost::posix_time;

/// A cache on a clock the test moves, and a verifier that counts its calls
/// and answers the product it is told.
struct CacheFixture : ::testing::Test
{
    pt::ptime now = pt::time_from_string("2030-01-01 10:00:00");
    CCertificateCache cache{[this] { return now; }};
    int calls = 0;
    std::int32_t product = 1;
    bool refuse = false;
    CCertificateCache::Verifier verify = [this](const std::string&, const std::string&)
    {
        ++calls;
        if (refuse)
            throw std::runtime_error("refused");
        return product;
    };
};

TEST_F(CacheFixture, SameChainFromSameHostIsAnsweredFromTheCache)
{
    EXPECT_EQ(cache.Verify("chain", "a", verify), 1);
    EXPECT_EQ(cache.Verify("chain", "a", verify), 1);
    EXPECT_EQ(calls, 1);
    // The key is the whole chain, byte for byte.
    cache.Verify(std::string("chain\0x", 7), "a", verify);
    EXPECT_EQ(calls, 2);
}

TEST_F(CacheFixture, NewHostIsVerifiedAgainAndTheEntryKeepsItsFirstProduct)
{
    cache.Verify("chain", "a", verify);
    product = 3;
    EXPECT_EQ(cache.Verify("chain", "b", verify), 3);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(cache.Verify("chain", "b", verify), 1);
    EXPECT_EQ(cache.Verify("chain", "a", verify), 1);
    EXPECT_EQ(calls, 2);
}

TEST_F(CacheFixture, FailedVerificationsAreNotCached)
{
    refuse = true;
    EXPECT_THROW(cache.Verify("chain", "a", verify), std::runtime_error);
    EXPECT_THROW(cache.Verify("chain", "a", verify), std::runtime_error);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(cache.Size(), 0u);
}

TEST_F(CacheFixture, EntriesAgeOutAtFourHoursAfterTheLastClearing)
{
    cache.Verify("chain", "a", verify);  // the first verification clears and starts the clock
    now += pt::hours(4) - pt::microseconds(1);
    cache.Verify("chain", "a", verify);
    EXPECT_EQ(calls, 1);
    now += pt::microseconds(1);
    cache.Verify("chain", "a", verify);
    EXPECT_EQ(calls, 2);
}

TEST_F(CacheFixture, ClearingDropsEveryEntryAndRestartsTheAge)
{
    cache.Verify("one", "a", verify);
    cache.Verify("two", "a", verify);
    now += pt::hours(3);
    cache.Clear();
    EXPECT_EQ(cache.Size(), 0u);
    cache.Verify("one", "a", verify);
    now += pt::hours(3);
    cache.Verify("one", "a", verify);
    EXPECT_EQ(calls, 3);
}

// Clearing from another thread while verifications fill the cache: run
// under the thread sanitizer this shows the lock; without it the map is
// corrupted or the race is reported.
TEST(CertificateCache, ClearingMeetsConcurrentVerifications)
{
    CCertificateCache cache;
    std::atomic<bool> done{false};
    std::thread clearer(
        [&]
        {
            while (!done)
                cache.Clear();
        });
    const CCertificateCache::Verifier verify = [](const std::string&, const std::string&) { return 1; };
    for (int round = 0; round < 20000; ++round)
        EXPECT_EQ(cache.Verify("chain" + std::to_string(round % 64), "host", verify), 1);
    done = true;
    clearer.join();
}

}  // namespace
