/*
 * Exercises the cache wrapper over Poco's two access-expiring caches, one with a capacity limit
 * and one without. The first tests cover lookup, eviction and expiry, the later ones what the
 * cache reports to its monitor, under which lock-free conditions it may do so, and how long it
 * keeps it. Expiry tests sleep in real time, while the logging test moves only the monitor's clock
 * by hand.
 */
#include "security/common/Cache.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <Poco/AccessExpireCache.h>
#include <Poco/AccessExpireLRUCache.h>
#include <gtest/gtest.h>

#include "kernel/testing/LogCapture.h"

namespace Brix::Authentication::Common
{
namespace
{

using namespace std::chrono_literals;
using Values = std::vector<std::string>;
using LruCache = CCache<Poco::AccessExpireLRUCache, std::string, Values>;
using ExpireCache = CCache<Poco::AccessExpireCache, std::string, Values>;

// Counts the hits it is told of. Not thread-safe on purpose: the cache must
// call it serialised.
class CRecordingMonitor : public ICacheMonitor
{
public:
    // Changes both members without a lock, so overlapping calls could lose hits or corrupt the
    // vector.
    void RecordHit(std::uint64_t cacheSize) override
    {
        ++hits;
        sizes.push_back(cacheSize);
    }

    int hits = 0;
    std::vector<std::uint64_t> sizes;
};

TEST(CacheTest, AnswersHitsAndMissesByKey)
{
    // Room for five entries and an expiry of two minutes, given in milliseconds, so nothing is
    // evicted or expires during the test.
    LruCache cache(5, 120000);
    cache.add("hw-1", Values{"a", "b"});
    cache.add("hw-2", Values{"c"});
    ASSERT_TRUE(cache.get("hw-1"));
    EXPECT_EQ(*cache.get("hw-1"), (Values{"a", "b"}));
    EXPECT_FALSE(cache.get("hw-3"));
    cache.remove("hw-1");
    EXPECT_FALSE(cache.get("hw-1"));
    EXPECT_TRUE(cache.has("hw-2"));
    cache.clear();
    EXPECT_FALSE(cache.has("hw-2"));
    EXPECT_EQ(cache.size(), 0u);
}

TEST(CacheTest, EvictsTheLeastRecentlyUsedEntryBeyondItsCapacity)
{
    LruCache cache(5, 120000);
    for (const char* key : {"k1", "k2", "k3", "k4", "k5"})
        cache.add(key, Values{key});
    // This lookup makes k1 the most recently used entry and leaves k2 as the oldest. Without it,
    // adding k6 would evict k1.
    ASSERT_TRUE(cache.get("k1"));
    cache.add("k6", Values{"k6"});
    EXPECT_EQ(cache.size(), 5u);
    EXPECT_FALSE(cache.has("k2")) << "the least recently used entry goes";
    for (const char* key : {"k1", "k3", "k4", "k5", "k6"})
        EXPECT_TRUE(cache.has(key)) << key;
}

TEST(CacheTest, EntriesExpireAfterTheirLastAccess)
{
    {
        LruCache cache(5, 100);
        cache.add("hw", Values{"a"});
        // Three times the expiry, which leaves a margin for coarse timers.
        std::this_thread::sleep_for(300ms);
        EXPECT_FALSE(cache.get("hw")) << "the LRU form expires";
    }
    {
        ExpireCache cache(100);
        cache.add("session", Values{"a"});
        std::this_thread::sleep_for(300ms);
        EXPECT_FALSE(cache.get("session")) << "the plain form expires";
    }
    // Three waits of 400 ms add up to 1200 ms, more than the expiry of 1000 ms. The last lookup
    // therefore succeeds only if the earlier ones restarted the expiry.
    LruCache cache(5, 1000);
    cache.add("hw", Values{"a"});
    for (int step = 0; step < 3; ++step)
    {
        std::this_thread::sleep_for(400ms);
        EXPECT_TRUE(cache.get("hw")) << "each access restarts the expiry; step " << step;
    }
}

TEST(CacheTest, TellsTheMonitorOfEveryLookupThatFindsItsKey)
{
    const auto monitor = std::make_shared<CRecordingMonitor>();
    LruCache cache(monitor, 5, 120000);
    cache.add("hw-1", Values{"a"});
    cache.add("hw-2", Values{"b"});
    cache.get("hw-1");
    cache.get("missing");
    cache.add("hw-3", Values{"c"});
    cache.get("hw-3");
    cache.has("hw-2");
    // Two reports for five calls after the first adds: hw-1 is found among 2 entries and hw-3
    // among 3. The missing key, the add and the has call report nothing.
    EXPECT_EQ(monitor->sizes, (std::vector<std::uint64_t>{2, 3}));
}

TEST(CacheTest, LookupsOnManyThreadsReachTheMonitorOneAtATime)
{
    const auto monitor = std::make_shared<CRecordingMonitor>();
    ExpireCache cache(monitor, 120000);
    cache.add("session", Values{"a"});
    constexpr int kThreads = 4;
    constexpr int kLookups = 20000;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread)
        threads.emplace_back(
            [&cache]
            {
                for (int lookup = 0; lookup < kLookups; ++lookup)
                    cache.get("session");
            });
    // All threads must be finished before the counter is read, since the monitor does not guard
    // it.
    for (auto& thread : threads)
        thread.join();
    // 4 threads with 20000 lookups each must give exactly 80000; overlapping increments would
    // usually leave fewer.
    EXPECT_EQ(monitor->hits, kThreads * kLookups);
}

TEST(CacheTest, AMonitoredCacheLogsItsSizeOnTheFirstLookupOfANewInterval)
{
    const Brix::Testing::CLogCapture log;
    // Steers the monitor only. The cache measures expiry by its own clock, so moving this one by
    // ten minutes does not expire the entries.
    auto now = std::chrono::system_clock::now();
    LruCache cache(std::make_shared<CCacheMonitor>("hardware candidates", LruCache::kMonitorIntervalSeconds,
                                                   [&now] { return now; }),
                   5, 120000);
    cache.add("hw-1", Values{"a"});
    cache.add("hw-2", Values{"b"});
    now += 599s;
    cache.get("hw-1");
    EXPECT_TRUE(log.Lines().empty());
    // The interval is now over, but only a hit can write the line. The miss passes silently, and
    // the lookup of hw-2 then reports 2 hits over 600 seconds, the first of them made at 599
    // seconds.
    now += 1s;
    cache.get("missing");
    EXPECT_TRUE(log.Lines().empty()) << "a miss is no hit";
    cache.get("hw-2");
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{
                  "hardware candidates: cache size: 2, average hit rate per second: 0.003333333333333333"});
}

