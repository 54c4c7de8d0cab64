// The Notifications interface: a notification is a server task of type SEND_NOTIFICATION with exactly one
// trigger that belongs to it alone, created, changed, switched and removed as one object.
#include <fmt/format.h>

#include <stdexcept>

#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/automation/AutomationManagementMapper.h"
#include "database/mappers/automation/ServerProcedures.h"
#include "database/mappers/automation/ServerTaskAudit.h"
#include "database/mappers/automation/ServerTaskDto.h"
#include "database/mappers/automation/ServerTaskRecord.h"
#include "database/mappers/security/SecurityUserRecord.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/interfaces/AuditLog.h"
#include "messages/catalogue/TasksTriggers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Database::AutomationApi;
using TaskConfiguration = Brix::Common::DataDefinition::Task::ServerTaskConfiguration;

// Tells the shared task and trigger operations that take it which interface is calling.
constexpr AutomationApi kApi = AutomationApi::Notifications;
// The task type as a plain number for CreateServerTrigger, which runs before the new trigger is
// linked and so cannot find the type through a task.
constexpr std::int32_t kNotificationTask = TaskConfiguration::SEND_NOTIFICATION;
/// The access object of notifications.
const std::string kNotificationDomain = "00000000-0000-0000-7004-000000000037";

// Sets the type and the matching payload together, so that creating and changing a notification
// cannot store one without the other.
TaskConfiguration NotificationConfiguration(
    const Brix::Common::DataDefinition::Task::Server::SendNotification& n)
{
    TaskConfiguration configuration;
    configuration.set_tasktype(TaskConfiguration::SEND_NOTIFICATION);
    *configuration.mutable_sendnotification() = n;
    return configuration;
}

/// The one live trigger of the task; any other count is refused with the
/// text, whose braces take the task uuid.
std::string OnlyTriggerOf(CTransactionWork& work, const std::string& task, const char* text)
{
    std::vector<std::string> triggers;
    ServerTriggerGetUuidsForTask(work, task, triggers);
    // No trigger and two triggers are refused alike, since neither forms a notification. The text
    // is formatted at run time, so it must be a valid format string: "[UUID={}]" with task abc
    // gives "[UUID=abc]", and a literal brace would have to be doubled.
    if (triggers.size() != 1)
        throw std::runtime_error(fmt::format(fmt::runtime(text), task));
    return triggers.front();
}

/// The write right on the notification's task, then its one live trigger;
/// the text is the refusal of another count of triggers.
std::string WritableOnlyTriggerOf(CHierarchyMap& hierarchy, CTransactionWork& work, const std::string& user,
                                  const std::string& task, const char* text)
{
    // The right is checked first, so a user without it gets the authorization error and learns
    // nothing about the number of triggers.
    hierarchy.AuthorizeUser(user, task, false, false, true);
    return OnlyTriggerOf(work, task, text);
}

}  // namespace

// Needs just the read right on the task, checked before a work is opened. Task and trigger are
// then loaded in one work, so a missing part ends in an exception, not in half a notification.
void CAutomationManagementMapper::GetNotification(const std::string& user, const Uuid& task,
                                                  ServerTriggerDTO& trigger, ServerTaskDTO& result)
{
    Hierarchy().AuthorizeUser(user, task.uuid(), true, false, false);
    Run(kWorkName, nullptr,
        [&](CTransactionWork& work)
        {
            const auto loaded = LoadServerTaskDto(work, task, true, kApi);
            if (!loaded)
                throw std::runtime_error(fmt::format(
                    "CAutomationManagementMapper: GetNotification: Task not found. Notification uuid: {}",
                    task.uuid()));
            const std::string only =
                OnlyTriggerOf(work, task.uuid(),
                              "CAutomationManagementMapper: GetNotification: The task does "
                              "not have exactly one linked trigger. Notification uuid: {}");
            // The lookup by task yields only a uuid, so the trigger itself needs a second load,
            // which can still come back empty.
            const auto stored = LoadServerTriggerDto(work, UuidMessage(only), true);
            if (!stored)
                throw std::runtime_error(fmt::format(
                    "CAutomationManagementMapper: GetNotification: Trigger not found. Notification uuid: {}",
                    task.uuid()));
            // Copied after both loads succeeded, so none of the refusals above leaves the caller
            // with one object filled and the other not.
            CopyServerTriggerDto(*stored, trigger);
            CopyServerTaskDto(*loaded, result);
        });
}

