/*
 * Checks a keyed cache of session values whose entries lapse one hour after they were last stored
 * or read. Most tests go through a small wrapper that owns both the cache and the time it sees, so
 * an hour passes by adding to a variable. Entries are stored with Add and read back through the
 * wrapper, and such a read is itself an access: it renews a live entry and drops a lapsed one.
 * Checks on the number of held entries therefore depend on whether a read came before them.
 */
#include "security/authentication/SessionCache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "kernel/testing/LogCapture.h"
#include "security/authentication/AuthenticationSessionData.h"

namespace Brix::Authentication::Server
{
namespace
{

using namespace std::chrono_literals;

// A session cache whose time the test moves.
struct ClockedCache
{
    // Must be declared before the cache, whose clock reads it. The start is fixed, so results do
    // not depend on the real time.
    std::chrono::system_clock::time_point now = std::chrono::system_clock::time_point{} + 1000h;
    // The clock captures this, so a copied or moved object would keep reading the time of the old
    // one.
    CSessionCache<std::string, std::string> cache{"AuthenticationModule", "CIdentityVerifierAgentService",
                                                  [this] { return now; }};

    // Not a neutral peek: a read that finds the entry starts its hour anew, so a test must count
    // time from the last call.
    std::string Value(const std::string& key)
    {
        const auto held = cache.Get(key);
        return held.isNull() ? "<none>" : *held;
    }
};

TEST(SessionCacheTest, KeepsItsOwnCopyAndRefusesATakenKey)
{
    ClockedCache c;
    std::string value = "remembered";
    EXPECT_TRUE(c.cache.Add("state", value));
    value = "changed";
    EXPECT_EQ(c.Value("state"), "remembered");
    EXPECT_FALSE(c.cache.Add("state", "other"));
    EXPECT_EQ(c.Value("state"), "remembered");
}

TEST(SessionCacheTest, AnEntryLapsesAnHourAfterItWasLastStoredOrRead)
{
    struct Case
    {
        const char* name;
        std::vector<std::chrono::milliseconds> readsAfter;  // each after the one before
        std::chrono::milliseconds lastGap;
        bool held;
    };
    // The limit is exclusive: 3599999 ms is still held, 3600000 ms is not. Four gaps of 59 minutes
    // add up to 236 minutes and the entry lives on, since no single gap reaches the hour. In the
    // last row the read at minute 30 moves the end to minute 90, which is just when it is read
    // again.
    const Case cases[] = {
        {"unread just under an hour", {}, 3599999ms, true},
        {"unread for exactly an hour", {}, 3600000ms, false},
        {"read every 59 minutes", {59min, 59min, 59min}, 59min, true},
        {"read, then left an hour", {30min}, 60min, false},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        ClockedCache c;
        ASSERT_TRUE(c.cache.Add("state", "value"));
        for (const auto gap : test.readsAfter)
        {
            c.now += gap;
            ASSERT_EQ(c.Value("state"), "value");
        }
        c.now += test.lastGap;
        EXPECT_EQ(c.Value("state"), test.held ? "value" : "<none>");
        EXPECT_EQ(c.cache.HeldEntries(), test.held ? 1u : 0u)
            << "a lapsed entry goes with the read that finds it";
    }
}

TEST(SessionCacheTest, ARefusedAddDoesNotRenewTheEntry)
{
    ClockedCache c;
    ASSERT_TRUE(c.cache.Add("state", "first"));
    c.now += 50min;
    EXPECT_FALSE(c.cache.Add("state", "second"));
    // Now exactly 60 minutes after the first Add. Had the refused one at minute 50 renewed the
    // entry, it would last until minute 110.
    c.now += 10min;
    EXPECT_EQ(c.Value("state"), "<none>");
}

TEST(SessionCacheTest, ALapsedKeyIsFreeAndAStoringAddClearsEveryLapsedEntry)
{
    ClockedCache c;
    ASSERT_TRUE(c.cache.Add("old-1", "a"));
    ASSERT_TRUE(c.cache.Add("old-2", "b"));
    c.now += 1h;
    EXPECT_FALSE(c.cache.Remove("old-2")) << "a lapsed entry counts as absent";
    EXPECT_EQ(c.cache.HeldEntries(), 2u) << "but stays held until something removes it";
    // The lapsed "old-1" no longer blocks its key, and storing it also sweeps out "old-2", so one
    // entry is left of two.
    EXPECT_TRUE(c.cache.Add("old-1", "new"));
    EXPECT_EQ(c.cache.HeldEntries(), 1u);
    EXPECT_EQ(c.Value("old-1"), "new");
}

TEST(SessionCacheTest, RemoveAndClearTakeEntriesOutButHandedOutValuesStay)
{
    ClockedCache c;
    ASSERT_TRUE(c.cache.Add("a", "1"));
    ASSERT_TRUE(c.cache.Add("b", "2"));
    // The handles share ownership of the values, so they stay readable after Remove and Clear have
    // dropped the cache's own entries.
    const auto a = c.cache.Get("a");
    const auto b = c.cache.Get("b");
    EXPECT_TRUE(c.cache.Remove("a"));
    EXPECT_FALSE(c.cache.Remove("a"));
    EXPECT_EQ(c.Value("a"), "<none>");
    c.cache.Clear();
    EXPECT_EQ(c.Value("b"), "<none>");
    EXPECT_EQ(*a, "1");
    EXPECT_EQ(*b, "2");
    EXPECT_TRUE(c.cache.Add("a", "again"));
    EXPECT_TRUE(c.cache.Add("b", "again"));
}

TEST(SessionCacheTest, TheMonitorIsNamedAfterModuleAndServiceAndCountsLapsedHits)
{
    const Brix::Testing::CLogCapture log;
    ClockedCache c;
    ASSERT_TRUE(c.cache.Add("lapsing", "a"));
    c.now += 10min;
    ASSERT_TRUE(c.cache.Add("kept", "b"));
    c.cache.Get("absent");
    c.cache.Remove("kept");
    ASSERT_TRUE(c.cache.Add("kept", "b"));
    c.cache.Clear();
    ASSERT_TRUE(c.cache.Add("lapsing", "a"));
    c.now += 1h;
    EXPECT_TRUE(log.Lines().empty()) << "only lookups that find their key are hits";
    EXPECT_EQ(c.Value("lapsing"), "<none>");
    // The clock has moved 10 minutes plus 1 hour since the cache was built, which is 4200 seconds,
    // and there was one hit: 1 / 4200 = 0.000238... The hit is on a lapsed entry, which is still
    // counted in the size although the caller gets nothing.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{
                               "AuthenticationModule @ CIdentityVerifierAgentService @ CSessionCache: "
                               "cache size: 1, average hit rate per second: 0.0002380952380952381"});
}

TEST(SessionCacheTest, HoldsTheAgentServiceSessions)
{
    // Uses the default clock, as no time has to pass here.
    CSessionCache<std::string, CAuthenticationSessionData> cache("AuthenticationModule",
                                                                 "CAuthenticationAgentService");
    CAuthenticationSessionData session;
    session.entity.mutable_uuid()->set_uuid("7d1c3f3e-4c55-4f0b-9d0e-2a7a4d1f5b10");
    session.request.set_state("state");
    session.request.set_nonce("nonce");
    ASSERT_TRUE(cache.Add("state", session));
    const auto held = cache.Get("state");
    ASSERT_FALSE(held.isNull());
    EXPECT_EQ(held->entity.uuid().uuid(), "7d1c3f3e-4c55-4f0b-9d0e-2a7a4d1f5b10");
    EXPECT_EQ(held->request.nonce(), "nonce");
}

}  // namespace
}  // namespace Brix::Authentication::Server
