/*
 * Checks the plain transaction, the transaction work built on it and the retry loop that repeats
 * whole works. Fixture supplies a scratch MySQL table with two rows and a pool; the tests write
 * through pooled connections and count rows through the scratch database object, so they see
 * committed data. The helpers record what cannot be read from the table: retry waits, names used
 * for acquisitions and the order of callbacks. Retry tests use either a real deadlock between two
 * threads or errors thrown by hand, and the last ones pin down which exception a database error
 * becomes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "database/odbc/OtlStream.h"
#include "database/pool/QosConnectionPoolInterceptor.h"
#include "database/pool/tests/DatabaseTestSupport.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/transactions/DatabaseRetryException.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/SecurityException.h"

namespace Brix::Testing
{
namespace Common = Brix::Database::Common;
namespace Database = Brix::Database::Database;

namespace
{

using namespace Common::DAL::OdbcOtl;

/// Counts the retry waits instead of sleeping.
struct CountedWaits
{
    CountedWaits()
    {
        // The function holds this, so the object must stay in place until its destructor has
        // withdrawn the function.
        SetTransactionRetryWait([this] { ++count; });
    }
    ~CountedWaits() { SetTransactionRetryWait(nullptr); }
    // Atomic because the wait is called on the thread that repeats its attempt, while the test
    // reads the count from its own.
    std::atomic<int> count{0};
};

/// Remembers the names acquisitions are made under.
class CNameRecorder : public Database::CQosConnectionPoolInterceptor
{
public:
    CNameRecorder() : CQosConnectionPoolInterceptor(nullptr) {}
    void OnBeforeAcquire(std::uint64_t id, const std::string& name) override
    {
        names.push_back(name);
        // The base still gets the call, so recording adds to the interceptor's behaviour and does
        // not replace it.
        CQosConnectionPoolInterceptor::OnBeforeAcquire(id, name);
    }
    // Has no lock; the test that uses it acquires from a single thread.
    std::vector<std::string> names;
};

// Writes each notification to a log owned by the test. The log is held by reference and must
// outlive the work, whose destructor can still add rollback entries.
class CRecordingCallback : public ITransactionCallback
{
public:
    CRecordingCallback(std::vector<std::string>& log, std::string name, bool failBeforeCommit = false)
        : m_log(log), m_name(std::move(name)), m_fail(failBeforeCommit)
    {
    }
    void BeforeCommit(CTransactionWork&) override
    {
        // Logged before the possible error, so that a refusing callback shows up in the log as
        // well.
        m_log.push_back("before " + m_name);
        if (m_fail)
            throw std::runtime_error("refused");
    }
    void AfterCommit() override { m_log.push_back("after " + m_name); }
    void AfterRollback() override { m_log.push_back("rollback " + m_name); }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
    bool m_fail;
};

// The database is declared before the pool and so is destroyed after it, when the pooled
// connections are no longer needed.
struct Fixture
{
    Fixture()
    {
        db.Execute("CREATE TABLE t (id INT PRIMARY KEY, v INT) ENGINE=InnoDB");
        db.Execute("INSERT INTO t VALUES (1, 0), (2, 0)");
        test = MakePool(db.ConnectionString());
    }
    std::int64_t Rows() { return db.QueryInt("SELECT COUNT(*) FROM t"); }
    CAdminScratchDatabase db;
    TestPool test;
};

TEST(TransactionTest, EmptyNameCommitAndRollback)
{
    Fixture f;
    auto recorder = std::make_shared<CNameRecorder>();
    f.test.pool->SetQosAdviceMethodIdentifier(std::make_shared<Database::CQosAdviceMethodIdentifier>());
    // Installed before the first transaction, so that the names of both acquisitions are recorded.
    f.test.pool->SetQosInterceptor(recorder);
    {
        CTransaction transaction(f.test.pool, "");
        transaction.GetConnection().direct_exec("INSERT INTO t VALUES (3, 0)");
    }
    EXPECT_EQ(f.Rows(), 2) << "rolled back when destroyed without a commit";
    {
        CTransaction transaction(f.test.pool, "Named");
        // Uses the same key as the block above. This works only because that insert was rolled
        // back; otherwise the primary key would refuse it.
        transaction.GetConnection().direct_exec("INSERT INTO t VALUES (3, 0)");
        transaction.Commit();
        // A committed transaction no longer hands out its connection, so no statement can slip in
        // after the commit.
        try
        {
            transaction.GetConnection();
            FAIL();
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "GetConnection: Transaction is already commited.");
        }
    }
    EXPECT_EQ(f.Rows(), 3);
    // An empty name is replaced by DEFAULT_NAME before the pool is asked, while a given name is
    // passed on as it is.
    EXPECT_EQ(recorder->names, (std::vector<std::string>{"DEFAULT_NAME", "Named"}));
    EXPECT_EQ(f.test.pool->GetIdleConnectionCount(), 8);
}

// Commit handlers belong to one transaction: they wait for its commit, run in the order added, and
// are dropped when it ends without one.
TEST(TransactionTest, CommitHandlersRunOnlyAfterACommitInTheirOrder)
{
    Fixture f;
    std::vector<std::string> ran;
    {
        CTransaction transaction(f.test.pool, "RolledBack");
        transaction.GetConnection().direct_exec("INSERT INTO t VALUES (3, 0)");
        transaction.AddCommitHandler([&] { ran.push_back("rolled back"); });
    }
    EXPECT_TRUE(ran.empty()) << "a transaction that ends without a commit drops its handlers";
    {
        CTransaction transaction(f.test.pool, "Committed");
        transaction.GetConnection().direct_exec("INSERT INTO t VALUES (3, 0)");
        // The row count is taken when the handler runs, not when it is added, so its text shows
        // whether the insert was visible by then.
        transaction.AddCommitHandler([&] { ran.push_back("first " + std::to_string(f.Rows())); });
        transaction.AddCommitHandler([&] { ran.push_back("second"); });
        EXPECT_TRUE(ran.empty());
        transaction.Commit();
    }
    // The first handler reads the table on another connection: the row is already committed.
    EXPECT_EQ(ran, (std::vector<std::string>{"first 3", "second"}));
}

TEST(TransactionWorkTest, CallbacksInOrderAroundCommit)
{
    Fixture f;
    std::vector<std::string> log;
    {
        CTransactionWork work(DatabaseType::MySQL, f.test.pool, "CTest::Commit", nullptr, nullptr);
        // Named and unnamed callbacks are added in mixed order, and b before a, so that the
        // expected log cannot come about by plain order of adding.
        work.AddTransactionCallback(std::make_shared<CRecordingCallback>(log, "u1"));
        work.AddTransactionCallback(std::make_shared<CRecordingCallback>(log, "b"), "b");
        work.AddTransactionCallback(std::make_shared<CRecordingCallback>(log, "a"), "a");
        work.AddTransactionCallback(std::make_shared<CRecordingCallback>(log, "u2"));
        try
        {
            // The refused callback would log as a2. That name is missing from the log below, so
            // the first holder of the name was kept.
            work.AddTransactionCallback(std::make_shared<CRecordingCallback>(log, "a2"), "a");
            FAIL();
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "AddTransactionCallback: Callback with such name already exist");
        }
        EXPECT_FALSE(work.HasAuditLog());
        EXPECT_THROW(work.GetAuditLog(), std::runtime_error);
        work.GetConnection().direct_exec("INSERT INTO t VALUES (3, 0)");
        work.Commit();
        try
        {
            // The second call raises before any callback is told; the log below holds each
            // notification once.
            work.Commit();
            FAIL();
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "Commit: Transaction work is already commited");
        }
    }
    // Read after the work is destroyed: no rollback entries follow, as the work was committed.
    EXPECT_EQ(log, (std::vector<std::string>{"before u1", "before u2", "before a", "before b", "after u1",
                                             "after u2", "after a", "after b"}));
    EXPECT_EQ(f.Rows(), 3);
}

TEST(TransactionWorkTest, FailingBeforeCommitRollsBackAndTellsEveryCallback)
{
    Fixture f;
    // Declared outside the try block because the work's destructor writes to it while the error is
    // on its way to the handler.
    std::vector<std::string> log;
    try
    {
        CTransactionWork work(DatabaseType::MySQL, f.test.pool, "CTest::Refused", nullptr, nullptr);
        work.AddTransactionCallback(std::make_shared<CRecordingCallback>(log, "first"));
        // The last argument makes this callback raise in BeforeCommit, after the first one has
        // already agreed to the commit.
        work.AddTransactionCallback(std::make_shared<CRecordingCallback>(log, "refuses", true));
        work.GetConnection().direct_exec("INSERT INTO t VALUES (3, 0)");
        work.Commit();
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "refused");
    }
    // Both callbacks hear of the rollback, the one that agreed as well as the one that refused, in
    // the same forward order as before.
    EXPECT_EQ(log, (std::vector<std::string>{"before first", "before refuses", "rollback first",
                                             "rollback refuses"}));
    EXPECT_EQ(f.Rows(), 2);
}

TEST(TransactionRetryTest, RealDeadlockBetweenTwoThreadsIsRetriedAndSucceeds)
{
    Fixture f;
    CountedWaits waits;
    std::barrier meet(2);
    std::atomic<int> attempts{0};
    auto worker = [&](int first, int second)
    {
        // Kept outside the attempt so that a repetition sees false and skips the barrier, where no
        // second thread would arrive any more.
        bool firstAttempt = true;
        ExecuteWithTransactionRetry(
            DatabaseType::MySQL,
            [&]
            {
                ++attempts;
                // Created inside the attempt, so each repetition has a fresh work. A deadlock
                // error leaving the attempt destroys the failed one, and its locks are released
                // before the wait.
                CTransactionWork work(DatabaseType::MySQL, f.test.pool, "CTest::Deadlock", nullptr, nullptr);
                work.GetConnection().direct_exec(
                    ("UPDATE t SET v = v + 1 WHERE id = " + std::to_string(first)).c_str());
                if (firstAttempt)
                {
                    firstAttempt = false;
                    // Both threads hold their first row here, and each then asks for the other's,
                    // so one of them must become the deadlock victim.
                    meet.arrive_and_wait();
                }
                work.GetConnection().direct_exec(
                    ("UPDATE t SET v = v + 1 WHERE id = " + std::to_string(second)).c_str());
                work.Commit();
            });
    };
    testing::internal::CaptureStdout();
    // The rows are given in opposite order; with the same order one thread would wait for the
    // other's row lock and no cycle could form.
    std::thread a(worker, 1, 2);
    std::thread b(worker, 2, 1);
    a.join();
    b.join();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Retrying deadlocked transaction ...\n");
    EXPECT_EQ(waits.count, 1);
    // Two first attempts and one repetition by the victim, which matches the single wait counted
    // above.
    EXPECT_EQ(attempts, 3);
    // Two transactions add 1 to each of two rows, which gives 4.
    EXPECT_EQ(f.db.QueryInt("SELECT SUM(v) FROM t"), 4) << "both transactions took effect once";
    EXPECT_EQ(f.test.pool->GetIdleConnectionCount(), f.test.pool->GetConnectionCount());
}

TEST(TransactionRetryTest, GivesUpAfterTenRepetitions)
{
    CountedWaits waits;
    int attempts = 0;
    testing::internal::CaptureStdout();
    try
    {
        ExecuteWithTransactionRetry(DatabaseType::MySQL,
                                    [&]
                                    {
                                        ++attempts;
                                        throw otl_exception("Deadlock found when trying to get lock", 1213,
                                                            "40001");
                                    });
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), kDeadlockRetriesExceeded);
    }
    testing::internal::GetCapturedStdout();
    // The first attempt plus ten repetitions; a wait comes before each repetition but not after
    // the last failure.
    EXPECT_EQ(attempts, 11);
    EXPECT_EQ(waits.count, 10);

    attempts = 0;
    testing::internal::CaptureStdout();
    // When the repetitions run out, a requested retry leaves as its own exception, unlike a
    // deadlock, which is replaced by the fixed text checked above.
    EXPECT_THROW(ExecuteWithTransactionRetry(DatabaseType::MSSQL,
                                             [&]
                                             {
                                                 ++attempts;
                                                 throw CDatabaseRetryException("again");
                                             }),
                 CDatabaseRetryException);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(attempts, 11);
    EXPECT_NE(out.find("Retrying transaction on request ...\n"), std::string::npos);

    // A SQL Server deadlock number means nothing to MySQL: translated at once.
    attempts = 0;
    EXPECT_THROW(ExecuteWithTransactionRetry(DatabaseType::MySQL,
                                             [&]
                                             {
                                                 ++attempts;
                                                 throw otl_exception("chosen as deadlock victim", 1205);
                                             }),
                 Brix::Common::Database::CDatabaseException);
    // The error is not repeated for this database type, so the first attempt is also the last.
    EXPECT_EQ(attempts, 1);
}

TEST(TransactionRetryTest, ErrorTranslation)
{
    // Hands back the exception that a given text is translated to. The pointer keeps its real
    // class, so each case below can rethrow it and match on the type.
    auto translated = [](const std::string& text) -> std::exception_ptr
    {
        try
        {
            TranslateOtlException(otl_exception(text, 1234));
        }
        catch (...)
        {
            return std::current_exception();
        }
        return nullptr;
    };
    try
    {
        std::rethrow_exception(translated("failed Localized error: 0x1A2, more"));
    }
    catch (const Brix::Common::Module::CLocalizedException& e)
    {
        // The id is read as hexadecimal and ends at the comma: 0x1A2 is 256 + 160 + 2 = 418. Text
        // before the marker does not matter.
        EXPECT_EQ(e.GetLocalizedTextId(), 418u);
    }
    // An id of zero does not count as a localized text, so the error falls back to the general
    // database exception.
    EXPECT_THROW(std::rethrow_exception(translated("Localized error: 0x0")),
                 Brix::Common::Database::CDatabaseException);
    EXPECT_THROW(std::rethrow_exception(translated("User has no access to it")),
                 Brix::Common::Security::CSecurityException);
    EXPECT_THROW(std::rethrow_exception(translated("Version conflict on object")),
                 Brix::Common::Database::CVersionConflictException);
    try
    {
        // The byte 0xFF cannot occur in UTF-8. The space after it also ends the escape, since a
        // hexadecimal digit there would be read as part of it.
        std::rethrow_exception(translated("plain \xff failure"));
    }
    catch (const Brix::Common::Database::CDatabaseException& e)
    {
        // The byte is removed and the spaces on both sides stay, hence the two in a row. The error
        // number is appended in parentheses.
        EXPECT_STREQ(e.what(), "plain  failure (1234)");
    }
}

TEST(TransactionRetryTest, RealDatabaseErrorIsTranslated)
{
    Fixture f;
    try
    {
        ExecuteWithTransactionRetry(DatabaseType::MySQL,
                                    [&]
                                    {
                                        CTransactionWork work(DatabaseType::MySQL, f.test.pool,
                                                              "CTest::Duplicate", nullptr, nullptr);
                                        // Row 1 exists since the fixture was built, so the primary
                                        // key refuses this insert and the commit below is not
                                        // reached.
                                        work.GetConnection().direct_exec("INSERT INTO t VALUES (1, 0)");
                                        work.Commit();
                                    });
        FAIL();
    }
    catch (const Brix::Common::Database::CDatabaseException& e)
    {
        EXPECT_NE(std::string(e.what()).find("Duplicate entry"), std::string::npos) << e.what();
        // The server's own number, 1062 for a duplicate key in MySQL, is still found in the
        // translated text.
        EXPECT_NE(std::string(e.what()).find("(1062)"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace Brix::Testing
