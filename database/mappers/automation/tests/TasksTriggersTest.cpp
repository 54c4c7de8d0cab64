/*
 * Runs server tasks and their triggers through creation, reading, change and removal, and checks
 * the SQL Server call texts against the routine script. The mapper tests make their objects
 * through the fixture, call the mapper as the admin and compare committed rows, audit entries and
 * returned identifications. An identification carries a version guard that a successful change
 * renews, so the steps within a test build on each other and cannot be reordered freely. Refused
 * calls are checked by an equal snapshot before and after.
 */
#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

#include "database/mappers/automation/ServerTaskCalls.h"
#include "database/mappers/automation/tests/ServerTaskSupport.h"
#include "database/routines/RoutineScripts.h"
#include "database/testing/ResultRows.h"
#include "database/testing/SqlServerCallCheck.h"
#include "database/testing/Statements.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"
#include "messages/catalogue/TasksTriggers.h"

namespace Brix::Testing
{
namespace
{

using testing::ElementsAre;
using testing::HasSubstr;
using testing::ThrowsMessage;

class TasksTriggersTest : public CServerTaskTest
{
protected:
    // Sends the uuid through the same HEX function that the queries apply to the stored columns,
    // so both sides of a comparison are spelt alike whatever byte order Bytes uses.
    static std::string Hex(const std::string& uuid) { return Committed("SELECT HEX(" + Bytes(uuid) + ")"); }
};

// Follows one task and its trigger through their whole life. The identifications returned by each
// change feed the next call, so a step added in between must hand on its own result.
TEST_F(TasksTriggersTest, ATaskWithASchedulerTriggerIsCreatedReadChangedAndRemoved)
{
    Identification task;
    Identification trigger;
    CreateReportTask("Daily", task, trigger);
    const std::string taskUuid = task.uuid().uuid();
    const std::string triggerUuid = trigger.uuid().uuid();
    // Committed separates columns with a bar and rows with a semicolon. This is therefore one row:
    // type 5, named Daily, not removed, valid, user 1.
    EXPECT_EQ(Committed("SELECT task_type, task_name, removed, task_is_valid, user_id FROM "
                        "tbl_automation_server_tasks"),
              "5|Daily|0|1|1");
    // A trigger's texts live in its metadata; its own name stays empty.
    EXPECT_EQ(
        Committed("SELECT trigger_type, trigger_name, trigger_description, is_enabled, trigger_is_valid "
                  "FROM tbl_automation_server_triggers"),
        "1|||1|1");
    EXPECT_EQ(Committed("SELECT HEX(task_uuid), HEX(trigger_uuid) FROM "
                        "tbl_automation_server_task_trigger_relations"),
              Hex(taskUuid) + "|" + Hex(triggerUuid));
    EXPECT_EQ(Committed("SELECT report_names, mail_recipients FROM tbl_automation_server_task_metadata"),
              "Weekly|ops@example.org");
    EXPECT_EQ(Committed("SELECT description FROM tbl_automation_server_trigger_metadata"), "every morning");

    // Read with and without the task's configuration; the trigger always whole.
    for (const bool withConfiguration : {true, false})
    {
        SCOPED_TRACE(withConfiguration);
        TaskDto read;
        TriggerDto readTrigger;
        bool hasTrigger = false;
        EXPECT_TRUE(m_mapper->GetServerTask(kAutomationAdmin, withConfiguration, UuidOf(taskUuid), read,
                                            hasTrigger, readTrigger));
        EXPECT_TRUE(hasTrigger);
        EXPECT_EQ(read.GetIdentification().uuid().uuid(), taskUuid);
        EXPECT_EQ(read.GetData().name(), "Daily");
        // Leaving the configuration out empties the template list, so the size drops from 1 to 0,
        // but the task type checked next is still filled in.
        EXPECT_EQ(read.GetConfiguration().generatereport().reporttemplateuuids_size(),
                  withConfiguration ? 1 : 0);
        EXPECT_EQ(read.GetConfiguration().tasktype(), TaskConfiguration::GENERATE_REPORT);
        EXPECT_EQ(read.GetUserUuid().uuid(), kAutomationAdmin);
        EXPECT_EQ(read.GetUserType(), 1);
        EXPECT_EQ(readTrigger.GetIdentification().uuid().uuid(), triggerUuid);
        EXPECT_EQ(readTrigger.GetConfiguration().schedulertriggercfg().timeevent().timespecification(),
                  "R CRON 0 0 8 * * ? *");
        EXPECT_TRUE(readTrigger.GetIsEnabled());
    }

    // A change of the description alone under a stale guard is refused and
    // changes nothing; under the read guard it writes one entry.
    const std::string before = ServerSnapshot();
    Identification stale = task;
    // One below the guard from the creation is enough to be refused, although name, trigger and
    // flag are the same as stored.
    stale.set_versionguard(task.versionguard() - 1);
    Identification changed;
    Identification changedTrigger;
    Mapper::ServerTriggerChange change = Mapper::ServerTriggerChange::None;
    EXPECT_THROW(
        m_mapper->ModifyServerTask(m_audit, kAutomationAdmin, stale, ReportTask("Daily", "new text"), true,
                                   Scheduler("R CRON 0 0 8 * * ? *"), true, changed, change, changedTrigger),
        Brix::Common::Database::CVersionConflictException);
    EXPECT_EQ(ServerSnapshot(), before);
    // Drops the entries logged so far, so that the exact match below sees only what the next call
    // writes.
    m_audit.entries.clear();
    // The schedule is the one already stored; the enabled flag goes from true to false, which the
    // is_enabled query below confirms.
    m_mapper->ModifyServerTask(m_audit, kAutomationAdmin, task, ReportTask("Daily", "new text"), true,
                               Scheduler("R CRON 0 0 8 * * ? *"), false, changed, change, changedTrigger);
    EXPECT_EQ(change, Mapper::ServerTriggerChange::Modified);
    // One entry covers the call: it names the task with its new description, and the change of the
    // trigger gets no entry of its own.
    EXPECT_THAT(m_audit.entries,
                ElementsAre("0x7100000000004b2 " + taskUuid +
                            " 0x710000000000449 ICU(4294969617;Daily;#4294968588;new text)"));
    EXPECT_GT(changed.versionguard(), task.versionguard());
    EXPECT_EQ(changedTrigger.uuid().uuid(), triggerUuid);
    EXPECT_EQ(Committed("SELECT is_enabled FROM tbl_automation_server_triggers"), "0");

    // The trigger on its own: its run-time state goes, its enabled flag stays.
    ExecuteStatements(
        s_db->Cs(),
        {"INSERT INTO tbl_automation_server_trigger_states VALUES (" + Bytes(triggerUuid) + ", 1, NULL)",
         "INSERT INTO tbl_automation_server_trigger_states_cardinalities (trigger_uuid, group_uuid, "
         "occurred, group_cardinality) VALUES (" +
             Bytes(triggerUuid) + ", " + Bytes(kAutomationWindows) + ", 10, 2)"});
    TriggerDefinition other = Scheduler("R CRON 0 0 9 * * ? *");
    Identification triggerResult;
    // Takes the trigger identification that the change of the task returned. The call has no
    // parameter for the enabled flag, so the 0 stored before has to survive it.
    m_mapper->ModifyServerTrigger(m_audit, kAutomationAdmin, triggerUuid, changedTrigger, other.configuration,
                                  {}, {}, other.metadata, triggerResult);
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_automation_server_trigger_states"), "0");
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_automation_server_trigger_states_cardinalities"), "0");
    EXPECT_EQ(Committed("SELECT is_enabled FROM tbl_automation_server_triggers"), "0");
    EXPECT_EQ(Committed("SELECT time_specification FROM tbl_automation_server_trigger_metadata"),
              "R CRON 0 0 9 * * ? *");
    // Its type does not change on its own.
    EXPECT_THAT(
        [&]
        {
            // The identification is the one returned by the last change, so its guard is current
            // and the move from scheduler to state is what gets refused.
            m_mapper->ModifyServerTrigger(m_audit, kAutomationAdmin, triggerUuid, triggerResult, State(1), {},
                                          {}, {}, triggerResult);
        },
        ThrowsMessage<std::runtime_error>("CAutomationManagementMapper: ModifyServerTrigger: Trigger type "
                                          "change is not supported [UUID=" +
                                          triggerUuid + "]."));

    // Removal: both logically, their metadata and relation deleted.
    m_audit.entries.clear();
    // The caller opens the entry with an empty text. After the removal the same single entry
    // carries a text with the name Daily, so the mapper completes it and does not add a second
    // one.
    m_audit.AddLog(0x07100000000004B2, taskUuid, 0x071000000000044B, std::string());
    std::vector<Mapper::Uuid> triggers;
    // The task's own guard covers its trigger, which changed after it.
    m_mapper->RemoveServerTask(m_audit, kAutomationAdmin, changed, triggers);
    ASSERT_EQ(triggers.size(), 1u);
    EXPECT_EQ(triggers[0].uuid(), triggerUuid);
    EXPECT_THAT(m_audit.entries, ElementsAre("0x7100000000004b2 " + taskUuid +
                                             " 0x71000000000044b ICU(4294968400;Daily;#4294968588)"));
    // A removed row keeps a configuration that holds nothing but its type. The expected bytes come
    // from serializing such a message, so the report template and the cron expression must be gone
    // from the stored rows.
    TaskConfiguration reducedTask;
    reducedTask.set_tasktype(TaskConfiguration::GENERATE_REPORT);
    TriggerConfiguration reducedTrigger;
    reducedTrigger.set_triggertype(TriggerConfiguration::SCHEDULER);
    EXPECT_EQ(Committed("SELECT removed, HEX(task_configuration) FROM tbl_automation_server_tasks"),
              "1|" + HexText(reducedTask.SerializeAsString()));
    EXPECT_EQ(Committed("SELECT removed, HEX(trigger_configuration) FROM tbl_automation_server_triggers"),
              "1|" + HexText(reducedTrigger.SerializeAsString()));
    for (const char* table :
         {"tbl_automation_server_task_trigger_relations", "tbl_automation_server_task_metadata",
          "tbl_automation_server_trigger_metadata"})
        EXPECT_EQ(Committed(std::string("SELECT COUNT(*) FROM ") + table), "0") << table;
}

// Keeps the task's own data constant and varies only the trigger argument, to reach each kind of
// change in turn: none, created, modified, replaced and removed.
TEST_F(TasksTriggersTest, AChangeOfTheTaskCreatesReplacesAndRemovesItsTrigger)
{
    Identification task;
    Identification unused;
    // With the trigger flag false, the empty definition and the enabled flag have no effect and no
    // trigger row is made.
    m_mapper->CreateServerTask(m_audit, kAutomationAdmin, ReportTask("Weekly"), false, {}, true, task,
                               unused);
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_automation_server_triggers"), "0");
    // Stores the returned identification back into the task, because the next call needs the
    // renewed guard. Skipping that would turn the second change into a version conflict.
    const auto modify = [&](bool withTrigger, const TriggerDefinition& trigger, Identification& triggerResult)
    {
        Identification result;
        auto change = Mapper::ServerTriggerChange::None;
        m_mapper->ModifyServerTask(m_audit, kAutomationAdmin, task, ReportTask("Weekly"), withTrigger,
                                   trigger, true, result, change, triggerResult);
        task = result;
        return change;
    };
    Identification first;
    EXPECT_EQ(modify(false, {}, first), Mapper::ServerTriggerChange::None);
    EXPECT_EQ(modify(true, Scheduler("R CRON 0 0 8 * * ? *"), first), Mapper::ServerTriggerChange::Created);
    // The task's identification then covers the new trigger too.
    EXPECT_EQ(task.versionguard(), first.versionguard());
    Identification same;
    // A new schedule of the same type changes the trigger in place, so its uuid stays. A different
    // type, as below, leads to a new uuid.
    EXPECT_EQ(modify(true, Scheduler("R CRON 0 0 9 * * ? *"), same), Mapper::ServerTriggerChange::Modified);
    EXPECT_EQ(same.uuid().uuid(), first.uuid().uuid());

    // A trigger of another type replaces the old one, which goes with its
    // references and metadata.
    TriggerDefinition onStart;
    onStart.configuration.set_triggertype(TriggerConfiguration::ON_SERVER_STARTED);
    Identification replaced;
    EXPECT_EQ(modify(true, onStart, replaced), Mapper::ServerTriggerChange::Replaced);
    EXPECT_NE(replaced.uuid().uuid(), first.uuid().uuid());
    // Ordered by id, the old scheduler comes first, as type 1 and removed, followed by the new
    // trigger of type 7, which is live. Replacement keeps the old row and only marks it.
    EXPECT_EQ(
        Committed("SELECT trigger_type, removed FROM tbl_automation_server_triggers ORDER BY trigger_id"),
        "1|1;7|0");
    EXPECT_EQ(Committed("SELECT HEX(trigger_uuid) FROM tbl_automation_server_task_trigger_relations"),
              Committed("SELECT HEX(" + Bytes(replaced.uuid().uuid()) + ")"));
    // The one row left belongs to the new trigger, which has a metadata row even though its
    // definition sets no metadata.
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_automation_server_trigger_metadata"), "1");

    Identification removed;
    // The same arguments gave None at the start; they give Removed now because the task has a
    // trigger. The identification returned is that of the trigger that went.
    EXPECT_EQ(modify(false, {}, removed), Mapper::ServerTriggerChange::Removed);
    EXPECT_EQ(removed.uuid().uuid(), replaced.uuid().uuid());
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_automation_server_triggers WHERE removed = 0"), "0");
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_automation_server_task_trigger_relations"), "0");
}

// Covers two kinds of refusal: a trigger type that this call does not accept, and objects that do
// not exist. The task made first gives the snapshots rows that a faulty rollback or a stray write
// could alter.
TEST_F(TasksTriggersTest, StateTriggersAndMissingObjectsAreRefusedWithNothingLeftBehind)
{
    Identification task;
    Identification trigger;
    CreateReportTask("Daily", task, trigger);
    const std::string before = ServerSnapshot();

    // The task made before the refused trigger goes with the transaction.
    TriggerDefinition state;
    state.configuration = State(2);
    Identification more;
    EXPECT_THAT(
        [&]
        {
            // Both results go into the same variable, since the call is expected to throw and
            // neither is read.
            m_mapper->CreateServerTask(m_audit, kAutomationAdmin, ReportTask("Other"), true, state, true,
                                       more, more);
        },
        ThrowsMessage<std::runtime_error>(
            "CAutomationManagementMapper: CreateServerTrigger: State trigger can "
            "be created only via Notifications API."));
    // The snapshot includes the count of change-log rows, so it also shows that the refused
    // creation left no entry there.
    EXPECT_EQ(ServerSnapshot(), before);

    const std::string nothing = AutomationUuid(777);
    Identification missing;
    missing.mutable_uuid()->set_uuid(nothing);
    missing.set_versionguard(-1);
    Identification result;
    auto change = Mapper::ServerTriggerChange::None;
    std::vector<Mapper::Uuid> triggers;
    // The text serves as trace label and as the start of the expected message. The calls capture
    // the locals of this test by reference and so must run before it ends.
    struct Case
    {
        const char* text;
        std::function<void()> call;
    };
    const std::vector<Case> cases{
        {"ModifyServerTask: Server task",
         [&]
         {
             m_mapper->ModifyServerTask(m_audit, kAutomationAdmin, missing, ReportTask("x"), false, {}, false,
                                        result, change, result);
         }},
        {"RemoveServerTask: Server task",
         [&] { m_mapper->RemoveServerTask(m_audit, kAutomationAdmin, missing, triggers); }},
        {"RemoveServerTrigger: Server trigger",
         [&] { m_mapper->RemoveServerTrigger(m_audit, kAutomationAdmin, {missing}); }},
        {"ModifyServerTrigger: Server trigger",
         [&]
         {
             // The uuid is passed twice, as text and within the identification, and both name the
             // missing trigger.
             m_mapper->ModifyServerTrigger(m_audit, kAutomationAdmin, nothing, missing,
                                           Scheduler("R CRON 0 0 8 * * ? *").configuration, {}, {}, {},
                                           result);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        try
        {
            c.call();
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no failure";
        }
        catch (const Brix::Common::Database::CVersionConflictException& e)
        {
            // A missing object is reported as a version conflict. The first case, for example, has
            // to contain "ModifyServerTask: Server task with the specified uuid", then the uuid
            // and "does not exist." This handler must stay ahead of the general one, which would
            // otherwise catch the exception and report a failure.
            EXPECT_THAT(e.what(), HasSubstr(std::string(c.text) + " with the specified uuid " + nothing +
                                            " does not exist."));
        }
        catch (const std::exception& e)
        {
            ADD_FAILURE() << e.what();
        }
    }
    EXPECT_EQ(ServerSnapshot(), before);
}

// Removing a task deletes its relation to the trigger, but the trigger itself goes only when no
// other task refers to it.
TEST_F(TasksTriggersTest, ATriggerThatAnotherTaskStillUsesOutlivesTheRemovedTask)
{
    Identification first;
    Identification trigger;
    CreateReportTask("First", first, trigger);
    Identification second;
    Identification none;
    m_mapper->CreateServerTask(m_audit, kAutomationAdmin, ReportTask("Second"), false, {}, true, second,
                               none);
    // Links the second task to the first one's trigger directly in the table. The select has no
    // join condition between tasks and triggers; it yields exactly one row because only one
    // trigger exists here.
    ExecuteStatements(
        s_db->Cs(),
        {"INSERT INTO tbl_automation_server_task_trigger_relations SELECT t.task_id, t.task_uuid, "
         "r.trigger_id, r.trigger_uuid FROM tbl_automation_server_tasks t, "
         "tbl_automation_server_triggers r WHERE t.task_uuid = " +
         Bytes(second.uuid().uuid())});

    m_audit.AddLog(0x07100000000004B2, first.uuid().uuid(), 0x071000000000044B, std::string());
    std::vector<Mapper::Uuid> triggers;
    m_mapper->RemoveServerTask(m_audit, kAutomationAdmin, first, triggers);
    // The trigger is listed although it stays, so the list names the triggers of the removed task
    // and does not prove that they were removed.
    ASSERT_EQ(triggers.size(), 1u);
    EXPECT_EQ(triggers[0].uuid(), trigger.uuid().uuid());
    EXPECT_EQ(Committed("SELECT removed FROM tbl_automation_server_triggers"), "0");
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_automation_server_trigger_metadata"), "1");
    // Only the second task's relation is left, so the removal deleted by task and not by trigger.
    EXPECT_EQ(Committed("SELECT HEX(task_uuid) FROM tbl_automation_server_task_trigger_relations"),
              Committed("SELECT HEX(" + Bytes(second.uuid().uuid()) + ")"));
}

// Needs no fixture, as it compares texts only. Each call is rendered for SQL Server and held
// against the script, and the procedure name is added to a failure to show which call differs.
TEST(ServerTaskCallsTest, SqlServerCallsMatchTheRoutineScript)
{
    const std::string& script = Brix::Database::Routines::GetMsSqlRoutineScript();
    for (const auto& call : Brix::Database::Common::DAL::OdbcOtl::Server::ServerTaskCalls::kAll)
        EXPECT_THAT(
            SqlServerCallFaults(script, call.Sql(Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MSSQL)),
            testing::IsEmpty())
            << call.procedure;
}

}  // namespace
}  // namespace Brix::Testing
