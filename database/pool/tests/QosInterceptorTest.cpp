/*
 * Checks the pool's QoS interceptor by calling its hooks directly, in the order acquire, hold,
 * release, and then reading the figures with TakeStatistics. Time is moved by hand through an
 * injected clock, so holds of up to a minute take no real time. Log messages are checked through
 * the capture sink shared by the whole test program, which has to be cleared before each check.
 * The last test covers the identifier generator on its own, under several threads.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "database/connection/OtlConnectionResource.h"
#include "database/pool/QosConnectionPoolInterceptor.h"
#include "database/pool/tests/DatabaseTestSupport.h"

namespace Brix::Testing
{
namespace Common = Brix::Database::Common;
namespace Database = Brix::Database::Database;

namespace
{

using namespace std::chrono_literals;
using Database::CQosConnectionPoolInterceptor;

struct ClockedInterceptor
{
    ClockedInterceptor()
    {
        // The lambda captures this, so an instance must stay where it was built; a copy's
        // interceptor would go on reading the original's time.
        interceptor.SetClock([this] { return now; });
    }
    CQosConnectionPoolInterceptor interceptor{nullptr};
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
};

std::shared_ptr<Brix::Common::Database::IConnection> Connection()
{
    // A fresh resource that is never logged on here: the tests need only its identity, since
    // OnRelease receives the connection and no identifier.
    return std::make_shared<Common::DAL::OdbcOtl::COtlConnectionResource>();
}

TEST(QosInterceptorTest, AverageDurationIsTruncatedAndThePeriodRestarts)
{
    ClockedInterceptor c;
    auto a = Connection();
    auto b = Connection();
    // With nothing released yet the average is 0, not a division by zero.
    EXPECT_EQ(c.interceptor.TakeStatistics().AverageConnectionDuration, 0u);
    c.interceptor.OnBeforeAcquire(1, "A");
    c.interceptor.OnAcquired(1, a, "A");
    c.interceptor.OnBeforeAcquire(2, "B");
    c.interceptor.OnAcquired(2, b, "B");
    c.now += 1500ms;
    c.interceptor.OnRelease(a);
    c.now += 1001ms;
    c.interceptor.OnRelease(b);
    auto statistics = c.interceptor.TakeStatistics();
    // The connections were held for 1500 ms and 1500 + 1001 = 2501 ms; 4001 / 2 = 2000.5 is cut to
    // 2000.
    EXPECT_EQ(statistics.AverageConnectionDuration, 2000u);
    EXPECT_EQ(statistics.ActiveConnections, 0u);
    EXPECT_EQ(c.interceptor.TakeStatistics().AverageConnectionDuration, 0u);
}

TEST(QosInterceptorTest, CountersAndSetsAcrossPeriods)
{
    ClockedInterceptor c;
    auto a = Connection();
    c.interceptor.OnBeforeAcquire(1, "A");
    c.interceptor.OnAcquired(1, a, "A");
    // Identifier 2 gets neither OnAcquired nor OnAcquireFailed, so it still counts as waiting in
    // both periods. Identifier 3 fails, which moves it from waiting to the timeouts.
    c.interceptor.OnBeforeAcquire(2, "waiting");
    c.interceptor.OnBeforeAcquire(3, "failed");
    c.interceptor.OnAcquireFailed(3, "failed");
    c.interceptor.OnRecycleFailure();
    auto first = c.interceptor.TakeStatistics();
    EXPECT_EQ(first.ActiveConnections, 1u);
    EXPECT_EQ(first.WaitingForAcquire, 1u);
    EXPECT_EQ(first.TimeoutConnections, 1u);
    EXPECT_EQ(first.RecycleFailure, 1u);
    // Active and waiting describe the present state and survive the reading, while timeouts and
    // recycle failures count one period and start again at 0.
    auto second = c.interceptor.TakeStatistics();
    EXPECT_EQ(second.ActiveConnections, 1u);
    EXPECT_EQ(second.WaitingForAcquire, 1u);
    EXPECT_EQ(second.TimeoutConnections, 0u);
    EXPECT_EQ(second.RecycleFailure, 0u);
}

TEST(QosInterceptorTest, LongHeldConnectionsAreLoggedByDuration)
{
    struct Case
    {
        std::chrono::milliseconds held;
        bool logged;
    };
    // The first two cases enclose the limit: 10.9 s stays silent and 11 s is logged. The longer
    // holds must produce the same wording.
    for (const Case& value : {Case{10900ms, false}, Case{11s, true}, Case{20s, true}, Case{21s, true},
                              Case{60s, true}, Case{61s, true}})
    {
        ClockedInterceptor c;
        auto a = Connection();
        DatabaseLog()->Clear();
        c.interceptor.OnBeforeAcquire(1, "Holder");
        c.interceptor.OnAcquired(1, a, "Holder");
        c.now += value.held;
        c.interceptor.OnRelease(a);
        // Integer division gives the whole seconds the message carries, so 10900 ms looks for "10
        // seconds".
        const std::string seconds = std::to_string(value.held.count() / 1000);
        EXPECT_EQ(DatabaseLog()->Contains("Connection Holder took more than expected. Duration: " + seconds +
                                          " seconds."),
                  value.logged)
            << value.held.count();
    }
    ClockedInterceptor c;
    auto a = Connection();
    DatabaseLog()->Clear();
    c.interceptor.OnAcquired(1, a, "Slow");
    c.now += 12s;
    // The connection is still held, so every reading reports it again: two readings, two lines.
    // Comparing whole lines works because the sink stores the bare message without the logger's
    // prefix.
    c.interceptor.TakeStatistics();
    c.interceptor.TakeStatistics();
    int lines = 0;
    for (const auto& line : DatabaseLog()->Lines())
        lines += line ==
                 "Connection is taking long time. Name: Slow. So far elapsed time in seconds is: 12 seconds.";
    EXPECT_EQ(lines, 2);
}

TEST(QosInterceptorTest, ReleaseOfAnUnknownConnectionChangesNothing)
{
    ClockedInterceptor c;
    // This connection was never acquired, so its release must neither push the active count below
    // zero nor add a duration.
    c.interceptor.OnRelease(Connection());
    auto statistics = c.interceptor.TakeStatistics();
    EXPECT_EQ(statistics.ActiveConnections, 0u);
    EXPECT_EQ(statistics.AverageConnectionDuration, 0u);
}

TEST(QosInterceptorTest, IdentifiersAreUniqueUnderConcurrency)
{
    Database::CQosAdviceMethodIdentifier identifier;
    EXPECT_EQ(identifier.GetNextIdentifier(), 1u);
    EXPECT_EQ(identifier.GetNextIdentifier(), 2u);
    // The outer vector gets its full size up front and each thread appends only to its own
    // element, so no lock is needed.
    std::vector<std::vector<std::uint64_t>> seen(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 1000; ++i)
                    seen[t].push_back(identifier.GetNextIdentifier());
            });
    for (auto& thread : threads)
        thread.join();
    std::set<std::uint64_t> all;
    for (auto& values : seen)
        all.insert(values.begin(), values.end());
    // A duplicate would shrink the set below 8 × 1000 entries. Two identifiers were taken earlier,
    // so the highest is 2 + 8000 = 8002, which shows that none were skipped.
    EXPECT_EQ(all.size(), 8000u);
    EXPECT_EQ(*all.rbegin(), 8002u);
}

}  // namespace
}  // namespace Brix::Testing
