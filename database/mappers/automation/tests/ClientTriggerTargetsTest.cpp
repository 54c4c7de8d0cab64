/*
 * Sets the targets of one trigger group and follows them along two paths: kept as a difference
 * until m_tracker applies it, or written as per-target rows within the call.
 * CBackgroundProcessorSwitch chooses the path and therefore comes before the first Set of a test.
 * SetUp gives each test a new task and a trigger without targets. RowTargets, Counts and Pending
 * then show the same group from three sides: the rows applied, the counts stored with the group,
 * and the difference still waiting.
 */
#include <boost/uuid/string_generator.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DataDefinition/Trigger/clienttriggertargetsdiff_proto.pb.h"
#include "database/hierarchy/Computer.h"
#include "database/mappers/automation/MapperOperation.h"
#include "database/mappers/automation/tests/ClientTriggerTestBase.h"
#include "database/testing/DeadlockBlocker.h"
#include "database/testing/Statements.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"
#include "messages/catalogue/TasksTriggers.h"

// The targets of a client trigger: left pending for the background processor
// or applied at once, with their counts, rights and audit entries, and the
// per-target rows of removed computers and groups.

namespace Brix::Testing
{
namespace
{

using Brix::Common::Database::CVersionConflictException;
using Brix::Common::DataDefinition::Trigger::ClientTriggerTargetsDiff;
using Brix::Common::Module::CLocalizedException;
using Brix::Common::Security::CSecurityException;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;

class ClientTriggerTargetsTest : public CClientTriggerTest
{
protected:
    void SetUp() override
    {
        // The base class has to go first, since storing the task and the trigger relies on what it
        // sets up.
        CClientTriggerTest::SetUp();
        m_task = StoreTask("Scan");
        m_group = CreateTrigger(m_task, "Nightly");
        // Drops what the preparation logged; the tests count entries and address them by index.
        m_audit.entries.clear();
    }

    /// What one call gave back.
    struct Outcome
    {
        // The target-set counter after the call; the first Set on a new trigger gives 1.
        std::int32_t counter = 0;
        // Only computers named as targets themselves. For {pc2, Office, Office} it holds pc2
        // alone, although pc1 lies in Office.
        std::vector<std::string> computers;
        // False when the list holds the same targets as before, in whatever order; the counter
        // moves even then.
        bool changed = false;
    };

    // Makes one call with the current guard, so several Sets in a row do not conflict. A refusal
    // leaves as an exception, before the guard check below.
    Outcome Set(const std::vector<std::string>& targets, const std::string& user = kAutomationAdmin)
    {
        std::vector<Uuid> uuids;
        for (const std::string& target : targets)
            uuids.push_back(MakeUuid(target));
        Outcome outcome;
        Identification result;
        outcome.counter = m_mapper->SetClientTriggerTargets(m_audit, user, Fresh(m_group), uuids, result,
                                                            outcome.computers, outcome.changed);
        // The guard handed back must be the one now stored, or the caller's next change would be
        // refused.
        EXPECT_EQ(result.versionguard(), Fresh(m_group).versionguard());
        return outcome;
    }

    /// "computers|static groups|dynamic groups|target-set counter".
    std::string Counts()
    {
        return Committed(
            "SELECT target_computers_count, target_static_groups_count, "
            "target_dynamic_groups_count, target_set_counter FROM "
            "tbl_automation_client_trigger_groups WHERE trigger_group_uuid = " +
            Bytes(m_group.uuid().uuid()));
    }

    // Read through the mapper as the admin. It is empty when nothing waits, be it that the tracker
    // has applied the difference or that the rows were changed at once.
    ClientTriggerTargetsDiff Pending()
    {
        return m_mapper->GetClientTrigger(kAutomationAdmin, m_group.uuid()).GetTargetsDiff();
    }

