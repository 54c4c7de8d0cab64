/*
 * Checks the transactions that CTransactionManagerOtl hands out, run against a scratch MySQL
 * database. ManagerFixture prepares a table, a pool and a manager, and replaces the retry wait
 * with a counter. Test bodies write through the connection of the current thread's transaction and
 * then read the table through the scratch database object, so the row counts show what was really
 * committed. Callbacks append to local logs, which makes their order and number part of what is
 * compared. Most error cases are thrown by hand, while one test provokes a real deadlock between
 * two threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "database/odbc/OtlStream.h"
#include "database/pool/tests/DatabaseTestSupport.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/transactions/DatabaseRetryException.h"
#include "database/transactions/ScopedTransaction.h"
#include "database/transactions/TransactionManagerOtl.h"
#include "database/transactions/TransactionRetry.h"

namespace Brix::Testing
{
namespace Common = Brix::Database::Common;

namespace
{

using namespace Common::DAL::OdbcOtl;
using Brix::Common::Database::ITransaction;
using Brix::Common::Kernel::DatabaseType;

// Needs an open transaction on the calling thread before Exec is used, because the manager raises
// an error when asked for the connection of a thread without one.
struct ManagerFixture
{
    ManagerFixture()
    {
        // Repetitions add to waits instead of sleeping for a second. The function holds this, so
        // it has to be withdrawn before the fixture is gone.
        SetTransactionRetryWait([this] { ++waits; });
        db.Execute("CREATE TABLE t (id INT PRIMARY KEY, v INT) ENGINE=InnoDB");
        // Two rows are the baseline: a Rows() of 2 means that a test's insert of id 3 was rolled
        // back, and 3 means that it was committed.
        db.Execute("INSERT INTO t VALUES (1, 0), (2, 0)");
        test = MakePool(db.ConnectionString());
        manager = std::make_shared<CTransactionManagerOtl>(test.pool, DatabaseType::MySqlOdbc);
    }
    // Runs before the members are destroyed, so no wait function pointing at a dead counter stays
    // behind for the next test.
    ~ManagerFixture() { SetTransactionRetryWait(nullptr); }
    std::int64_t Rows() { return db.QueryInt("SELECT COUNT(*) FROM t"); }
    void Exec(const std::string& sql) { manager->GetCurrentConnection("")->direct_exec(sql.c_str()); }

    // Declared first and therefore destroyed last, after the manager and the pool that connect to
    // this database.
    CAdminScratchDatabase db;
    TestPool test;
    std::shared_ptr<CTransactionManagerOtl> manager;
    // Atomic because a repetition runs on the thread whose transaction failed, which can be a
    // worker thread.
    std::atomic<int> waits{0};
};

// The first transaction on a thread is scoped and takes a connection from the pool. While it
// lives, further ones on that thread are nested, whether they come from CreateTransaction or from
// a builder.
TEST(TransactionManagerTest, ScopedThenNestedThenScopedAgain)
{
    ManagerFixture f;
    otl_connect* first = nullptr;
    {
        auto outer = f.manager->CreateTransaction("");
        EXPECT_NE(std::dynamic_pointer_cast<CScopedTransaction>(outer), nullptr);
        auto inner = f.manager->CreateTransaction("");
        EXPECT_NE(std::dynamic_pointer_cast<CNestedTransaction>(inner), nullptr);
        // The nested transaction does not become the current one; the manager still answers with
        // the scoped one.
        EXPECT_EQ(f.manager->GetCurrentTransaction(), outer);
        first = f.manager->GetCurrentConnection("").get();
        // One of the eight pooled connections is in use although two transactions exist, so the
        // nested one took none of its own.
        EXPECT_EQ(f.test.pool->GetIdleConnectionCount(), 7);
        auto builder = f.manager->CreateTransactionBuilder("");
        EXPECT_NE(std::dynamic_pointer_cast<CNestedTransaction>(builder->Build()), nullptr);
    }
    // Leaving the block destroyed both transactions. The connection is back, which shows that the
    // manager does not keep a finished scoped transaction alive.
    EXPECT_EQ(f.test.pool->GetIdleConnectionCount(), 8);
    try
    {
        f.manager->GetCurrentTransaction();
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "There is no running transaction in current thread");
    }
    EXPECT_THROW(f.manager->GetCurrentConnection(""), std::runtime_error);
    auto again = f.manager->CreateTransaction("");
    EXPECT_NE(std::dynamic_pointer_cast<CScopedTransaction>(again), nullptr);
    // The first pointer is only compared, not used, as its connection went back to the pool in
    // between.
    EXPECT_EQ(f.manager->GetCurrentConnection("").get(), first) << "the most recently used connection again";
}

// Transactions on different threads do not nest in each other: each of the four threads gets its
// own connection, and a nested transaction finds that same one.
TEST(TransactionManagerTest, OneConnectionPerThread)
{
    ManagerFixture f;
    // All threads stop here twice. The first meeting waits until four transactions are open at
    // once, the second until the nested checks are done; without them an early thread could return
    // its connection and a later one reuse it, giving equal session ids.
    std::barrier meet(4);
    // Each thread writes only the element at its own index, so the vectors need no lock. The
    // sessions are compared after the joins.
    std::vector<otl_connect*> seen(4);
    std::vector<std::int64_t> sessions(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(
            [&, i]
            {
                auto transaction = f.manager->CreateTransaction("");
                seen[i] = f.manager->GetCurrentConnection("").get();
                sessions[i] = SessionId(*f.manager->GetCurrentConnection(""));
                meet.arrive_and_wait();
                auto nested = f.manager->CreateTransaction("");
                EXPECT_EQ(f.manager->GetCurrentConnection("").get(), seen[i]);
                meet.arrive_and_wait();
            });
    for (auto& thread : threads)
        thread.join();
    // unique drops only neighbouring duplicates, hence the sort. Getting the end back means that
    // all four session ids differ.
    std::sort(sessions.begin(), sessions.end());
    EXPECT_EQ(std::unique(sessions.begin(), sessions.end()), sessions.end());
    EXPECT_EQ(f.test.pool->GetIdleConnectionCount(), 8);
}

TEST(TransactionManagerTest, DatabaseTypeFromTheEngineValue)
{
    CAdminScratchDatabase db;
    TestPool test = MakePool(db.ConnectionString());
    auto mssql = std::make_shared<CTransactionManagerOtl>(test.pool, DatabaseType::MSSQLOdbc);
    auto mysql = std::make_shared<CTransactionManagerOtl>(test.pool, DatabaseType::MySqlOdbc);
    // In these tests plain DatabaseType is the kernel's engine value, because the using
    // declaration hides the name brought in by the using directive. The dialect's enumeration
    // therefore needs its longer name.
    EXPECT_EQ(mssql->GetDatabaseType(), Common::DAL::OdbcOtl::DatabaseType::MSSQL);
    EXPECT_TRUE(mssql->GetOption());
    EXPECT_EQ(mysql->GetDatabaseType(), Common::DAL::OdbcOtl::DatabaseType::MySQL);
    EXPECT_FALSE(mysql->GetOption());
}

// A scoped transaction is good for one successful execution: the body runs once and is committed,
// and a later Run is refused.
TEST(ScopedTransactionTest, RunWithCommitsOnceAndCannotRepeat)
{
    ManagerFixture f;
    auto transaction = f.manager->CreateTransaction("");
    std::vector<bool> finished;
    transaction->RegisterOnFinishCallback([&](ITransaction&, bool rolledBack)
                                          { finished.push_back(rolledBack); });
    int runs = 0;
    transaction->RunWith(
        [&](ITransaction&)
        {
            ++runs;
            f.Exec("INSERT INTO t VALUES (3, 0)");
        });
    EXPECT_EQ(runs, 1);
    // The flag tells whether the work was rolled back, so a single false means one finish call
    // after a commit.
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_EQ(f.Rows(), 3);
    // Gives Run a callback, so that a missing one cannot be the cause of the error below. That
    // this is accepted also shows that RunWith did not occupy the registration.
    transaction->RegisterOnRunCallback([](ITransaction&) {});
    try
    {
        transaction->Run();
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Unable to repeat scope transaction execution");
    }
}

TEST(ScopedTransactionTest, MisuseErrors)
{
    ManagerFixture f;
    auto transaction = f.manager->CreateTransaction("");
    // Compares the exact text. ADD_FAILURE notes a missing error without leaving the lambda, so
    // the remaining cases are still checked.
    auto expectError = [](const std::function<void()>& call, const char* text)
    {
        try
        {
            call();
            ADD_FAILURE() << "no error for " << text;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), text);
        }
    };
    expectError([&] { transaction->Run(); }, "m_onRunCallback not specified - use RunWith method instead!");
    expectError([&] { transaction->RunWith({}); }, "Empty execution callback");
    // From here on the roles are swapped: Run would be the proper call, while a second
    // registration and RunWith are refused.
    transaction->RegisterOnRunCallback([](ITransaction&) {});
    expectError([&] { transaction->RegisterOnRunCallback([](ITransaction&) {}); },
                "RegisterOnRunCallback can be called only once per transaction");
    expectError([&] { transaction->RunWith([](ITransaction&) {}); },
                "m_onRunCallback already specified - use Run method instead!");
    auto nested = f.manager->CreateTransaction("");
    // The callback registered on the outer transaction does not count for the nested one, which
    // reports its own as missing.
    expectError([&] { nested->Run(); }, "m_onRunCallback not specified - use RunWith method instead!");
}

// An ordinary error from the body is not repeated. The work is rolled back between the two
// rollback callbacks, finish follows with true, and the error reaches the caller of RunWith.
TEST(ScopedTransactionTest, FailingBodyRollsBackWithCallbacksInOrder)
{
    ManagerFixture f;
    std::vector<std::string> log;
    auto transaction = f.manager->CreateTransaction("");
    transaction->RegisterOnBeforeRollbackCallback([&](ITransaction&) { log.push_back("before rollback"); });
    transaction->RegisterOnAfterRollbackCallback([&](ITransaction&) { log.push_back("after rollback"); });
    transaction->RegisterOnFinishCallback([&](ITransaction&, bool rolledBack)
                                          { log.push_back(rolledBack ? "finish true" : "finish false"); });
    EXPECT_THROW(transaction->RunWith(
                     [&](ITransaction&)
                     {
                         f.Exec("INSERT INTO t VALUES (3, 0)");
                         throw std::runtime_error("body failed");
                     }),
                 std::runtime_error);
    EXPECT_EQ(log, (std::vector<std::string>{"before rollback", "after rollback", "finish true"}));
    EXPECT_TRUE(transaction->IsAborted());
    EXPECT_EQ(f.Rows(), 2);
}

// Callbacks registered before the run and those registered inside the body are kept apart, and the
// expected log fixes how the two groups are ordered.
TEST(ScopedTransactionTest, QueuedCallbacksOrderAndSwallowedErrors)
{
    ManagerFixture f;
    std::vector<std::string> log;
    auto transaction = f.manager->CreateTransaction("");
    transaction->RegisterOnBeforeCommitCallback([&](ITransaction&) { log.push_back("before single"); });
    transaction->RegisterOnAfterCommitCallback(
        [&](ITransaction&, bool ok)
        {
            log.push_back(std::string("after single ") + (ok ? "true" : "false"));
            // This error must not reach the caller: the finish callbacks still run, RunWith
            // returns normally and the transaction counts as committed.
            throw std::runtime_error("after-commit callback fails");
        });
    transaction->RegisterOnFinishCallback([&](ITransaction&, bool) { log.push_back("finish single"); });
    transaction->RunWith(
        [&](ITransaction& self)
        {
            for (const char* name : {"q1", "q2"})
            {
                // The name is captured by value, because the loop variable is gone by the time the
                // callback runs at commit.
                self.RegisterOnBeforeCommitCallback([&, name](ITransaction&)
                                                    { log.push_back(std::string("before ") + name); });
                self.RegisterOnAfterCommitCallback([&, name](ITransaction&, bool)
                                                   { log.push_back(std::string("after ") + name); });
                self.RegisterOnFinishCallback([&, name](ITransaction&, bool)
                                              { log.push_back(std::string("finish ") + name); });
            }
            // A nested transaction's registration lands in the outer queue
            // and is called with the scoped transaction.
            auto nested = f.manager->CreateTransaction("");
            nested->RunWith(
                [&](ITransaction& inner)
                {
                    inner.RegisterOnBeforeCommitCallback(
                        [&, outer = &self](ITransaction& called) {
                            // Comparing addresses tells which transaction object the callback was
                            // given; self is the scoped one, inner the nested one.
                            log.push_back(&called == outer ? "before nested on outer"
                                                           : "before nested on inner");
                        });
                });
        });
    // Before the commit the single callback leads and the queue follows in the order added. After
    // the commit and at the finish the queue runs backwards, q2 then q1, and the single callback
    // comes last.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "before single", "before q1", "before q2", "before nested on outer", "after q2",
                       "after q1", "after single true", "finish q2", "finish q1", "finish single"}));
    EXPECT_TRUE(std::dynamic_pointer_cast<CScopedTransaction>(transaction)->IsCommitted());
}

TEST(ScopedTransactionTest, RetryRollsBackTheFailedAttemptAndDropsItsQueuedCallbacks)
{
    ManagerFixture f;
    std::vector<std::string> log;
    int attempt = 0;
    auto transaction = f.manager->CreateTransaction("");
    testing::internal::CaptureStdout();
    transaction->RunWith(
        [&](ITransaction& self)
        {
            ++attempt;
            // The number is copied at registration. Captured by reference, attempt would read 2 in
            // any callback run after the commit, and a leftover from the first attempt could not
            // be told apart.
            self.RegisterOnAfterCommitCallback([&, n = attempt](ITransaction&, bool)
                                               { log.push_back("after attempt " + std::to_string(n)); });
            // The key depends on the attempt, 11 for the first and 12 for the second, so the rows
            // left in the table show which attempt was committed.
            f.Exec("INSERT INTO t VALUES (" + std::to_string(10 + attempt) + ", 0)");
            if (attempt == 1)
                throw CDatabaseRetryException("again");
        });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Retrying transaction on request ...\n");
    EXPECT_EQ(attempt, 2);
    EXPECT_EQ(f.waits, 1);
    // The callback queued by attempt 1 is gone; otherwise the commit of attempt 2 would have run
    // it too.
    EXPECT_EQ(log, std::vector<std::string>{"after attempt 2"});
    EXPECT_EQ(f.db.QueryInt("SELECT COUNT(*) FROM t WHERE id = 11"), 0)
        << "the failed attempt's work was rolled back";
    EXPECT_EQ(f.db.QueryInt("SELECT COUNT(*) FROM t WHERE id = 12"), 1);
}

// Two threads lock the same two rows in opposite order. The server ends one of the transactions,
// which is then repeated and succeeds.
TEST(ScopedTransactionTest, RealDeadlockRetriedOnEachThreadsOwnConnection)
{
    ManagerFixture f;
    std::barrier meet(2);
    std::atomic<int> attempts{0};
    auto worker = [&](int first, int second)
    {
        // Lives outside the body so that it survives a repetition. Only a first attempt may wait
        // at the barrier: the repeated one would find no partner there and hang.
        bool firstAttempt = true;
        auto transaction = f.manager->CreateTransaction("");
        transaction->RunWith(
            [&](ITransaction&)
            {
                ++attempts;
                f.Exec("UPDATE t SET v = v + 1 WHERE id = " + std::to_string(first));
                if (firstAttempt)
                {
                    firstAttempt = false;
                    // Both threads now hold the lock on their first row. Each goes on to ask for
                    // the row the other holds, which makes the deadlock certain.
                    meet.arrive_and_wait();
                }
                f.Exec("UPDATE t SET v = v + 1 WHERE id = " + std::to_string(second));
            });
    };
    testing::internal::CaptureStdout();
    std::thread a(worker, 1, 2);
    std::thread b(worker, 2, 1);
    a.join();
    b.join();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Retrying deadlocked transaction ...\n");
    // Two first attempts plus one repetition by the thread that lost.
    EXPECT_EQ(attempts, 3);
    // Each transaction adds 1 to both rows, so 2 times 2 gives 4. A higher sum would mean that the
    // failed attempt had left its update behind.
    EXPECT_EQ(f.db.QueryInt("SELECT SUM(v) FROM t"), 4);
}

TEST(ScopedTransactionTest, DeadlockEveryTimeGivesUpWithTheFinalText)
{
    ManagerFixture f;
    auto transaction = f.manager->CreateTransaction("");
    std::vector<bool> finished;
    transaction->RegisterOnFinishCallback([&](ITransaction&, bool rolledBack)
                                          { finished.push_back(rolledBack); });
    int attempts = 0;
    testing::internal::CaptureStdout();
    try
    {
        transaction->RunWith(
            [&](ITransaction&)
            {
                ++attempts;
                // Carries MySQL's deadlock number and SQL state, so the error is treated as a
                // deadlock without a second transaction.
                throw otl_exception("Deadlock found when trying to get lock", 1213, "40001");
            });
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), kDeadlockRetriesExceeded);
    }
    testing::internal::GetCapturedStdout();
    // One first attempt plus kTransactionRetries repetitions makes 11, with one wait before each
    // of the 10 repetitions.
    EXPECT_EQ(attempts, 11);
    EXPECT_EQ(f.waits, 10);
    // The finish callback runs once for the whole run, not once per failed attempt.
    EXPECT_EQ(finished, std::vector<bool>{true});
}

TEST(ScopedTransactionTest, AbortedOuterSkipsNestedBodiesAndLaterRegistrations)
{
    ManagerFixture f;
    auto transaction = f.manager->CreateTransaction("");
    bool nestedRan = false;
    std::vector<std::string> log;
    transaction->RunWith(
        [&](ITransaction& self)
        {
            // The body itself continues after this call. What changes is that the later
            // registration is ignored and that RunWith on a nested transaction returns without
            // calling its body.
            self.MarkAborted();
            self.RegisterOnBeforeCommitCallback([&](ITransaction&) { log.push_back("ignored"); });
            f.manager->CreateTransaction("")->RunWith([&](ITransaction&) { nestedRan = true; });
        });
    EXPECT_FALSE(nestedRan);
    EXPECT_TRUE(log.empty());
    // The mark alone does not make the run fail: RunWith returns normally and the transaction
    // reports itself committed.
    EXPECT_TRUE(std::dynamic_pointer_cast<CScopedTransaction>(transaction)->IsCommitted());
}

TEST(ScopedTransactionTest, DestroyedWithoutRunRollsBackAndReturnsItsConnection)
{
    ManagerFixture f;
    std::vector<bool> finished;
    {
        auto transaction = f.manager->CreateTransaction("");
        // The transaction is already open once created, so work can be done on its connection
        // without Run or RunWith.
        f.Exec("INSERT INTO t VALUES (3, 0)");
        transaction->RegisterOnFinishCallback([&](ITransaction&, bool rolledBack)
                                              { finished.push_back(rolledBack); });
        EXPECT_EQ(f.test.pool->GetIdleConnectionCount(), 7);
    }
    // Destruction without a commit counts as a rollback, and the finish callback is still told.
    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_EQ(f.test.pool->GetIdleConnectionCount(), 8);
    EXPECT_EQ(f.Rows(), 2);
}

TEST(ScopedTransactionTest, FailedCommitTellsTheSingleCallbackFalseThenTrueAfterRetry)
{
    ManagerFixture f;
    // A commit that deadlocks is hard to provoke for real; a connection
    // whose first commit fails stands in for it.
    class CFailingCommit : public Common::DAL::OdbcOtl::COtlConnectionResource
    {
    public:
        void Commit() override
        {
            // The counter is read before it is raised: the first call sees 0 and fails before
            // anything is committed, the second sees 1 and reaches the real commit.
            if (commits++ == 0)
                throw otl_exception("Deadlock found when trying to get lock", 1213, "40001");
            COtlConnectionResource::Commit();
        }
        int commits = 0;
    };
    auto connection = std::make_shared<CFailingCommit>();
    connection->Connect(f.db.ConnectionString());
    // Uses the given connection instead of one from the pool, which is how the failing commit gets
    // into the transaction.
    auto transaction = f.manager->CreateScopedTransaction(connection);
    std::vector<bool> outcomes;
    transaction->RegisterOnAfterCommitCallback([&](ITransaction&, bool ok) { outcomes.push_back(ok); });
    int runs = 0;
    testing::internal::CaptureStdout();
    transaction->RunWith([&](ITransaction&) { ++runs; });
    testing::internal::GetCapturedStdout();
    // A failed commit repeats the body as well, not just the commit, since the work of the first
    // attempt was never committed.
    EXPECT_EQ(runs, 2);
    // The single after-commit callback hears about both commits: false for the one that failed,
    // true for the one that succeeded. Being registered before the run, it outlives the
    // repetition.
    EXPECT_EQ(outcomes, (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace Brix::Testing
