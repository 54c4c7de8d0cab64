/*
 * Drives the mapper's client trigger operations against a real database and compares the outcome
 * with the committed rows, the change log and the audit entries. Each test starts with one stored
 * task, creates trigger groups on it and passes their identifications on to the later operations.
 * Those operations check a version guard, so the tests fetch the current one with Fresh just
 * before a call, or lower it by one to provoke a conflict. The expected audit and error texts are
 * compared in full.
 */
#include <boost/date_time/posix_time/posix_time.hpp>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "database/mappers/automation/tests/ClientTriggerTestBase.h"
#include "database/testing/DeadlockBlocker.h"
#include "database/testing/Statements.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/EmptyAuditLog.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"
#include "messages/catalogue/TasksTriggers.h"

// Client triggers as trigger groups: creation, reading, change, expiration
// and removal with their per-target rows, rights and audit details.

namespace Brix::Testing
{
namespace
{

using boost::posix_time::ptime;
using boost::posix_time::time_from_string;
using Brix::Common::Database::CVersionConflictException;
using Brix::Common::Module::CLocalizedException;
using Brix::Common::Security::CSecurityException;

class ClientTriggersTest : public CClientTriggerTest
{
protected:
    // The base has to be set up first, since StoreTask needs the database pool and the change log.
    // The name "Scan" returns in the expected audit details.
    void SetUp() override
    {
        CClientTriggerTest::SetUp();
        m_task = StoreTask("Scan");
    }

    /// Targets a computer, a static group and a dynamic group at once.
    void TargetAllKinds(const Identification& group)
    {
        // The switch lives until the method returns, so the variable is set for the mapper call
        // and then put back. The outputs of the call are dropped; tests look at the stored rows
        // instead.
        CBackgroundProcessorSwitch applyNow{std::string()};
        Identification result;
        Mapper::UuidTexts computers;
        bool changed = false;
        m_mapper->SetClientTriggerTargets(
            m_audit, kAutomationAdmin, Fresh(group),
            {MakeUuid(kAutomationPc1), MakeUuid(kAutomationOffice), MakeUuid(kAutomationWindows)}, result,
            computers, changed);
    }

    // Lists the guards of the group's per-target rows in ascending order, such as "12,13,14". Each
    // row is an object of its own with its own change row, joined by trigger_uuid, so its guard
    // can move independently of the group's.
    std::string RowGuards(const Identification& group)
    {
        return Committed(
            "SELECT GROUP_CONCAT(C.transaction_id ORDER BY C.transaction_id) FROM "
            "tbl_automation_client_triggers T JOIN tbl_static_object_changes C ON C.object_uuid = "
            "T.trigger_uuid WHERE T.trigger_group_uuid = " +
            Bytes(group.uuid().uuid()));
    }

    // Condenses the stored state into one text for comparing before and after. One group with
    // three targets gives "1/3/" followed by the number of change rows and the highest transaction
    // id, joined by "|". The highest id matters because a change that updates an existing row
    // leaves the count as it was.
    std::string Snapshot()
    {
        return Committed("SELECT COUNT(*) FROM tbl_automation_client_trigger_groups") + "/" +
               Committed("SELECT COUNT(*) FROM tbl_automation_client_triggers") + "/" +
               Committed("SELECT COUNT(*), MAX(transaction_id) FROM tbl_static_object_changes");
    }