    // The tracker reports through its last argument whether it is done, so it is called until
    // then. The limit of 10 calls turns a tracker that never finishes into a failed check instead
    // of an endless loop.
    void ApplyAll()
    {
        bool finished = false;
        for (int calls = 0; !finished && calls < 10; ++calls)
        {
            Identification result;
            Mapper::UuidTexts computers;
            m_tracker->ModifyClientTriggerTargets(m_group.uuid(), result, computers, finished);
        }
        ASSERT_TRUE(finished);
    }

    std::string m_task;
    // Keeps the guard from the creation, which is outdated after the first Set. Use its uuid, and
    // Fresh for calls that compare the guard.
    Identification m_group;
};

// Given as pc1, Office, Windows, while rows and audit entries are expected as Office, Windows,
// pc1: results do not follow the order of the request.
const std::vector<std::string> kAllKinds{kAutomationPc1, kAutomationOffice, kAutomationWindows};

TEST_F(ClientTriggerTargetsTest, WithTheProcessorRunningTheDifferenceWaitsUntilTheTrackerAppliesIt)
{
    // No value means the variable is not set and the processor counts as running; the empty text
    // in the other tests switches it off.
    CBackgroundProcessorSwitch running(std::nullopt);
    const Outcome first = Set(kAllKinds);
    EXPECT_TRUE(first.changed);
    EXPECT_EQ(first.counter, 1);
    EXPECT_EQ(first.computers, std::vector<std::string>{kAutomationPc1});
    EXPECT_EQ(RowTargets(m_group), "NULL");
    // The counts already describe the requested targets although no per-target row exists yet.
    EXPECT_EQ(Counts(), "1|1|1|1");
    ClientTriggerTargetsDiff pending = Pending();
    ASSERT_EQ(pending.addedtargets_size(), 3);
    std::string added;
    for (const auto& target : pending.addedtargets())
        added += target.targetuuid().uuid() + "/" + std::to_string(target.targetid()) + "/" +
                 std::to_string(target.targettype()) + " ";
    // Each target reads uuid/id/type, and the three come in the order of their ids: 3, 5 and 101.
    EXPECT_EQ(added,
              kAutomationOffice + "/3/10 " + kAutomationWindows + "/5/70 " + kAutomationPc1 + "/101/11 ");
    // The audit entries come after the commit, one per target.
    ASSERT_EQ(m_audit.entries.size(), 3u);
    // The text number differs with the kind of target, and a target is named by its path. Four
    // backslashes in the literal are two in the entry.
    EXPECT_EQ(m_audit.entries[0], "0x7100000000004b1 " + kAutomationOffice +
                                      " 0x71000000000056f ICU(4294970628;Scan;All\\\\Office;Nightly)");
    EXPECT_EQ(m_audit.entries[1], "0x7100000000004b1 " + kAutomationWindows +
                                      " 0x71000000000056f ICU(4294970629;Scan;All\\\\Windows;Nightly)");
    EXPECT_EQ(m_audit.entries[2], "0x7100000000004b1 " + kAutomationPc1 +
                                      " 0x71000000000056f ICU(4294970627;Scan;All\\\\Office\\\\pc1;Nightly)");

    // While the difference waits, neither new targets nor the removal pass.
    const std::string refusal =
        "Previously set targets are still being processed for triggerGroup [UUID=" + m_group.uuid().uuid() +
        "].";
    // Caught by hand because the localized text id is checked along with the message. ADD_FAILURE
    // throws nothing, so a call that passes is still reported.
    try
    {
        Set({kAutomationPc2});
        ADD_FAILURE() << "a second target list passed";
    }
    catch (const CLocalizedException& e)
    {
        EXPECT_EQ(e.what(), "CAutomationManagementMapper: SetClientTriggerTargets: " + refusal);
        EXPECT_EQ(e.GetLocalizedTextId(), 0x400000031u);
    }
    Identification removed;
    OpenEntry();
    try
    {
        m_mapper->RemoveClientTriggerGroup(m_audit, kAutomationAdmin, Fresh(m_group), removed);
        ADD_FAILURE() << "the removal passed";
    }
    catch (const CLocalizedException& e)
    {
        EXPECT_EQ(e.what(), "CAutomationManagementMapper: RemoveClientTriggerGroup: " + refusal);
    }

    ApplyAll();
    EXPECT_EQ(RowTargets(m_group), kAutomationOffice + "," + kAutomationWindows + "," + kAutomationPc1);
    // Applying the difference moves the counter as well: 1 after Set, 2 after the tracker, and 3
    // after the next Set below.
    EXPECT_EQ(Counts(), "1|1|1|2");
    EXPECT_EQ(Pending().addedtargets_size(), 0);

    // A removal waits as the per-target row's uuid and kind.
    const std::string pc1Trigger =
        Committed("SELECT LOWER(HEX(trigger_uuid)) FROM tbl_automation_client_triggers WHERE so_type = 53");
    const Outcome second = Set({kAutomationOffice, kAutomationWindows});
    EXPECT_EQ(Counts(), "0|1|1|3");
    pending = Pending();
    ASSERT_EQ(pending.removedtargets_size(), 1);
    // HEX gives the uuid without dashes, so they are taken out here before the two are compared.
    std::string trigger = pending.removedtargets(0).targetuuid().uuid();
    std::erase(trigger, '-');
    EXPECT_EQ(trigger, pc1Trigger);
    // This is the so_type of the per-target row. The same computer waited with type 11 when it was
    // added, so the types of added and removed targets must not be mixed.
    EXPECT_EQ(pending.removedtargets(0).targettype(), 53);
    ApplyAll();
    EXPECT_EQ(RowTargets(m_group), kAutomationOffice + "," + kAutomationWindows);
}

TEST_F(ClientTriggerTargetsTest, WithTheProcessorOffTheRowsChangeAtOnce)
{
    CBackgroundProcessorSwitch off{std::string()};
    const Outcome first = Set(kAllKinds);
    EXPECT_EQ(RowTargets(m_group), kAutomationOffice + "," + kAutomationWindows + "," + kAutomationPc1);
    // The counter stands at 1 and not 2, because no tracker step follows when the rows are written
    // within the call.
    EXPECT_EQ(Counts(), "1|1|1|1");
    EXPECT_EQ(Pending().addedtargets_size(), 0);

    m_audit.entries.clear();
    // Office is given twice and already has one row. That row stays, a second Office and pc2 are
    // added, and Windows and pc1 go: two additions and two removals, hence four audit entries.
    const Outcome second = Set({kAutomationPc2, kAutomationOffice, kAutomationOffice});
    EXPECT_TRUE(second.changed);
    EXPECT_EQ(second.counter, 2);
    EXPECT_EQ(second.computers, std::vector<std::string>{kAutomationPc2});
    EXPECT_EQ(RowTargets(m_group), kAutomationOffice + "," + kAutomationOffice + "," + kAutomationPc2);
    EXPECT_EQ(Counts(), "1|2|0|2");
    // Added first, then removed, each after the commit.
    ASSERT_EQ(m_audit.entries.size(), 4u);
    // 54 characters cover the 17 of the first number, a blank and the 36 of the uuid, which leaves
    // the details out of the comparison.
    EXPECT_EQ(m_audit.entries[1].substr(0, 54), "0x7100000000004b1 " + kAutomationPc2);
    EXPECT_NE(m_audit.entries[2].find(" 0x710000000000570 ICU(4294970632;Scan;All\\\\Windows;Nightly)"),
              std::string::npos)
        << m_audit.entries[2];

    // The same list again changes nothing but the counter.
    const Outcome third = Set({kAutomationOffice, kAutomationPc2, kAutomationOffice});
    // The order differs but Office still appears twice, so the lists are compared by how often
    // each target occurs.
    EXPECT_FALSE(third.changed);
    EXPECT_EQ(third.counter, 3);
    EXPECT_EQ(Counts(), "1|2|0|3");
}

// The test lookups of the per-target rows: pairs of trigger and target per
// group; an id given twice, or one the caller's map holds already, keeps its
// first list.
TEST_F(ClientTriggerTargetsTest, PerTargetRowsAreListedByGroup)
{
    CBackgroundProcessorSwitch off{std::string()};
    Set({kAutomationPc1, kAutomationLab});
    const std::int32_t id = TriggerGroupId(m_group);
    Mapper::TriggerTargets pairs;
    m_mapper->GetClientTriggersByTriggerGroup(id, pairs);
    ASSERT_EQ(pairs.size(), 2u);
    std::set<std::string> targets;
    // A trigger uuid that does not have the 36 characters of the dashed form adds a "?" to its
    // target, which makes the comparison below fail.
    for (const auto& [trigger, target] : pairs)
        targets.insert(target + (trigger.size() == 36 ? "" : "?"));
    EXPECT_EQ(targets, (std::set<std::string>{kAutomationLab, kAutomationPc1}));

    // The entry for 4242 is there before the call, to show that the lookup does not overwrite it.
    std::map<std::int32_t, Mapper::TriggerTargets> byGroup{{4242, {{"kept", "kept"}}}};
    m_mapper->GetClientTriggersByTriggerGroups({id, 4242, id, 999}, byGroup);
    ASSERT_EQ(byGroup.size(), 3u);
    // The id was asked for twice; equality with the single lookup shows that its pairs were not
    // added a second time.
    EXPECT_EQ(byGroup.at(id), pairs);
    EXPECT_EQ(byGroup.at(4242).front().first, "kept");
    // A group without rows still gets an entry, an empty one, so callers may use at() for each id
    // they asked for.
    EXPECT_TRUE(byGroup.at(999).empty());
}

TEST_F(ClientTriggerTargetsTest, RefusedListsStoreNothing)
{
    CBackgroundProcessorSwitch off{std::string()};
    Set({kAutomationPc1});
    const std::string unknown = AutomationUuid(555);
    // Joins the rows, the counts and the state of the change log, so a refused call that merely
    // logged a change would be noticed too.
    const auto snapshot = [&]
    {
        return RowTargets(m_group) + "/" + Counts() + "/" +
               Committed("SELECT COUNT(*), MAX(transaction_id) FROM tbl_static_object_changes");
    };
    const std::string before = snapshot();
    m_audit.entries.clear();
    const std::string reader = kAutomationReader;

    // Turns a call into its error text. A call that passes gives "no failure", which matches no
    // expected text. Without a guard given, the current one is used.
    const auto failure = [&](const std::vector<std::string>& targets, const std::string& user,
                             std::optional<std::int64_t> guard) -> std::string
    {
        std::vector<Uuid> uuids;
        for (const std::string& target : targets)
            uuids.push_back(MakeUuid(target));
        Identification group = Fresh(m_group);
        if (guard)
            group.set_versionguard(*guard);
        Identification result;
        Mapper::UuidTexts computers;
        bool changed = false;
        try
        {
            m_mapper->SetClientTriggerTargets(m_audit, user, group, uuids, result, computers, changed);
        }
        catch (const std::exception& e)
        {
            return e.what();
        }
        return "no failure";
    };
    struct Case
    {
        const char* name;
        std::vector<std::string> targets;
        std::string user;
        std::optional<std::int64_t> guard;
        std::string failure;
    };
    const std::string prefix = "CAutomationManagementMapper: SetClientTriggerTargets: ";
    // The cases show the order of the checks. The task's uuid gets past the rights check for the
    // admin and fails as a target, while an unknown uuid already fails on the rights. The reader
    // is stopped at the task, before the target counts. A guard of -1 is compared like any other
    // and refused.
    const std::vector<Case> cases{
        {"neither computer nor group",
         {kAutomationPc1, m_task},
         kAutomationAdmin,
         std::nullopt,
         prefix + "The referenced static object [UUID=" + m_task + "] does not exist."},
        {"unknown target",
         {unknown},
         kAutomationAdmin,
         std::nullopt,
         "AuthorizeUser: User " + std::string(kAutomationAdmin) + " is not authorized to access object " +
             unknown + " for: use"},
        {"reader",
         {kAutomationPc2},
         reader,
         std::nullopt,
         "AuthorizeUser: User " + reader + " is not authorized to access object " + m_task +
             " for: read use"},
        {"no guard",
         {kAutomationPc2},
         kAutomationAdmin,
         -1,
         prefix + "Guard conflict on object (CLIENT_TRIGGER_GROUP) with uuid " + m_group.uuid().uuid() +
             " and guard " + std::to_string(Fresh(m_group).versionguard()) + " against provided guard -1"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(failure(c.targets, c.user, c.guard), c.failure) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
    }
    // Audit entries for targets are written after the commit, so a refused call leaves none.
    EXPECT_TRUE(m_audit.entries.empty());
}

TEST_F(ClientTriggerTargetsTest, ARemovedTargetTakesItsRowsInTheRemoversWork)
{
    CBackgroundProcessorSwitch off{std::string()};
    // Makes the mapper hear of changes to computers; without it the removal below would leave the
    // per-target rows in place.
    m_changes->AddListener(m_mapper);
    const Identification other = CreateTrigger(m_task, "Other");
    Set({kAutomationPc1, kAutomationPc2});
    Identification result;
    Mapper::UuidTexts computers;
    bool changed = false;
    m_mapper->SetClientTriggerTargets(m_audit, kAutomationAdmin, Fresh(other), {MakeUuid(kAutomationPc1)},
                                      result, computers, changed);
    // Loads pc1 and stores or removes it in a single operation. The operation is given m_changes,
    // through which the listening mapper learns of the change within the same transaction.
    const auto changeComputer = [&](bool remove)
    {
        Brix::Database::Common::DAL::OdbcOtl::Server::CComputer computer;
        Brix::Database::Common::DAL::OdbcOtl::Server::RunMapperOperation(
            {DatabaseType::MySQL, s_db->Pool(), m_changes.get()}, "test", nullptr,
            [&](CTransactionWork& work)
            {
                ASSERT_TRUE(computer.Load(work, kAutomationPc1));
                if (remove)
                    computer.Remove(work, kAutomationAdmin, -1);
                else
                    computer.Store(work, kAutomationAdmin, -1);
            });
    };
    // A plain store comes first, to show that only a removal takes the rows and not just any
    // change of the computer.
    changeComputer(false);
    EXPECT_EQ(RowTargets(m_group), kAutomationPc1 + "," + kAutomationPc2);
    changeComputer(true);
    EXPECT_EQ(RowTargets(m_group), kAutomationPc2);
    // The other group had pc1 as its single target and is left without rows.
    EXPECT_EQ(RowTargets(other), "NULL");
    // The count of computers falls from 2 to 1, and the counter goes from 1 after the single Set
    // to 2: the removal counts as a change of the target set.
    EXPECT_EQ(Counts(), "1|0|0|2");
}

// A deadlock after the first per-target row was written starts the whole
// operation over: the rows, the computers and the audit entries are those of
// the committing attempt alone.
TEST_F(ClientTriggerTargetsTest, ADeadlockRepeatsTheWholeChange)
{
    CBackgroundProcessorSwitch off{std::string()};
    const auto blocker = DeadlockAtChange(1);
    testing::internal::CaptureStdout();
    const Outcome outcome = Set(kAllKinds);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NO_THROW(blocker->Finish());
    // Compares the whole output, so a second retry would fail the test.
    EXPECT_EQ(out, "Retrying deadlocked transaction ...\n");
    EXPECT_EQ(outcome.computers, std::vector<std::string>{kAutomationPc1});
    // Still 1, because the step made by the rolled-back attempt was undone with it.
    EXPECT_EQ(outcome.counter, 1);
    EXPECT_EQ(m_audit.entries.size(), 3u);
    EXPECT_EQ(RowTargets(m_group), kAutomationOffice + "," + kAutomationWindows + "," + kAutomationPc1);
    EXPECT_EQ(Counts(), "1|1|1|1");
}

}  // namespace
}  // namespace Brix::Testing