// Creates the task, then the trigger, then the link between them, all in one work: if a later step
// throws, the earlier ones are not committed and no task without a trigger remains.
void CAutomationManagementMapper::CreateNotification(
    IAuditLog& audit, const std::string& user, const StaticObjectData& data,
    const SendNotification& notification, const UuidTexts& taskReferences,
    const ServerTaskMetadata& taskMetadata, const Packages& taskPackages,
    const ServerTriggerConfiguration& triggerConfiguration, bool triggerEnabled,
    const UuidTexts& triggerReferences, const ServerTriggerMetadata& triggerMetadata,
    const Packages& triggerPackages, StaticObjectIdentification& taskResult,
    StaticObjectIdentification& triggerResult)
{
    Run(kWorkName, &audit,
        [&](CTransactionWork& work)
        {
            // Added before the right is checked, so the detail with the notification's name is
            // already given to the audit log when the user is refused.
            audit.AddDetailToLastLog(
                ServerTaskAudit::NotificationDetail(ServerTaskAudit::kNotificationCreated, data.name()));
            // There is no task yet to hold rights, so the write right is asked on the access
            // object of notifications as a whole.
            Hierarchy().AuthorizeUser(user, kNotificationDomain, false, false, true);
            CreateServerTask(work, user, data, NotificationConfiguration(notification), taskReferences,
                             taskPackages, taskMetadata, kApi, taskResult);
            // Has to follow CreateServerTask, which fills in the uuid of the new task.
            audit.AddTargetToLastLog(taskResult.uuid().uuid());
            CreateServerTrigger(work, user, triggerConfiguration, triggerEnabled, triggerReferences,
                                triggerPackages, kNotificationTask, triggerMetadata, kApi, triggerResult);
            // Needs the uuids of both new objects, so it comes last.
            AddServerTaskTrigger(work, user, taskResult.uuid(), triggerResult.uuid(), kApi);
        });
}

// Changes the task under the caller's version guard and its trigger with it. The caller knows one
// guard, that of the task, so the trigger steps below use kUnderTaskGuard instead of a guard of
// their own.
void CAutomationManagementMapper::ModifyNotification(
    IAuditLog& audit, const std::string& user, const StaticObjectIdentification& task,
    const StaticObjectData& data, const SendNotification& notification, const UuidTexts& taskReferences,
    const ServerTaskMetadata& taskMetadata, const Packages& taskPackages,
    const ServerTriggerConfiguration& triggerConfiguration, bool triggerEnabled,
    const UuidTexts& triggerReferences, const ServerTriggerMetadata& triggerMetadata,
    const Packages& triggerPackages, StaticObjectIdentification& taskResult,
    StaticObjectIdentification& triggerResult, bool& triggerReplaced)
{
    const std::string& uuid = task.uuid().uuid();
    Run(kWorkName, &audit,
        [&](CTransactionWork& work)
        {
            // Finds the trigger before anything is changed, so a task that is not a proper
            // notification is refused untouched.
            const std::string current =
                WritableOnlyTriggerOf(Hierarchy(), work, user, uuid,
                                      "CAutomationManagementMapper: ModifyNotification: The task "
                                      "[UUID={}] does not have exactly one linked trigger.");
            ModifyServerTask(work, audit, user, task, data, NotificationConfiguration(notification),
                             taskReferences, taskPackages, taskMetadata, kApi, taskResult);
            // The right on the task does not cover the trigger, so the write right is asked again
            // for the trigger's own uuid.
            Hierarchy().AuthorizeUser(user, current, false, false, true);
            CServerTriggerRecord stored;
            if (stored.Load(work, current))
                triggerReplaced = stored.triggerType != triggerConfiguration.triggertype();
            // Preset with the present trigger and the task's guard; the in-place branch below also
            // builds its input from this.
            triggerResult.mutable_uuid()->set_uuid(current);
            triggerResult.set_versionguard(task.versionguard());
            // A trigger of another type is not converted: the old one is removed and a new one
            // created, whose identification then goes to triggerResult. With the same type the
            // trigger is changed in place under its present uuid.
            if (triggerReplaced)
            {
                // The old trigger goes before the new one is linked, so the task again has exactly
                // one, which every operation here that looks up the trigger demands.
                RemoveServerTrigger(work, user, current, kUnderTaskGuard, kApi, true);
                CreateServerTrigger(work, user, triggerConfiguration, triggerEnabled, triggerReferences,
                                    triggerPackages, kNotificationTask, triggerMetadata, kApi, triggerResult);
                AddServerTaskTrigger(work, user, taskResult.uuid(), triggerResult.uuid(), kApi);
            }
            else
            {
                // A copy, because triggerResult is also the output of the call and must not be
                // changed while it is read as input. The different guard is set on this copy
                // alone.
                StaticObjectIdentification input = triggerResult;
                input.set_versionguard(kUnderTaskGuard);
                ModifyServerTrigger(work, user, input, triggerConfiguration, triggerEnabled,
                                    triggerReferences, triggerPackages, triggerMetadata, triggerResult);
            }
        });
}

