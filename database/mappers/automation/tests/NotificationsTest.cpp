/*
 * Takes notifications through the mapper's create, read, switch, modify and remove calls and
 * compares returned identifications, audit entries and stored rows after the steps. A notification
 * is stored as a server task of type SEND_NOTIFICATION with a trigger tied to it by a relation
 * row, which is why the server task tables are read here. The identification that one change
 * returns is the input of the next, since its version guard moves on. The other tests check
 * refusals, where the stored rows must stay as they were.
 */
#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

#include "database/mappers/automation/tests/ServerTaskSupport.h"
#include "database/testing/Statements.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"
#include "messages/catalogue/TasksTriggers.h"

namespace Brix::Testing
{
namespace
{

using testing::ElementsAre;
using testing::ThrowsMessage;

class NotificationsTest : public CServerTaskTest
{
protected:
    // Name, locale and the remaining settings are fixed, so a test varies just the task and the
    // trigger, and the type of the trigger decides about replaced. A test may pass the same object
    // as task and taskResult, which requires the mapper to finish reading the one before it writes
    // the other.
    void Modify(const Identification& task, const TriggerConfiguration& trigger, Identification& taskResult,
                Identification& triggerResult, bool& replaced)
    {
        m_mapper->ModifyNotification(m_audit, kAutomationAdmin, task, Data("Alert"), Notification("de_DE"),
                                     {}, {}, {}, trigger, true, {}, {}, {}, taskResult, triggerResult,
                                     replaced);
    }
    // Writes the state row directly, past the mapper, so that a later change of the trigger has a
    // state to delete.
    void AddTriggerState(const std::string& trigger)
    {
        ExecuteStatements(s_db->Cs(), {"INSERT INTO tbl_automation_server_trigger_states VALUES (" +
                                       Bytes(trigger) + ", 1, NULL)"});
    }
};

// One long test, because each step needs the task, trigger and version guard that the step before
// it left.
TEST_F(NotificationsTest, ANotificationIsCreatedReadSwitchedChangedAndRemoved)
{
    Identification task;
    Identification trigger;
    CreateNotification("Alert", task, trigger);
    const std::string taskUuid = task.uuid().uuid();
    // ElementsAre demands exactly one entry: creation is logged for the task, and the trigger made
    // along with it adds no entry of its own.
    EXPECT_THAT(m_audit.entries,
                ElementsAre("0x7100000000004c9 " + taskUuid + " 0x710000000000447 ICU(4294968411;Alert)"));
    // The state trigger is the notification's own.
    EXPECT_EQ(Committed("SELECT trigger_type, is_enabled FROM tbl_automation_server_triggers"), "11|1");
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_automation_server_task_trigger_relations"), "1");

    // The locale en_US and the state 3 expected below are what the fixture's CreateNotification
    // stored. The trigger's uuid has to be the one handed out at creation.
    TriggerDto readTrigger;
    TaskDto read;
    m_mapper->GetNotification(kAutomationAdmin, UuidOf(taskUuid), readTrigger, read);
    EXPECT_EQ(read.GetConfiguration().tasktype(), TaskConfiguration::SEND_NOTIFICATION);
    EXPECT_EQ(read.GetConfiguration().sendnotification().locale(), "en_US");
    EXPECT_EQ(read.GetData().name(), "Alert");
    EXPECT_EQ(readTrigger.GetIdentification().uuid().uuid(), trigger.uuid().uuid());
    EXPECT_EQ(readTrigger.GetConfiguration().statetriggercfg().state(), 3);

    // Off and on again: the trigger's flag, and the task stored anew.
    Identification switchedTask = task;
    Identification switchedTrigger;
    // The trigger was stored as enabled, so false comes first to make both passes a real change.
    // The loop also ends with the trigger enabled again for the steps that follow.
    for (const bool enabled : {false, true})
    {
        SCOPED_TRACE(enabled);
        // Copied before the call, because switchedTask is both input and output there and its old
        // guard is gone afterwards.
        const std::int64_t guard = switchedTask.versionguard();
        m_mapper->SetIsNotificationEnabled(m_audit, kAutomationAdmin, switchedTask, enabled, switchedTask,
                                           switchedTrigger);
        EXPECT_GT(switchedTask.versionguard(), guard);
        EXPECT_EQ(switchedTrigger.uuid().uuid(), trigger.uuid().uuid());
        EXPECT_EQ(Committed("SELECT is_enabled FROM tbl_automation_server_triggers"), enabled ? "1" : "0");
    }

    // A trigger of the same type is changed in place and its state goes.
    AddTriggerState(trigger.uuid().uuid());
    Identification changedTask;
    Identification changedTrigger;
    // Starts as the opposite of what is expected, so the check also proves that the call wrote the
    // flag.
    bool replaced = true;
    // Drops what creation and switching logged, so that the list below holds the entries of the
    // modification alone.
    m_audit.entries.clear();
    // State 4 in place of 3 under the same trigger type: the trigger keeps its uuid, and the state
    // row added above is deleted because it belonged to the old configuration.
    Modify(switchedTask, State(4), changedTask, changedTrigger, replaced);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(changedTrigger.uuid().uuid(), trigger.uuid().uuid());
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_automation_server_trigger_states"), "0");
    EXPECT_THAT(m_audit.entries,
                ElementsAre("0x7100000000004c9 " + taskUuid + " 0x710000000000449 ICU(4294968413;Alert)"));

    // One of another type replaces it.
    TriggerConfiguration onStart;
    onStart.set_triggertype(TriggerConfiguration::ON_SERVER_STARTED);
    // The new type cannot be written into the existing trigger, so a new one with a new uuid takes
    // its place. The old row remains and is marked removed, which gives "11|1" for it and "7|0"
    // for its successor in the order of their ids.
    Modify(changedTask, onStart, changedTask, changedTrigger, replaced);
    EXPECT_TRUE(replaced);
    EXPECT_NE(changedTrigger.uuid().uuid(), trigger.uuid().uuid());
    EXPECT_EQ(
        Committed("SELECT trigger_type, removed FROM tbl_automation_server_triggers ORDER BY trigger_id"),
        "11|1;7|0");

    m_audit.entries.clear();
    // The entry is added with an empty text before the call. Afterwards the list still holds a
    // single entry for this task and action, now with its text, so removal completes the given
    // entry instead of adding another.
    m_audit.AddLog(0x07100000000004C9, taskUuid, 0x071000000000044B, std::string());
    Mapper::Uuid removedTrigger;
    m_mapper->RemoveNotification(m_audit, kAutomationAdmin, changedTask, removedTrigger);
    // The uuid returned is that of the replacement, not of the first trigger, which was already
    // removed by the change of type.
    EXPECT_EQ(removedTrigger.uuid(), changedTrigger.uuid().uuid());
    EXPECT_THAT(m_audit.entries,
                ElementsAre("0x7100000000004c9 " + taskUuid + " 0x71000000000044b ICU(4294968414;Alert)"));
    // Tasks and triggers stay as rows flagged as removed, while the relation between them is
    // really deleted.
    EXPECT_EQ(Committed("SELECT removed FROM tbl_automation_server_tasks"), "1");
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_automation_server_triggers WHERE removed = 0"), "0");
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_automation_server_task_trigger_relations"), "0");
}

// The right is checked on a fixed object and not on the task, which does not exist yet. The
// missing task row shows that the refusal leaves nothing half stored.
TEST_F(NotificationsTest, CreationWithoutTheWriteRightStoresNothing)
{
    m_audit.AddLog(0x07100000000004C9, "", 0x0710000000000447, std::string());
    Identification task;
    Identification trigger;
    EXPECT_THAT(
        [&]
        {
            m_mapper->CreateNotification(m_audit, kAutomationReader, Data("Alert"), Notification("en_US"), {},
                                         {}, {}, State(3), true, {}, {}, {}, task, trigger);
        },
        ThrowsMessage<Brix::Common::Security::CSecurityException>(
            "AuthorizeUser: User " + kAutomationReader +
            " is not authorized to access object 00000000-0000-0000-7004-000000000037 for: write"));
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_automation_server_tasks"), "0");
}

// Each interface refuses the other's objects and leaves every row as it was.
TEST_F(NotificationsTest, EachInterfaceRefusesTheOthersObjects)
{
    // One valid object of each kind, so that every call below meets an existing object and can be
    // refused for its kind alone.
    Identification notification;
    Identification notificationTrigger;
    CreateNotification("Alert", notification, notificationTrigger);
    Identification task;
    Identification taskTrigger;
    CreateReportTask("Daily", task, taskTrigger);
    m_audit.entries.clear();
    m_audit.AddLog(0x07100000000004B2, "", 0x071000000000044B, std::string());
    // Taken after both objects exist and before the first refused call, as the state that each
    // case has to leave behind.
    const std::string before = ServerSnapshot();

    Identification result;
    Identification triggerResult;
    auto change = Mapper::ServerTriggerChange::None;
    std::vector<Mapper::Uuid> triggers;
    TaskDto taskDto;
    TriggerDto triggerDto;
    bool flag = false;
    Mapper::Uuid uuid;
    // Starts from a report task and clears its configuration, so that no report settings are left
    // beside the notification part.
    TaskDefinition asNotification = ReportTask("Alert");
    asNotification.configuration.Clear();
    asNotification.configuration.set_tasktype(TaskConfiguration::SEND_NOTIFICATION);
    asNotification.configuration.mutable_sendnotification()->set_locale("en_US");
    const std::string prefix = "CAutomationManagementMapper: ";
    struct Case
    {
        std::string text;
        std::function<void()> call;
    };
    // The lambdas share the result variables above by reference, which does no harm since nothing
    // reads them after a refusal. The texts do not always name the method called:
    // RemoveServerTrigger answers as RemoveServerTaskTrigger, and GetNotification answers as
    // GetServerTask. They are compared whole, so a renamed method must not alter them.
    const std::vector<Case> cases{
        {prefix + "CreateServerTask: Notification tasks can not be created via Tasks-Triggers API.",
         [&] {
             m_mapper->CreateServerTask(m_audit, kAutomationAdmin, asNotification, false, {}, true, result,
                                        result);
         }},
        {prefix + "GetServerTask: Notification tasks can not be retrieved via Tasks-Triggers API.",
         [&] {
             m_mapper->GetServerTask(kAutomationAdmin, true, notification.uuid(), taskDto, flag, triggerDto);
         }},
        {prefix + "ModifyServerTask: Notification tasks can not be modified via Tasks-Triggers API.",
         [&]
         {
             m_mapper->ModifyServerTask(m_audit, kAutomationAdmin, notification, asNotification, false, {},
                                        true, result, change, triggerResult);
         }},
        {prefix + "RemoveServerTask: Notification tasks can not be removed via Tasks-Triggers API.",
         [&] { m_mapper->RemoveServerTask(m_audit, kAutomationAdmin, notification, triggers); }},
        {prefix + "RemoveServerTaskTrigger: Notification task relations can not be removed via "
                  "Tasks-Triggers API.",
         [&] { m_mapper->RemoveServerTrigger(m_audit, kAutomationAdmin, {notificationTrigger}); }},
        {prefix + "GetServerTask: Only notification tasks can be retrieved via Notifications API.",
         [&] { m_mapper->GetNotification(kAutomationAdmin, task.uuid(), triggerDto, taskDto); }},
        {prefix + "ModifyServerTask: Only notification tasks can be modified via Notifications API.",
         [&]
         {
             m_mapper->ModifyNotification(m_audit, kAutomationAdmin, task, Data("Daily"),
                                          Notification("en_US"), {}, {}, {}, State(1), true, {}, {}, {},
                                          result, triggerResult, flag);
         }},
        {prefix + "RemoveServerTask: Only notification tasks can be removed via Notifications API.",
         [&] { m_mapper->RemoveNotification(m_audit, kAutomationAdmin, task, uuid); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        try
        {
            c.call();
            ADD_FAILURE() << "no refusal";
        }
        catch (const Brix::Common::Module::CLocalizedException& e)
        {
            // Both sides are compared by content, since c.text is a std::string.
            EXPECT_EQ(e.what(), c.text);
        }
        catch (const std::exception& e)
        {
            // Any other exception is recorded as a failure with its text, and the loop goes on to
            // the remaining cases.
            ADD_FAILURE() << e.what();
        }
        // Compared after each case, so that a changed row is reported under the call that caused
        // it.
        EXPECT_EQ(ServerSnapshot(), before);
    }
}

}  // namespace
}  // namespace Brix::Testing