    // The uuid text of the task stored in SetUp; the groups of these tests are made on it.
    std::string m_task;
};

// Turns an expected exception into its message, so that type and text are checked together. Types
// derived from Exception are caught as well. Any other exception passes through and fails the
// test, and a call that succeeds yields "no failure", which matches none of the expected messages.
template <typename Exception, typename Call>
std::string Failure(Call&& call)
{
    try
    {
        call();
    }
    catch (const Exception& e)
    {
        return e.what();
    }
    return "no failure";
}

TEST_F(ClientTriggersTest, ATriggerOnEveryKindOfTargetLivesAndEndsWithItsRowsAndDetails)
{
    const Identification group = CreateTrigger(m_task, "Nightly");
    // An ASSERT, because the next check reads entry 0 and must not run on an empty list.
    ASSERT_EQ(m_audit.entries.size(), 1u);
    EXPECT_EQ(m_audit.entries[0],
              "0x7100000000004b1 " + group.uuid().uuid() + " 0x1 ICU(4294970624;#4294968608;Scan;Nightly)");
    // A new group has a change row with operation 1 and object type 54. The check at the end finds
    // operation 10 there after the removal.
    EXPECT_EQ(Committed("SELECT operation, object_type FROM tbl_static_object_changes WHERE object_uuid = " +
                        Bytes(group.uuid().uuid())),
              "1|54");

    // One call leaves three rows, one per target, with the types 51, 52 and 53. Their targets are
    // kept in allKinds to show later that changing the group does not touch them.
    TargetAllKinds(group);
    const std::string allKinds = RowTargets(group);
    EXPECT_EQ(Committed("SELECT GROUP_CONCAT(so_type ORDER BY so_type) FROM tbl_automation_client_triggers"),
              "51,52,53");

    // The reader's right is enough for reading, while the refusal test shows the same user
    // rejected for creating, changing and removing.
    const Mapper::ClientTriggerDTO read = m_mapper->GetClientTrigger(kAutomationReader, group.uuid());
    EXPECT_EQ(read.GetDescription(), "Nightly");
    EXPECT_EQ(read.GetConfiguration().triggertype(), 1);
    EXPECT_EQ(read.GetClientTaskUuid().uuid(), m_task);
    EXPECT_EQ(read.GetIdentification().versionguard(), Fresh(group).versionguard());
    // The three existing targets are not reported as added: the difference in a group that was
    // just read is empty.
    EXPECT_EQ(read.GetTargetsDiff().addedtargets_size(), 0);

    // A new description alone leaves the per-target rows as they were; a new
    // configuration gives each of them a new guard.
    const std::string guardsBefore = RowGuards(group);
    struct Change
    {
        std::uint64_t createdAt;
        bool configurationChanged;
    };
    // The order matters, because guardsBefore is taken once before the loop. The first pass sends
    // the configuration the group was created with, so the row guards must stay. The second adds a
    // creation time of 77, which makes the configuration differ, so they must move.
    for (const Change& change : {Change{0, false}, Change{77, true}})
    {
        // The list is emptied and one entry opened in each pass, so that entry 0 belongs to this
        // change alone.
        m_audit.entries.clear();
        OpenEntry();
        Identification result;
        std::int32_t taskId = 0;
        std::int32_t groupId = 0;
        // Starts as true, so that the false expected in the first pass can only come from the
        // mapper.
        bool changed = true;
        m_mapper->ModifyClientTrigger(m_audit, kAutomationAdmin, Fresh(group), "Weekly",
                                      Configuration(1, change.createdAt), false, false, {}, result, taskId,
                                      groupId, changed);
        EXPECT_EQ(changed, change.configurationChanged);
        // The guard handed back is the committed one, so a caller could use it for its next change
        // without reading again.
        EXPECT_EQ(result.versionguard(), Fresh(group).versionguard());
        // The detail is written in both passes, even in the second, where the description is
        // already "Weekly". Unlike at creation, the description stands before the task name.
        EXPECT_EQ(m_audit.entries.at(0), "0x7100000000004b1 - 0x1 ICU(4294970625;#4294968608;Weekly;Scan)");
        if (change.configurationChanged)
            EXPECT_NE(RowGuards(group), guardsBefore);
        else
            EXPECT_EQ(RowGuards(group), guardsBefore);
    }
    EXPECT_EQ(RowTargets(group), allKinds);

    m_audit.entries.clear();
    OpenEntry();
    Identification removed;
    m_mapper->RemoveClientTriggerGroup(m_audit, kAutomationAdmin, Fresh(group), removed);
    EXPECT_EQ(m_audit.entries.at(0), "0x7100000000004b1 - 0x1 ICU(4294970626;#4294968608;Weekly;Scan)");
    // The group's change row outlives the group, which is why Fresh still finds a guard to compare
    // with.
    EXPECT_EQ(removed.versionguard(), Fresh(group).versionguard());
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_automation_client_trigger_groups"), "0");
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_automation_client_triggers"), "0");
    // DISTINCT folds the four change rows, three for the targets and one for the group, into a
    // single "10". A row left with operation 1 would make the result "1,10".
    EXPECT_EQ(Committed("SELECT GROUP_CONCAT(DISTINCT operation) FROM tbl_static_object_changes WHERE "
                        "object_type IN (51, 52, 53, 54)"),
              "10");
}

// Each case is a call with the exact message it must fail with, and the database snapshot must be
// the same after each one. The group has targets, so that a half-done change or removal would show
// in the per-target rows too.
TEST_F(ClientTriggersTest, RefusalsAndErrorsChangeNothing)
{
    const Identification group = CreateTrigger(m_task, "Nightly");
    TargetAllKinds(group);
    const std::string missing = AutomationUuid(777);
    Brix::Common::Module::CEmptyAuditLog empty;
    Identification result;
    std::int32_t taskId = 0;
    std::int32_t groupId = 0;
    bool changed = false;
    // The log is a parameter so that one case can pass the empty log. The entry is still opened in
    // m_audit, which is simply not used then.
    const auto create =
        [&](const std::string& user, const std::string& task, int type, Mapper::IAuditLog& log)
    {
        OpenEntry();
        m_mapper->CreateClientTriggerGroup(log, user, MakeUuid(task), "x", Configuration(type), false, false,
                                           {}, result, taskId, groupId);
    };
    const auto modify = [&](const std::string& user, const Identification& target, int type)
    {
        OpenEntry();
        m_mapper->ModifyClientTrigger(m_audit, user, target, "x", Configuration(type), false, false, {},
                                      result, taskId, groupId, changed);
    };
    const auto remove = [&](const std::string& user, const Identification& target)
    {
        OpenEntry();
        m_mapper->RemoveClientTriggerGroup(m_audit, user, target, result);
    };
    // One below the current guard is enough to count as outdated. The unknown group keeps a valid
    // guard and differs in its uuid alone, so the guard cannot be the cause of its failure.
    Identification stale = Fresh(group);
    stale.set_versionguard(stale.versionguard() - 1);
    Identification unknown = group;
    unknown.mutable_uuid()->set_uuid(missing);

    struct Case
    {
        const char* name;
        std::function<std::string()> call;
        std::string failure;
    };
    const std::string reader = kAutomationReader;
    // The expected texts are built here, before any case runs, including the current guard in the
    // conflict message. That holds because no case may change the guard. The reader is refused for
    // lacking "read use" on the task, not on the group: the message names m_task even when a group
    // is changed or removed. Type 2 fails even with the empty log, so the resource is looked up
    // regardless of the log.
    const std::vector<Case> cases{
        {"task missing",
         [&] { return Failure<CLocalizedException>([&] { create(kAutomationAdmin, missing, 1, m_audit); }); },
         "CAutomationManagementMapper: CreateClientTriggerGroup: The referenced client task does not exist. "
         "[UUID=" +
             missing + "]"},
        {"type without resource, empty log",
         [&] { return Failure<std::runtime_error>([&] { create(kAutomationAdmin, m_task, 2, empty); }); },
         "CAutomationResourceMap: GetClientTriggerTypeResourceID: There is no mapped resource for type 2"},
        {"reader creates",
         [&] { return Failure<CSecurityException>([&] { create(reader, m_task, 1, m_audit); }); },
         "AuthorizeUser: User " + reader + " is not authorized to access object " + m_task +
             " for: read use"},
        {"reader changes",
         [&] { return Failure<CSecurityException>([&] { modify(reader, Fresh(group), 1); }); },
         "AuthorizeUser: User " + reader + " is not authorized to access object " + m_task +
             " for: read use"},
        {"reader removes", [&] { return Failure<CSecurityException>([&] { remove(reader, Fresh(group)); }); },
         "AuthorizeUser: User " + reader + " is not authorized to access object " + m_task +
             " for: read use"},
        {"trigger type changed",
         [&] { return Failure<std::runtime_error>([&] { modify(kAutomationAdmin, Fresh(group), 4); }); },
         "CAutomationManagementMapper: ModifyClientTriggerGroup: Trigger type can not be changed [UUID=" +
             group.uuid().uuid() + "]."},
        {"stale guard on change",
         [&] { return Failure<CVersionConflictException>([&] { modify(kAutomationAdmin, stale, 1); }); },
         "Store: Guard conflict on object (CLIENT_TRIGGER_GROUP) with uuid " + group.uuid().uuid() +
             " and guard " + std::to_string(Fresh(group).versionguard()) + " against provided guard " +
             std::to_string(stale.versionguard())},
        {"unknown group read",
         [&]
         {
             // An unknown uuid is answered with a security exception, even for the admin, and not
             // with a message that the group does not exist.
             return Failure<CSecurityException>(
                 [&] { m_mapper->GetClientTrigger(kAutomationAdmin, MakeUuid(missing)); });
         },
         "User " + std::string(kAutomationAdmin) + " is not authorized to access object " + missing},
        {"unknown group removed",
         [&] { return Failure<CSecurityException>([&] { remove(kAutomationAdmin, unknown); }); },
         "User " + std::string(kAutomationAdmin) + " is not authorized to access object " + missing},
    };
    // Taken after the group and its targets are stored, so that it holds only what the cases must
    // leave alone.
    const std::string before = Snapshot();
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.call(), c.failure) << c.name;
        // Compared after each case and not once at the end, so that the first name reported is the
        // case that changed something.
        EXPECT_EQ(Snapshot(), before) << c.name;
    }
}