// Switches the trigger, as that is where the enabled flag is set. The task is stored too, with the
// caller's version guard, so both halves of the notification are written in one work.
void CAutomationManagementMapper::SetIsNotificationEnabled(IAuditLog& audit, const std::string& user,
                                                           const StaticObjectIdentification& task,
                                                           bool enabled,
                                                           StaticObjectIdentification& taskResult,
                                                           StaticObjectIdentification& triggerResult)
{
    const std::string& uuid = task.uuid().uuid();
    Run(kWorkName, &audit,
        [&](CTransactionWork& work)
        {
            const std::string current =
                WritableOnlyTriggerOf(Hierarchy(), work, user, uuid,
                                      "CAutomationManagementMapper: SetIsNotificationEnabled: "
                                      "Notification [UUID={}] does not have exactly one linked "
                                      "trigger.");
            // Any task with exactly one trigger is switched: the type is not
            // asked. The switch stores the task in the switching user's name.
            CServerTaskRecord record;
            if (record.Load(work, uuid))
            {
                CSecurityUserRecord owner;
                // The user is loaded for the numeric id and the uuid, both of which the task
                // record keeps. An unknown user throws, which also abandons the switch of the
                // trigger.
                if (!owner.Load(work, user))
                    throw std::runtime_error(
                        fmt::format("CAutomationManagementMapper: SetIsNotificationEnabled: "
                                    "Requesting user [UUID = {}] does not exist.",
                                    user));
                // Id and uuid are set as a pair, since setting one alone would leave the record
                // naming two different users.
                record.userId = owner.id;
                record.userUuid = owner.uuid;
                record.Store(work, user, task.versionguard());
                record.WriteUuidTo(taskResult);
            }
            // Gives the result a value before the trigger is loaded; a successful store then
            // overwrites it through WriteUuidTo.
            triggerResult.mutable_uuid()->set_uuid(current);
            triggerResult.set_versionguard(task.versionguard());
            CServerTriggerRecord trigger;
            if (trigger.Load(work, current))
            {
                trigger.enabled = enabled;
                // The caller has no guard for the trigger, so the one given for the task is not
                // used here.
                trigger.Store(work, user, kUnderTaskGuard);
                trigger.WriteUuidTo(triggerResult);
            }
        });
}

// Hands out the uuid of the trigger that belonged to the notification. The user needs the write
// right on the task and on the trigger, and both are checked before the removal.
void CAutomationManagementMapper::RemoveNotification(IAuditLog& audit, const std::string& user,
                                                     const StaticObjectIdentification& task, Uuid& trigger)
{
    const std::string& uuid = task.uuid().uuid();
    Run(kWorkName, &audit,
        [&](CTransactionWork& work)
        {
            const std::string current =
                WritableOnlyTriggerOf(Hierarchy(), work, user, uuid,
                                      "CAutomationManagementMapper: RemoveNotification: The task "
                                      "[UUID={}] does not have exactly one linked trigger.");
            // Has to be determined before the removal, while the task still leads to its trigger.
            trigger.set_uuid(current);
            Hierarchy().AuthorizeUser(user, current, false, false, true);
            // The single removing step here, under the caller's version guard for the task; the
            // trigger gets no call of its own.
            RemoveServerTask(work, &audit, user, uuid, task.versionguard(), kApi);
        });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
