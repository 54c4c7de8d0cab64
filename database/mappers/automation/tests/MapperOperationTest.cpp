/*
 * Drives RunMapperOperation against a MySQL table of four counter rows and judges it by its
 * visible traces: how often the callback ran, what went to standard output, how often the wait
 * hook fired and which rows Committed finds changed. The callbacks do some work through Bump and
 * then return or throw, which decides whether the frame commits, repeats or gives up. SetUp puts
 * the counters back to zero and installs the hook, so each test can read its outcome straight from
 * the rows where v is not 0.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include "database/mappers/automation/MapperOperation.h"
#include "database/mappers/automation/tests/AutomationFixture.h"
#include "database/odbc/OtlTypes.h"
#include "database/testing/DeadlockBlocker.h"
#include "database/testing/Statements.h"
#include "database/transactions/DatabaseRetryException.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"

// The operation frame: each attempt in a work of its own, repeated after a
// deadlock or a retry request on one shared budget, the result that of the
// committing attempt, database errors translated by their markers.

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::CDatabaseRetryException;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait;
using Brix::Database::Common::DAL::OdbcOtl::Server::MapperConnection;
using Brix::Database::Common::DAL::OdbcOtl::Server::RunMapperOperation;

// MySQL's native error number for a deadlock. Thrown inside an otl_exception it takes the frame
// down its deadlock path without a second connection that really locks rows.
constexpr int kDeadlock = 1213;

// The table outlives a test, so its content has to be reset before each one. With every v at 0 at
// the start, the query "v <> 0" lists exactly the rows that a committed attempt changed.
class MapperOperationTest : public CAutomationMapperTest
{
protected:
    void SetUp() override
    {
        CAutomationMapperTest::SetUp();
        ExecuteStatements(s_db->Cs(),
                          {"CREATE TABLE IF NOT EXISTS automation_frame_rows (id INT PRIMARY KEY, v INT) "
                           "ENGINE=InnoDB",
                           "DELETE FROM automation_frame_rows",
                           "INSERT INTO automation_frame_rows VALUES (1,0),(2,0),(3,0),(4,0)"});
        // The hook counts the waits between attempts. It holds the address of this fixture and is
        // therefore set again for each test, so that the count goes to the fixture of the running
        // test.
        SetTransactionRetryWait([this] { ++m_waits; });
    }

    // The change collector is handed over as a plain pointer from get(), so the fixture keeps
    // owning it and has to live longer than the operation that uses this connection.
    MapperConnection Connection() const
    {
        return {Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL, s_db->Pool(), m_changes.get()};
    }

    // The update runs on the connection of the work it is given, so it belongs to that attempt's
    // transaction and disappears if the attempt rolls back. It adds 1 rather than setting a value,
    // so two committed attempts would show as 2.
    static void Bump(CTransactionWork& work, int id)
    {
        const std::string sql = "UPDATE automation_frame_rows SET v = v + 1 WHERE id = " + std::to_string(id);
        work.GetConnection().direct_exec(sql.c_str());
    }

    int m_waits = 0;
};

// A real deadlock on the first attempt (after it changed row 1): the second
// attempt runs in a new work, its result alone comes back and only its change
// is committed.
TEST_F(MapperOperationTest, DeadlockedAttemptIsRepeatedAndOnlyTheCommittingResultCounts)
{
    // The blocker works on the same table through a connection string of its own, which lets the
    // first attempt meet a real deadlock instead of a thrown imitation.
    CDeadlockBlocker blocker(s_db->Cs(), "automation_frame_rows");
    int attempts = 0;
    testing::internal::CaptureStdout();
    const std::vector<int> result = RunMapperOperation(Connection(), "CAutomationManagementMapper", nullptr,
                                                       [&](CTransactionWork& work)
                                                       {
                                                           // The number is taken when the attempt starts, so
                                                           // the result names the attempt it came from: {1}
                                                           // from the first, {2} from the second. Results
                                                           // gathered over both attempts would give {1, 2} and
                                                           // fail the comparison below.
                                                           std::vector<int> made{++attempts};
                                                           // MakeVictim has to leave by an exception. If it
                                                           // returned, the first attempt would go on to Bump
                                                           // and commit, and the result would be {1}.
                                                           if (attempts == 1)
                                                               blocker.MakeVictim(work.GetConnection());
                                                           Bump(work, 3);
                                                           return made;
                                                       });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NO_THROW(blocker.Finish());
    EXPECT_EQ(result, std::vector<int>{2});
    EXPECT_EQ(out, "Retrying deadlocked transaction ...\n");
    EXPECT_EQ(m_waits, 1);
    // Rows come back as columns joined by "|", so this is row 3 with v = 1. Row 1, which the first
    // attempt had changed, is missing because that attempt was rolled back.
    EXPECT_EQ(Committed("SELECT id, v FROM automation_frame_rows WHERE v <> 0"), "3|1");
}

// Retry requests and deadlocks draw on one budget of ten repetitions; the
// eleventh failure ends the operation with what that failure calls for.
TEST_F(MapperOperationTest, RetryRequestsAndDeadlocksShareOneBudget)
{
    struct Case
    {
        const char* name;
        // Needs an entry for each attempt that may run. A twelfth attempt would go past the eleven
        // entries and make at() throw std::out_of_range, which the runtime_error handler below
        // does not take.
        std::vector<bool> deadlocks;  ///< per attempt: deadlock (true) or retry request (false)
        bool retryExceptionComesOut;
    };
    std::vector<Case> cases{{"three requests, eight deadlocks", {}, false}, {"eleven requests", {}, true}};
    // Three requests and eight deadlocks make eleven failures, although neither kind reaches ten
    // by itself. With a budget for each kind the frame would start a twelfth attempt. The last
    // failure is a deadlock, so the operation ends with the text for exceeded deadlock retries.
    cases[0].deadlocks = {false, false, false, true, true, true, true, true, true, true, true};
    cases[1].deadlocks = std::vector<bool>(11, false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both cases run on one fixture, so the count starts over here. The rows need no reset
        // because no attempt in either case commits.
        m_waits = 0;
        std::size_t attempts = 0;
        testing::internal::CaptureStdout();
        auto run = [&]
        {
            RunMapperOperation(Connection(), "CAutomationManagementMapper", nullptr,
                               [&](CTransactionWork& work)
                               {
                                   Bump(work, 1);
                                   const bool deadlock = c.deadlocks.at(attempts++);
                                   if (deadlock)
                                       throw otl_exception("Deadlock found when trying to get lock",
                                                           kDeadlock);
                                   throw CDatabaseRetryException("again");
                               });
        };
        if (c.retryExceptionComesOut)
            EXPECT_THROW(run(), CDatabaseRetryException);
        else
        {
            // Once the budget is spent, a deadlock leaves as a runtime_error with a fixed text and
            // not as a translated database error. The handler for CDatabaseException stands first
            // so that a translated error is reported as such and cannot be taken for the right
            // outcome.
            try
            {
                run();
                ADD_FAILURE() << "no exception";
            }
            catch (const Brix::Common::Database::CDatabaseException&)
            {
                ADD_FAILURE() << "translated instead of given up";
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ(e.what(), Brix::Database::Common::DAL::OdbcOtl::kDeadlockRetriesExceeded);
            }
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(attempts, 11u);
        EXPECT_EQ(m_waits, 10);
        // Eleven failures print ten notices, because the last one is not followed by a repetition.
        // In the first case these are three lines for requests and then seven for deadlocks.
        std::string expected;
        for (std::size_t i = 0; i < 10; ++i)
            expected += c.deadlocks[i] ? "Retrying deadlocked transaction ...\n"
                                       : "Retrying transaction on request ...\n";
        EXPECT_EQ(out, expected);
        EXPECT_EQ(Committed("SELECT COUNT(*) FROM automation_frame_rows WHERE v <> 0"), "0");
    }
}

// Three retry requests, then a commit: four attempts, one committed change.
TEST_F(MapperOperationTest, RetryRequestStartsTheOperationOver)
{
    int attempts = 0;
    testing::internal::CaptureStdout();
    RunMapperOperation(Connection(), "CAutomationManagementMapper", nullptr,
                       [&](CTransactionWork& work)
                       {
                           Bump(work, 2);
                           // Attempts 1 to 3 change row 2 and then throw, the fourth returns. The
                           // row ends at 1 and not at 4, so each repetition started from the
                           // rolled back state.
                           if (++attempts <= 3)
                               throw CDatabaseRetryException("again");
                       });
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Retrying transaction on request ...\n"
              "Retrying transaction on request ...\n"
              "Retrying transaction on request ...\n");
    EXPECT_EQ(m_waits, 3);
    EXPECT_EQ(attempts, 4);
    EXPECT_EQ(Committed("SELECT id, v FROM automation_frame_rows WHERE v <> 0"), "2|1");
}

// Errors other than deadlocks and retry requests are never repeated, and the
// attempt's changes are rolled back.
TEST_F(MapperOperationTest, OtherErrorsLeaveAtOnceAndRollBack)
{
    int attempts = 0;
    EXPECT_THROW(RunMapperOperation(Connection(), "CAutomationManagementMapper", nullptr,
                                    [&](CTransactionWork& work)
                                    {
                                        ++attempts;
                                        // The change comes before the exception, so that there is
                                        // something to roll back when the count of changed rows is
                                        // read.
                                        Bump(work, 4);
                                        throw Brix::Common::Security::CSecurityException("refused");
                                    }),
                 Brix::Common::Security::CSecurityException);
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM automation_frame_rows WHERE v <> 0"), "0");
}

// Tells which handler has to catch the exception. Each handler compares the case's kind with its
// own, so an exception of the wrong type fails even if its message is right.
enum class Kind
{
    Localized,
    Security,
    VersionConflict,
    Database
};

// The markers decide the exception, in the order localized, access, version;
// the message is the text (invalid UTF-8 dropped) with the native code.
TEST_F(MapperOperationTest, DatabaseErrorsAreTranslatedByTheirMarkers)
{
    struct Case
    {
        std::string message;
        int code;
        Kind kind;
        // Compared in the handler for localized exceptions alone; the other kinds leave it at 0.
        std::uint64_t localizedCode;
        std::string expected;
    };
    // The hexadecimal number after the localized marker becomes the text id: 0x1f4 is 256 + 240 +
    // 4 = 500. An id of 0 or one that is no number does not count as localized, and the error
    // stays a plain database error. Where access and version markers both occur, access wins.
    // Dropping the two invalid bytes leaves the blanks on both sides of them, hence the double
    // space.
    const std::vector<Case> cases{
        {"Version conflict on task", 50000, Kind::VersionConflict, 0, "Version conflict on task (50000)"},
        {"x Localized error: 0x1f4, more", 50000, Kind::Localized, 500,
         "x Localized error: 0x1f4, more (50000)"},
        {"Localized error: 0x0, more", 50000, Kind::Database, 0, "Localized error: 0x0, more (50000)"},
        {"Localized error: 0xzz", 50000, Kind::Database, 0, "Localized error: 0xzz (50000)"},
        {"User has no access; Version conflict", 50000, Kind::Security, 0,
         "User has no access; Version conflict (50000)"},
        {"bad \xff\xfe bytes", 1146, Kind::Database, 0, "bad  bytes (1146)"},
        {"Table doesn't exist", 1146, Kind::Database, 0, "Table doesn't exist (1146)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        int attempts = 0;
        auto run = [&]
        {
            RunMapperOperation(Connection(), "CAutomationManagementMapper", nullptr,
                               [&](CTransactionWork&)
                               {
                                   ++attempts;
                                   throw otl_exception(c.message, c.code);
                               });
        };
        // C++ takes the first handler that fits, so the special exception types stand ahead of
        // CDatabaseException. The order must stay when a kind is added.
        try
        {
            run();
            ADD_FAILURE() << "no exception";
        }
        catch (const Brix::Common::Module::CLocalizedException& e)
        {
            EXPECT_EQ(c.kind, Kind::Localized);
            EXPECT_EQ(e.GetLocalizedTextId(), c.localizedCode);
            EXPECT_EQ(std::string(e.what()), c.expected);
        }
        catch (const Brix::Common::Security::CSecurityException& e)
        {
            EXPECT_EQ(c.kind, Kind::Security);
            EXPECT_EQ(std::string(e.what()), c.expected);
        }
        catch (const Brix::Common::Database::CVersionConflictException& e)
        {
            EXPECT_EQ(c.kind, Kind::VersionConflict);
            EXPECT_EQ(std::string(e.what()), c.expected);
        }
        catch (const Brix::Common::Database::CDatabaseException& e)
        {
            EXPECT_EQ(c.kind, Kind::Database);
            EXPECT_EQ(std::string(e.what()), c.expected);
        }
        EXPECT_EQ(attempts, 1);
    }
}

}  // namespace
}  // namespace Brix::Testing