TEST_F(ClientTriggersTest, RemovingSeveralIsAllOrNothing)
{
    const Identification first = CreateTrigger(m_task, "One");
    const Identification second = CreateTrigger(m_task, "Two");
    // The valid group comes first in the list and the outdated one second. The failure therefore
    // strikes when the first is already being removed, and the count of 2 shows that its removal
    // was undone.
    Identification stale = Fresh(second);
    stale.set_versionguard(stale.versionguard() - 1);
    m_audit.entries.clear();
    EXPECT_THROW(m_mapper->RemoveMultipleClientTriggers(m_audit, kAutomationAdmin, {Fresh(first), stale}),
                 CVersionConflictException);
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_automation_client_trigger_groups"), "2");
    // The audit list is not rolled back with the database: both entries stay although nothing was
    // removed. No entry was opened here, so this method adds its own, one per group, each with the
    // group's uuid.
    ASSERT_EQ(m_audit.entries.size(), 2u);
    EXPECT_EQ(m_audit.entries[1], "0x7100000000004b1 " + second.uuid().uuid() +
                                      " 0x71000000000044b ICU(4294970626;#4294968608;Two;Scan)");

    // The groups are passed in the reverse order of their creation, which shows that the result
    // follows the order of the input.
    const Mapper::Identifications removed =
        m_mapper->RemoveMultipleClientTriggers(m_audit, kAutomationAdmin, {Fresh(second), Fresh(first)});
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0].uuid().uuid(), second.uuid().uuid());
    EXPECT_EQ(removed[1].uuid().uuid(), first.uuid().uuid());
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_automation_client_trigger_groups"), "0");
}

