/*
 * Runs the pool and the engine mappers against a live database server and compares two views: what
 * the pool counts and which sessions the server has. Each database test makes its own
 * CAdminScratchDatabase and, where needed, a pool through MakePool, so they share little but the
 * database log, which some clear before the step they watch. A handle returns its connection when
 * it is destroyed, so the inner scopes mark the moment of return. Many tests rely on the pool
 * handing out the most recently used idle connection first.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "database/odbc/OtlStream.h"
#include "database/pool/QosConnectionPoolInterceptor.h"
#include "database/pool/tests/DatabaseTestSupport.h"
#include "database/pool/tests/PoolTestSupport.h"

namespace Brix::Testing
{
namespace Common = Brix::Database::Common;
namespace DALOdbcOtlMSSQL = Brix::Database::DALOdbcOtlMSSQL;
namespace DALOdbcOtlMySQL = Brix::Database::DALOdbcOtlMySQL;
namespace Database = Brix::Database::Database;

namespace
{

using Brix::Common::Database::IConnectionSmartPtr;
using Handle = std::shared_ptr<IConnectionSmartPtr>;
using namespace std::chrono_literals;

// Reads one value on the given connection's own session, so session variables show that holder's
// state. The nocommit stream leaves the transaction as it was.
std::string QueryText(otl_connect& connect, const char* sql)
{
    otl_nocommit_stream stream(1, sql, connect);
    std::string value;
    stream >> value;
    stream.close();
    return value;
}

long long QueryNumber(otl_connect& connect, const char* sql)
{
    otl_nocommit_stream stream(1, sql, connect);
    long long value = 0;
    stream >> value;
    stream.close();
    return value;
}

TEST(PoolMapperTest, CheckConnectionOkLeavesNothingOpenAndFailedAfterKill)
{
    CAdminScratchDatabase db;
    auto resource = std::make_shared<Common::DAL::OdbcOtl::COtlConnectionResource>();
    resource->Connect(db.ConnectionString());
    DALOdbcOtlMySQL::Common::COtlMySQLConnectionPoolMapper mapper;
    EXPECT_EQ(mapper.CheckConnection(resource), Common::ConnectionState::Ok);
    // No row for this session id means that the check left no InnoDB transaction open.
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM information_schema.innodb_trx WHERE trx_mysql_thread_id = " +
                          std::to_string(SessionId(*resource->GetOtlConnect()))),
              0);
    // The session ends on the server while the client object still exists. The check has to answer
    // Failed; an exception would fail the test.
    db.Kill(SessionId(*resource->GetOtlConnect()));
    EXPECT_EQ(mapper.CheckConnection(resource), Common::ConnectionState::Failed);
}

TEST(PoolMapperTest, MaxConnectionsIsTheServersAndConstantsAgree)
{
    CAdminScratchDatabase db;
    auto resource = std::make_shared<Common::DAL::OdbcOtl::COtlConnectionResource>();
    resource->Connect(db.ConnectionString());
    DALOdbcOtlMySQL::Common::COtlMySQLConnectionPoolMapper mysql;
    DALOdbcOtlMSSQL::Common::COtlMSSQLConnectionPoolMapper mssql;
    EXPECT_EQ(mysql.GetMaxConnections(resource), db.QueryInt("SELECT @@max_connections"));
    // The remaining values come from the shared base class, so both engines have to give the same
    // ones.
    for (Common::IConnectionPoolMapper* mapper :
         std::initializer_list<Common::IConnectionPoolMapper*>{&mysql, &mssql})
    {
        EXPECT_EQ(mapper->GetMapperType(), 2);
        EXPECT_TRUE(mapper->IsConnectionCheckEnabled());
        EXPECT_EQ(mapper->GetConnectionCheckPeriod(), 300);
        EXPECT_EQ(mapper->GetEvictionPeriod(), 120);
        EXPECT_EQ(mapper->GetMaxIdleTime(), 600);
        EXPECT_EQ(mapper->GetMaxConnectAttempts(), 3);
        EXPECT_EQ(mapper->GetMaxConnectSeconds(), 120);
        auto first = mapper->CreateAcquisitionStrategy();
        auto second = mapper->CreateAcquisitionStrategy();
        // The pool lowers the maximum on its strategy to suit the server's limit, so a shared
        // object would carry one pool's limit into another.
        EXPECT_NE(first, second);
        EXPECT_EQ(first->GetMinimumPoolSize(), 8);
        EXPECT_EQ(first->GetMaximumPoolSize(), 24);
        EXPECT_EQ(first->GetNumberOfConnectionsToCreate(8), 2);
    }
    // The engine's limit query fails on a dead session: the bare message on MySQL.
    db.Kill(SessionId(*resource->GetOtlConnect()));
    try
    {
        mysql.GetMaxConnections(resource);
        FAIL() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        // The MySQL mapper answers false to AppendsNativeCode, so the message must not go on with
        // a number in brackets.
        EXPECT_EQ(std::string(e.what()).find(" (2"), std::string::npos) << e.what();
    }
}

TEST(ConnectionPoolTest, OpensItsMinimumAndGrowsByStep)
{
    CAdminScratchDatabase db;
    TestPool test = MakePool(db.ConnectionString());
    // The minimum is opened during construction, before anyone acquires.
    EXPECT_EQ(test.pool->GetConnectionCount(), 8);
    EXPECT_EQ(db.SettledSessionCount(8), 8);

    std::vector<Handle> held;
    // Eight holders use up the minimum exactly, so nothing has to be created yet.
    for (int i = 0; i < 8; ++i)
        held.push_back(test.pool->Acquire(120, "test"));
    EXPECT_EQ(test.pool->GetConnectionCount(), 8);
    // The ninth creates two, keeps one and leaves the other idle; the tenth takes that one.
    held.push_back(test.pool->Acquire(120, "test"));
    EXPECT_EQ(test.pool->GetConnectionCount(), 10);
    EXPECT_EQ(test.pool->GetIdleConnectionCount(), 1);
    held.push_back(test.pool->Acquire(120, "test"));
    EXPECT_EQ(test.pool->GetConnectionCount(), 10);
    EXPECT_EQ(db.SettledSessionCount(10), 10);
    held.clear();
    // Returned connections stay open and idle; going back below ten is left to the eviction.
    EXPECT_EQ(test.pool->GetIdleConnectionCount(), 10);
    // Shutdown itself has to close the sessions, since the pool object still exists when they are
    // counted.
    test.pool->Shutdown();
    EXPECT_EQ(db.SettledSessionCount(0), 0);
}

TEST(ConnectionPoolTest, ServerLimitCapsThePoolAndExhaustionTimesOut)
{
    CAdminScratchDatabase db;
    PoolOptions options;
    options.mapper = std::make_shared<CLimitedMapper>(10);
    TestPool test = MakePool(db.ConnectionString(), options);
    // The smaller of the server's limit and the strategy's own maximum applies: 10 against 24
    // gives 10.
    EXPECT_EQ(test.strategy->GetMaximumPoolSize(), 10);

    std::vector<Handle> held;
    // Eight are there from the start and the ninth acquisition adds two, which reaches the cap. An
    // eleventh can only wait.
    for (int i = 0; i < 10; ++i)
        held.push_back(test.pool->Acquire(120, "test"));
    const auto start = std::chrono::steady_clock::now();
    try
    {
        test.pool->Acquire(1, "test");
        FAIL() << "no time-out";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "WaitForFreeConnection timeout!");
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound is a little under the one-second time-out to allow for timer tolerance; the
    // upper one is wide enough for a slow machine.
    EXPECT_GE(waited, 900ms);
    EXPECT_LT(waited, 5s);
    EXPECT_EQ(test.pool->GetConnectionCount(), 10);
    EXPECT_EQ(db.SettledSessionCount(10), 10);

    // A release during the wait hands the connection to the waiter.
    auto waiter = std::async(std::launch::async, [&] { return test.pool->Acquire(30, "waiter"); });
    // The release must come after the waiter has begun to wait. Without this line the waiter might
    // simply find an idle connection, and the hand-over would go untested.
    ASSERT_TRUE(test.pool->WaitForState([](int, int waiting) { return waiting == 1; }, 10s));
    held.pop_back();
    Handle got = waiter.get();
    EXPECT_NE(got, nullptr);
    // Still ten, so the waiter got the returned connection and not a new one.
    EXPECT_EQ(test.pool->GetConnectionCount(), 10);
}

TEST(ConnectionPoolTest, ServerLimitAboveTheMaximumLeavesIt)
{
    CAdminScratchDatabase db;
    PoolOptions options;
    options.mapper = std::make_shared<CLimitedMapper>(100);
    TestPool test = MakePool(db.ConnectionString(), options);
    // A limit of 100 is above 24, and the server's limit may only lower the maximum, not raise it.
    EXPECT_EQ(test.strategy->GetMaximumPoolSize(), 24);
}

TEST(ConnectionPoolTest, KilledSessionIsReplacedOnNextAcquisition)
{
    CAdminScratchDatabase db;
    TestPool test = MakePool(db.ConnectionString());
    std::int64_t before = 0;
    std::uint64_t uses = 0;
    {
        // The handle lives only in this scope, so the connection is idle again when its session is
        // killed.
        Handle handle = test.pool->Acquire(120, "test");
        before = SessionId(Otl(handle));
        uses = std::dynamic_pointer_cast<Common::CConnectionResource>(handle->GetConnection())
                   ->GetEvictionInfo()
                   ->useCount;
    }
    db.Kill(before);
    // Cleared here so that the recycling line found below can only come from the next acquisition.
    DatabaseLog()->Clear();
    Handle handle = test.pool->Acquire(120, "test");
    const std::int64_t after = SessionId(Otl(handle));
    EXPECT_NE(after, before);
    // The new session sits behind the same bookkeeping: the use count goes on from its old value,
    // and an acquisition that had to recycle counts once.
    EXPECT_EQ(std::dynamic_pointer_cast<Common::CConnectionResource>(handle->GetConnection())
                  ->GetEvictionInfo()
                  ->useCount,
              uses + 1);
    EXPECT_TRUE(
        DatabaseLog()->Contains("CConnectionPool::RecycleConnection: recycling connection with OK state = "
                                "false with recycle mandatory = "));
    // The dead session was swapped in place, so the pool neither shrank nor grew.
    EXPECT_EQ(test.pool->GetConnectionCount(), 8);
    EXPECT_EQ(db.SettledSessionCount(8), 8);
}

TEST(ConnectionPoolTest, RecycleMandatoryReplacesAHealthyConnection)
{
    CAdminScratchDatabase db;
    TestPool test = MakePool(db.ConnectionString());
    std::int64_t before = 0;
    {
        Handle handle = test.pool->Acquire(120, "test");
        before = SessionId(Otl(handle));
        // The session is healthy and would pass its check, so the flag alone has to bring about
        // the replacement.
        std::dynamic_pointer_cast<Common::CConnectionResource>(handle->GetConnection())
            ->GetEvictionInfo()
            ->recycleMandatory = true;
    }
    Handle handle = test.pool->Acquire(120, "test");
    auto info =
        std::dynamic_pointer_cast<Common::CConnectionResource>(handle->GetConnection())->GetEvictionInfo();
    EXPECT_NE(SessionId(Otl(handle)), before);
    // A flag left set would replace the connection again at every later acquisition.
    EXPECT_FALSE(info->recycleMandatory);
    // One use for each of the two acquisitions; the recycling in between neither resets the count
    // nor adds to it.
    EXPECT_EQ(info->useCount, 2u);
    handle.reset();
    // Nine sessions here would mean that the replaced one was left open.
    EXPECT_EQ(db.SettledSessionCount(8), 8);
}

TEST(ConnectionPoolTest, DatabaseDownIsReportedCountedAndRecovered)
{
    CAdminScratchDatabase db;
    TestPool test = MakePool(db.ConnectionString());
    std::int64_t session = 0;
    {
        Handle handle = test.pool->Acquire(120, "test");
        session = SessionId(Otl(handle));
    }
    db.Kill(session);
    // With the creator switched off, the dead connection can't be replaced, so the next
    // acquisition has to fail.
    test.creator->failing = true;
    EXPECT_THROW(test.pool->Acquire(120, "test"), std::runtime_error);
    // The bridge hears of changes only: one false, with no earlier true for the pool's healthy
    // start.
    EXPECT_EQ(test.bridge->Status(), std::vector<bool>{false});
    // The connection that could not be recycled is dropped, 8 - 1 = 7, and doesn't stay behind as
    // a broken idle one.
    EXPECT_EQ(test.pool->GetConnectionCount(), 7);
    EXPECT_TRUE(DatabaseLog()->Contains("Database connection down. Exception:test creator switched off"));
    test.creator->failing = false;
    // Called directly, so the test needn't wait for the maintenance thread. The seven idle
    // connections are healthy, which is enough to report the database as running again.
    test.pool->CheckIdleConnections();
    EXPECT_EQ(test.bridge->Status(), (std::vector<bool>{false, true}));
    // The check brings back the status but doesn't refill the pool to its minimum of eight.
    EXPECT_EQ(db.SettledSessionCount(7), 7);
}

TEST(ConnectionPoolTest, ReturnedConnectionHasItsSessionReset)
{
    CAdminScratchDatabase db;
    db.Execute("CREATE TABLE t (id INT PRIMARY KEY) ENGINE=InnoDB");
    TestPool test = MakePool(db.ConnectionString());
    std::string freshMode;
    std::int64_t session = 0;
    {
        Handle handle = test.pool->Acquire(120, "test");
        otl_connect& connect = Otl(handle);
        session = SessionId(connect);
        // Read before anything is changed, because the default mode depends on the server's
        // configuration and can't be written here as a constant.
        freshMode = QueryText(connect, "SELECT @@SESSION.sql_mode");
        connect.direct_exec("SET SESSION foreign_key_checks=0, sql_mode='', unique_checks=0, autocommit=1");
        connect.direct_exec("SET SESSION TRANSACTION ISOLATION LEVEL SERIALIZABLE");
        // Changes the isolation level through the connection's own interface as well, after the
        // raw statement above, so the reset has to undo both ways.
        handle->GetConnection()->SetIsolationLevel(Brix::Common::Database::IsolationLevel::RepeatableRead);
        // Auto-commit was switched on above. Unless it is off again, the insert below would commit
        // at once and there would be nothing to roll back.
        connect.direct_exec("SET autocommit=0");
        // Left open: must not survive the return.
        connect.direct_exec("INSERT INTO t VALUES (1)");
    }
    Handle handle = test.pool->Acquire(120, "test");
    otl_connect& connect = Otl(handle);
    // The values below prove a reset only if this is the session that was changed; any other
    // connection would pass without one.
    ASSERT_EQ(SessionId(connect), session) << "the most recently used connection comes first";
    EXPECT_EQ(QueryNumber(connect, "SELECT @@SESSION.foreign_key_checks"), 1);
    EXPECT_EQ(QueryNumber(connect, "SELECT @@SESSION.unique_checks"), 1);
    // Off is the state of a new pooled connection, so the reset must not fall back on the server's
    // usual default of 1.
    EXPECT_EQ(QueryNumber(connect, "SELECT @@SESSION.autocommit"), 0);
    EXPECT_EQ(QueryText(connect, "SELECT @@SESSION.tx_isolation"), "READ-COMMITTED");
    EXPECT_EQ(QueryText(connect, "SELECT @@SESSION.sql_mode"), freshMode);
    // Had the return committed the open insert, this would be 1.
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM t"), 0);
}

TEST(ConnectionPoolTest, EvictionClosesIdleConnectionsDownToTheMinimum)
{
    CAdminScratchDatabase db;
    TestPool test = MakePool(db.ConnectionString());
    // The pool's clock is the real one plus this offset, so idle hours pass without waiting. It is
    // atomic because the pool's maintenance thread may read the clock while the test moves it.
    auto offset = std::make_shared<std::atomic<long long>>(0);
    test.pool->SetClock([offset]
                        { return std::chrono::system_clock::now() + std::chrono::seconds(offset->load()); });
    {
        std::vector<Handle> held;
        // Twelve at once take the pool from 8 over 10 to 12, four above the minimum.
        for (int i = 0; i < 12; ++i)
            held.push_back(test.pool->Acquire(120, "test"));
    }
    EXPECT_EQ(test.pool->GetConnectionCount(), 12);
    test.pool->EvictIdleConnections();
    EXPECT_EQ(test.pool->GetConnectionCount(), 12) << "nothing is idle long enough yet";
    *offset = 599;
    // 599 s is just under the mapper's idle limit of 600 s, with one second to spare for the time
    // the test itself takes.
    test.pool->EvictIdleConnections();
    EXPECT_EQ(test.pool->GetConnectionCount(), 12);
    *offset = 3600;
    test.pool->EvictIdleConnections();
    // All twelve are now idle for too long, but only four may go before the minimum of eight is
    // reached.
    EXPECT_EQ(test.pool->GetConnectionCount(), 8);
    EXPECT_EQ(db.SettledSessionCount(8), 8);
    test.pool->EvictIdleConnections();
    EXPECT_EQ(test.pool->GetConnectionCount(), 8) << "the minimum is never undercut";
}

TEST(ConnectionPoolTest, EvictionClosesTheMoreRecentlyUsedCandidatesFirst)
{
    CAdminScratchDatabase db;
    TestPool test = MakePool(db.ConnectionString());
    // These references outlive the handles and the eviction, so the closed connections can still
    // be examined at the end.
    std::vector<std::shared_ptr<Common::CConnectionResource>> resources;
    {
        std::vector<Handle> held;
        for (int i = 0; i < 12; ++i)
            held.push_back(test.pool->Acquire(120, "test"));
        // Six of them were last used hours ago, at distinct ages.
        const auto now =
            std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
        // Index 0 gets an age of ten hours, index 5 one of five; the other six keep their recent
        // times. The test relies on the return to the pool not overwriting lastUsed.
        for (int i = 0; i < 12; ++i)
        {
            resources.push_back(
                std::dynamic_pointer_cast<Common::CConnectionResource>(held[i]->GetConnection()));
            if (i < 6)
                resources[i]->GetEvictionInfo()->lastUsed = now - std::chrono::hours(10 - i);
        }
    }
    // Two recently used ones go back into use: ten idle, six of them old.
    std::vector<Handle> busy{test.pool->Acquire(120, "a"), test.pool->Acquire(120, "b")};
    test.pool->EvictIdleConnections();
    // Twelve connections with a minimum of eight leave four to close, while six are old enough, so
    // the order of choice decides which two survive.
    EXPECT_EQ(test.pool->GetConnectionCount(), 8);
    // Connections in use count towards the pool's size but must not be closed under their holders.
    EXPECT_EQ(Otl(busy[0]).connected, 1);
    EXPECT_EQ(Otl(busy[1]).connected, 1);
    // The two longest idle stay open.
    EXPECT_EQ(std::dynamic_pointer_cast<Common::DAL::OdbcOtl::COtlConnectionResource>(resources[0])
                  ->GetOtlConnect()
                  ->connected,
              1);
    EXPECT_EQ(std::dynamic_pointer_cast<Common::DAL::OdbcOtl::COtlConnectionResource>(resources[1])
                  ->GetOtlConnect()
                  ->connected,
              1);
    // Indices 2 to 5 were last used eight to five hours ago, more recently than the two that stay.
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ(std::dynamic_pointer_cast<Common::DAL::OdbcOtl::COtlConnectionResource>(resources[i])
                      ->GetOtlConnect()
                      ->connected,
                  0)
            << i;
}

TEST(ConnectionPoolTest, MaintenanceThreadEvictsAndChecksOnItsPeriods)
{
    CAdminScratchDatabase db;
    PoolOptions options;
    options.connectionCheck = true;
    // Both periods are cut to one second so that the maintenance thread gets to its work during
    // the test.
    options.checkPeriod = 1;
    options.evictionPeriod = 1;
    TestPool test = MakePool(db.ConnectionString(), options);
    {
        std::vector<Handle> held;
        for (int i = 0; i < 10; ++i)
            held.push_back(test.pool->Acquire(120, "test"));
    }
    // A killed idle session is replaced by the health check, and the idle
    // connections above the minimum are closed by the eviction.
    const auto killed = db.SessionIds().front();
    // Taken before the kill, since the replacement may be created at any moment after it. Nothing
    // acquires from here on, so a new creation has to come from the health check.
    const int created = test.creator->Created();
    db.Kill(killed);
    // Moved forward only after the ten handles are back: an hour of idleness makes the two above
    // the minimum due for eviction.
    test.pool->SetClock([] { return std::chrono::system_clock::now() + std::chrono::hours(1); });
    EXPECT_TRUE(test.creator->WaitForCreated(created + 1, 30s)) << "no health check replaced the session";
    EXPECT_TRUE(test.pool->WaitForState([](int connections, int) { return connections == 8; }, 30s))
        << "no eviction ran";
    EXPECT_EQ(db.SettledSessionCount(8), 8);
    // The count alone can't tell the killed session from its replacement, so the ids are compared
    // too.
    for (auto id : db.SessionIds())
        EXPECT_NE(id, killed);
}

TEST(ConnectionPoolTest, FailedFirstConnectionFailsConstruction)
{
    CAdminScratchDatabase db;
    std::string broken = db.ConnectionString();
    broken += "Pwd=definitely-wrong;";
    // A refused log-on has to come out of the construction itself, not at the first acquisition,
    // and must leave no session behind.
    EXPECT_THROW(MakePool(broken), std::exception);
    EXPECT_EQ(db.SettledSessionCount(0), 0);
}

TEST(ConnectionPoolTest, ManyThreadsShareThePoolWithoutLeaks)
{
    CAdminScratchDatabase db;
    db.Execute("CREATE TABLE counter (id INT PRIMARY KEY, n INT) ENGINE=InnoDB");
    db.Execute("INSERT INTO counter VALUES (1, 0)");
    TestPool test = MakePool(db.ConnectionString());
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // 32 threads compete for at most 24 connections, so some may have to wait their turn; the 120
    // s limit is meant to outlast that wait.
    for (int t = 0; t < 32; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 20; ++i)
                {
                    // An exception that left the thread function would end the whole process, so
                    // it is counted and checked after the join.
                    try
                    {
                        Handle handle = test.pool->Acquire(120, "load");
                        // All threads update the same row, so its lock makes them take turns until
                        // each commits.
                        Otl(handle).direct_exec("UPDATE counter SET n = n + 1 WHERE id = 1");
                        // Without the commit, the return to the pool would roll the update back
                        // and the final sum would fall short.
                        handle->GetConnection()->Commit();
                    }
                    catch (const std::exception&)
                    {
                        ++failures;
                    }
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    // 32 threads times 20 rounds, so no update was lost or applied twice.
    EXPECT_EQ(db.QueryInt("SELECT n FROM counter"), 640);
    // Every connection is idle again, so no handle was left holding one.
    EXPECT_EQ(test.pool->GetConnectionCount(), test.pool->GetIdleConnectionCount());
    EXPECT_LE(test.pool->GetConnectionCount(), 24);
    EXPECT_EQ(db.SettledSessionCount(test.pool->GetConnectionCount()), test.pool->GetConnectionCount());
}

TEST(ConnectionPoolTest, QosReportingGoesOnAfterAReportNobodyTakes)
{
    CAdminScratchDatabase db;
    TestPool test = MakePool(db.ConnectionString());
    // The first report raises an error; the pool's maintenance thread has to survive it and go on.
    test.bridge->failingReports = 1;
    test.pool->SetQosAdviceMethodIdentifier(std::make_shared<Database::CQosAdviceMethodIdentifier>());
    // The interceptor needs no module here, because the reports go through the test's bridge.
    test.pool->SetQosInterceptor(std::make_shared<Database::CQosConnectionPoolInterceptor>(nullptr));
    DatabaseLog()->Clear();
    // Set last, with the identifier source and the interceptor in place and the log cleared, so
    // the one-second periods start with everything ready.
    test.pool->SetQosReportInterval(1);
    // The first period's report fails as a bus without a log intake fails;
    // the two periods after it are reported all the same.
    ASSERT_TRUE(test.bridge->WaitForQos(2, 30s));
    {
        // The maintenance thread may be reporting at this moment, so the counter is read under the
        // bridge's own mutex.
        std::lock_guard lock(test.bridge->mutex);
        // One failed attempt and two that were taken make at least three; more may have followed
        // by now.
        EXPECT_GE(test.bridge->attempts, 3);
    }
    EXPECT_TRUE(DatabaseLog()->Contains(
        "ConnectionPool exception: No module is subscribed for message EventLogReceived (27)"));
}

TEST(ConnectionPoolTest, HandleRejectsAnEmptyConnection)
{
    try
    {
        // The constructor itself has to refuse, so no handle without a connection can ever reach a
        // holder.
        Database::CConnectionSmartPtr handle(nullptr, nullptr);
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Connection is null.");
    }
}

}  // namespace
}  // namespace Brix::Testing
