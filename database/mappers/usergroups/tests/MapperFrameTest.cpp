/*
 * Runs small operations through the mapper's RunFrame and checks what the frame does around them:
 * how often it repeats them, which exception comes out and what remains in the database and the
 * tree. The operations write to a scratch table or call a procedure that raises a chosen error, so
 * no real mapper operation is needed to provoke a failure. Results are read back on a separate
 * connection, which sees only committed rows. The last test checks which mapper serves a tree that
 * two mappers were built on.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "database/mappers/usergroups/tests/MapperDatabase.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/DeadlockBlocker.h"
#include "database/testing/ResultRows.h"
#include "database/testing/ScratchDatabase.h"
#include "database/transactions/TransactionRetry.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"

// The operation frame: locks, one transaction work per attempt, retries after
// real deadlocks and the translation of database errors.

namespace Brix::Testing
{
namespace
{

using Brix::Common::Database::CDatabaseException;
using Brix::Common::Database::CVersionConflictException;
using Brix::Common::Module::CLocalizedException;
using Brix::Common::Security::CSecurityException;
using testing::HasSubstr;

const std::string kSales = StaffUuid("0e01", 2);
const std::string kEast = StaffUuid("0e01", 3);

class UserGroupsMapperFrameTest : public CUserGroupsMapperTest
{
protected:
    void SetUp() override
    {
        // The base set-up empties the staff tables, so it has to run before the groups are added.
        CUserGroupsMapperTest::SetUp();
        AddGroup(kStaffRoot, "", 1, "Staff");
        AddGroup(kSales, kStaffRoot, 2, "Sales");
        // Table and procedure stay in the database from one test to the next, hence IF NOT EXISTS.
        // The rows are deleted and written again, so each test starts with eight rows whose v is
        // 0.
        ExecuteOn(s_db->Cs(),
                  "CREATE TABLE IF NOT EXISTS ug_frame_rows (id INT PRIMARY KEY, v INT) ENGINE=InnoDB");
        ExecuteOn(s_db->Cs(), "DELETE FROM ug_frame_rows");
        ExecuteOn(s_db->Cs(),
                  "INSERT INTO ug_frame_rows VALUES (1,0),(2,0),(3,0),(4,0),(5,0),(6,0),(7,0),(8,0)");
        // SQLSTATE 45000 is the state for user-defined errors. MySQL reports it as error 1644 with
        // the given message, which lets a test choose the exact text the frame has to translate.
        ExecuteOn(s_db->Cs(),
                  "CREATE PROCEDURE IF NOT EXISTS ug_frame_fail(IN message VARCHAR(200)) "
                  "BEGIN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = message; END");
    }
};

TEST_F(UserGroupsMapperFrameTest, FiledUnderMapperType317)
{
    EXPECT_EQ(m_mapper->GetMapperType(), 317);
}

// A second connection that holds more row locks than the frame's work and
// then waits for the work's row, while the work waits for one of its rows:
// a real deadlock on every attempt, in which the work is the victim.
TEST_F(UserGroupsMapperFrameTest, DeadlockOnEveryAttemptEndsAfterElevenAttemptsAndTenRetryLines)
{
    CDeadlockBlocker blocker(s_db->Cs(), "ug_frame_rows");
    int attempts = 0;
    int waits = 0;
    // Replaces the fixture's empty wait with a counter. The lambda refers to a local variable, so
    // it must not be called after this test; TearDown removes it.
    Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait([&] { ++waits; });
    testing::internal::CaptureStdout();
    try
    {
        m_mapper->RunFrame({},
                           [&](Mapper::FrameContext& frame)
                           {
                               ++attempts;
                               // A failed ASSERT leaves only this lambda, not the test. The frame
                               // would then end normally and the ADD_FAILURE below would report it
                               // too.
                               ASSERT_NE(frame.staff, nullptr);
                               blocker.MakeVictim(frame.work.GetConnection());
                           });
        ADD_FAILURE() << "no deadlock";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), Brix::Database::Common::DAL::OdbcOtl::kDeadlockRetriesExceeded);
    }
    // Ends the capture, so it comes before the checks, whose own messages should reach the real
    // output.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NO_THROW(blocker.Finish()) << "attempt " << attempts;
    // The first attempt plus ten retries make 11. A wait and an output line belong to each retry,
    // not to each attempt, so both of those come to 10.
    EXPECT_EQ(attempts, 11);
    EXPECT_EQ(waits, 10);
    std::string expected;
    for (int line = 0; line < 10; ++line)
        expected += "Retrying deadlocked transaction ...\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM ug_frame_rows WHERE v <> 0"), "0")
        << "every attempt was rolled back";
}

TEST_F(UserGroupsMapperFrameTest, DatabaseErrorsBecomeTheServersExceptionsWithoutRetry)
{
    // The message text alone decides the exception. The number after "Localized error:" is read as
    // hexadecimal and may exceed 32 bits, as 0x400000020 does; a zero or unreadable number leaves
    // a plain database error. When a text names both missing access and a version conflict, access
    // wins.
    const struct
    {
        const char* message;
        const char* kind;
        std::uint64_t code;
    } cases[] = {
        {"Localized error: 0x1a2b, staff", "localized", 0x1a2b},
        {"Localized error: 0x400000020", "localized", 0x400000020},
        {"Localized error: 0x0, staff", "database", 0},
        {"Localized error: 0xzz, staff", "database", 0},
        {"User has no access; Version conflict", "security", 0},
        {"Version conflict on the group", "version", 0},
        {"Something else", "database", 0},
    };
    for (const auto& c : cases)
    {
        int attempts = 0;
        // Stays "none" if the frame throws nothing, so a swallowed error fails the comparison
        // below.
        std::string kind = "none";
        std::uint64_t code = 0;
        try
        {
            m_mapper->RunFrame({},
                               [&](Mapper::FrameContext& frame)
                               {
                                   ++attempts;
                                   frame.work.GetConnection().direct_exec(
                                       (std::string("CALL ug_frame_fail('") + c.message + "')").c_str());
                               });
        }
        catch (const CLocalizedException& e)
        {
            kind = "localized";
            code = e.GetLocalizedTextId();
            EXPECT_THAT(e.what(), HasSubstr(" (1644)"));
        }
        catch (const CSecurityException&)
        {
            kind = "security";
        }
        catch (const CVersionConflictException&)
        {
            kind = "version";
        }
        catch (const CDatabaseException& e)
        {
            kind = "database";
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
        EXPECT_EQ(kind, c.kind) << c.message;
        EXPECT_EQ(code, c.code) << c.message;
        // One attempt shows that these errors, unlike a deadlock, are not repeated.
        EXPECT_EQ(attempts, 1) << c.message;
    }
}

// An operation's own failure passes unchanged; its work rolls back and the
// staff tree, changed in memory, is read again by the next operation.
TEST_F(UserGroupsMapperFrameTest, FailedAttemptRollsBackAndHasTheTreeReloaded)
{
    EXPECT_THROW(m_mapper->RunFrame({},
                                    [&](Mapper::FrameContext& frame)
                                    {
                                        frame.work.GetConnection().direct_exec(
                                            "UPDATE ug_frame_rows SET v = 5 WHERE id = 1");
                                        std::vector<Hierarchy::GroupPtr> removed;
                                        std::vector<Hierarchy::MemberPtr> users;
                                        // Takes Sales out of the tree in memory only; its row in
                                        // tbl_staff_group stays. Without a reload the next
                                        // operation would work on a tree that no longer matches
                                        // the database.
                                        frame.staff->RemoveGroup(frame.staff->CopyUserGroup(kSales), -1,
                                                                 removed, users);
                                        throw std::invalid_argument("operation refused");
                                    }),
                 std::invalid_argument);
    EXPECT_EQ(Committed("SELECT v FROM ug_frame_rows WHERE id = 1"), "0");
    // A group added behind the tree's back shows only after a reload.
    AddGroup(kEast, kSales, 3, "East");
    // Finding East below Sales shows two things at once: the removed Sales is back, and a row
    // added after the first load has been read.
    m_mapper->RunFrame({.invalidator = false},
                       [&](Mapper::FrameContext& frame)
                       {
                           std::vector<Hierarchy::GroupPtr> groups;
                           frame.staff->GetChildGroupsByParent(kSales, groups);
                           // ASSERT rather than EXPECT, because groups[0] must not be touched when
                           // the list is empty.
                           ASSERT_EQ(groups.size(), 1u);
                           EXPECT_EQ(groups[0]->name, "East");
                       });
}

TEST_F(UserGroupsMapperFrameTest, SecondMapperOnTheTreeTakesOverItsLoader)
{
    // The second mapper is built while the first still lives, and the first is destroyed
    // afterwards. This order checks that the first one's end does not take away the loader the
    // second has installed.
    Mapper second(Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL, s_db->Pool(), &m_hierarchy,
                  &m_changes, &m_groups);
    m_mapper.reset();
    // The tree loads through the second mapper; the first one is gone.
    std::vector<std::string> groups;
    s_db->AddConsoleUser(StaffUuid("7002", 1), {{kStaffRoot, true, false, false}});
    second.GetChildGroupsByParent(nullptr, StaffUuid("7002", 1), kStaffRoot, groups);
    EXPECT_EQ(groups, std::vector<std::string>{kSales});
}

}  // namespace
}  // namespace Brix::Testing