TEST_F(ClientTriggersTest, ExpirationsAreStoredAndListedOldestFirst)
{
    // The server two hours east of UTC: a local 10:00 may be reached as late
    // as 22:00 UTC the same day.
    const char* previousZone = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer from getenv. The pointer itself is
    // used later only to tell whether the variable existed.
    const std::string zone = previousZone ? previousZone : "";
    // In POSIX notation the sign is reversed, so XYZ-2 lies two hours ahead of UTC. Local 10:00 on
    // this server is 08:00 UTC, but the latest zone, twelve hours behind UTC, reaches it at 22:00,
    // and that is what must be stored.
    setenv("TZ", "XYZ-2", 1);
    tzset();
    struct Case
    {
        const char* name;
        bool hasExpiration;
        bool utc;
        std::string expiration;
        std::string stored;  ///< expiration and latest UTC expiration
    };
    // The first case passes a time with its flag off, so both columns must stay NULL. The other
    // two are chosen so that creation order and expiry order differ: "utc" is created first but
    // ends on May 2 at 10:00, "local" ends on May 1 at 22:00.
    const std::vector<Case> cases{
        {"none", false, false, "2030-05-01 10:00:00", "NULL|NULL"},
        {"utc", true, true, "2030-05-02 10:00:00", "2030-05-02 10:00:00|2030-05-02 10:00:00"},
        {"local", true, false, "2030-05-01 10:00:00", "2030-05-01 10:00:00|2030-05-01 22:00:00"},
    };
    std::vector<Identification> groups;
    for (const Case& c : cases)
    {
        OpenEntry();
        Identification group;
        std::int32_t taskId = 0;
        std::int32_t groupId = 0;
        m_mapper->CreateClientTriggerGroup(m_audit, kAutomationAdmin, MakeUuid(m_task), c.name,
                                           Configuration(1), c.hasExpiration, c.utc,
                                           time_from_string(c.expiration), group, taskId, groupId);
        groups.push_back(group);
        EXPECT_EQ(Committed("SELECT expiration, expiration_max_utc FROM tbl_automation_client_trigger_groups "
                            "WHERE trigger_group_uuid = " +
                            Bytes(group.uuid().uuid())),
                  c.stored)
            << c.name;
    }
    // The zone is process-wide and would leak into later tests. A failed EXPECT in the loop does
    // not stop the test, so this point is still reached.
    if (previousZone)
        setenv("TZ", zone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();

    // Names the groups found, in the order returned, each followed by a space. A "?" after a name
    // marks a guard that is not the latest. The group without expiration would show up as an extra
    // "local".
    const auto listed = [&](int count, const std::string& before)
    {
        std::string text;
        for (const Identification& found : m_mapper->GetExpiredTriggers(count, time_from_string(before)))
            text += (found.uuid().uuid() == groups[1].uuid().uuid() ? "utc" : "local") +
                    std::string(found.versionguard() == Fresh(found).versionguard() ? "" : "?") + " ";
        return text;
    };
    // The count limits the result after sorting, so 1 yields the oldest and 0 yields nothing. The
    // time limit is inclusive: 22:00 is exactly the latest expiration of "local", which is still
    // listed.
    EXPECT_EQ(listed(10, "2031-01-01 00:00:00"), "local utc ");
    EXPECT_EQ(listed(1, "2031-01-01 00:00:00"), "local ");
    EXPECT_EQ(listed(0, "2031-01-01 00:00:00"), "");
    EXPECT_EQ(listed(10, "2030-05-01 22:00:00"), "local ");

    // The expiration is written only under a guard that is not older than
    // the stored one, and registers no change.
    const Identification current = Fresh(groups[0]);
    Identification older = current;
    older.set_versionguard(current.versionguard() - 1);
    EXPECT_FALSE(
        m_mapper->SetClientTriggerExpiration(older, true, true, time_from_string("2030-01-01 00:00:00")));
    // A guard ahead of the stored one is accepted, but it is not taken over: the last check finds
    // the stored guard as it was.
    Identification newer = current;
    newer.set_versionguard(current.versionguard() + 1);
    EXPECT_TRUE(
        m_mapper->SetClientTriggerExpiration(newer, true, true, time_from_string("2030-01-01 00:00:00")));
    EXPECT_EQ(Committed("SELECT expiration_max_utc FROM tbl_automation_client_trigger_groups WHERE "
                        "trigger_group_uuid = " +
                        Bytes(current.uuid().uuid())),
              "2030-01-01 00:00:00");
    EXPECT_EQ(Fresh(current).versionguard(), current.versionguard());
}

// A deadlock in the middle of the removal starts the whole operation over:
// the per-target rows and the group go exactly once, and the detail comes
// from the committing attempt as from the first.
TEST_F(ClientTriggersTest, ADeadlockedRemovalIsRepeatedWhole)
{
    const Identification group = CreateTrigger(m_task, "Nightly");
    TargetAllKinds(group);
    // The removal records four changes, three for the targets and one for the group. The second is
    // the victim, so the attempt dies with work already done that must be rolled back. The
    // listener counts from here on, so it has to be set after the group and its targets are
    // stored.
    const auto blocker = DeadlockAtChange(2);
    testing::internal::CaptureStdout();
    Identification removed;
    // One entry is opened although the operation runs twice; the repeat happens inside the mapper
    // call.
    OpenEntry();
    m_mapper->RemoveClientTriggerGroup(m_audit, kAutomationAdmin, Fresh(group), removed);
    const std::string out = testing::internal::GetCapturedStdout();
    // The other side of the deadlock must end without an error as well.
    EXPECT_NO_THROW(blocker->Finish());
    // The full output is compared, so exactly one retry is allowed.
    EXPECT_EQ(out, "Retrying deadlocked transaction ...\n");
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_automation_client_triggers"), "0");
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_automation_client_trigger_groups"), "0");
    // Four are the three target rows and the group.
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_static_object_changes WHERE operation = 10"), "4");
}

}  // namespace
}  // namespace Brix::Testing