TEST(CacheTest, CachesWithoutMonitorOrInsideTheirFirstIntervalNeverLog)
{
    const Brix::Testing::CLogCapture log;
    LruCache plain(5, 120000);
    LruCache named("sessions", 5, 120000);
    ExpireCache namedExpiring(std::string("requests"), 120000);
    // A thousand hits on each cache stay silent: the plain one has no monitor, and the named one
    // is still inside its first interval.
    for (LruCache* cache : {&plain, &named})
    {
        cache->add("key", Values{"a"});
        for (int lookup = 0; lookup < 1000; ++lookup)
            cache->get("key");
    }
    namedExpiring.add("key", Values{"a"});
    namedExpiring.get("key");
    EXPECT_TRUE(log.Lines().empty());
}

TEST(CacheTest, DestructionReleasesTheMonitor)
{
    auto monitor = std::make_shared<CRecordingMonitor>();
    // A weak pointer observes the monitor without keeping it alive. Once the shared pointer is
    // moved into the cache, the cache decides how long the monitor lives.
    const std::weak_ptr<CRecordingMonitor> watched = monitor;
    {
        LruCache cache(std::move(monitor), 5, 120000);
        cache.add("hw", Values{"a"});
        cache.get("hw");
        // lock() gives a usable pointer here because the cache still owns the monitor.
        EXPECT_EQ(watched.lock()->hits, 1);
    }
    EXPECT_TRUE(watched.expired());
}

}  // namespace
}  // namespace Brix::Authentication::Common
