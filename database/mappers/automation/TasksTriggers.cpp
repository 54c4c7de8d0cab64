// The Tasks-Triggers interface: ordinary server tasks with at most one trigger each, and server triggers on
// their own. Notifications belong to the other interface and are refused by the operations below.
#include <fmt/format.h>

#include <stdexcept>

#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/automation/AutomationManagementMapper.h"
#include "database/mappers/automation/ServerProcedures.h"
#include "database/mappers/automation/ServerTaskDto.h"
#include "database/mappers/automation/ServerTaskRecord.h"
#include "database/transactions/TransactionWork.h"
#include "messages/catalogue/TasksTriggers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Database::AutomationApi;

// Passed to the shared task operations and to creating, linking and removing triggers, so that
// they know which interface is calling. LoadServerTriggerDto and ModifyServerTrigger take no such
// argument.
constexpr AutomationApi kApi = AutomationApi::TasksTriggers;
/// The access object of server tasks.
const std::string kServerTaskDomain = "00000000-0000-0000-7004-000000000017";

/// Whether the object is stored and not removed. The access list knows no
/// missing object: its right is asked only of a stored one, so that a
/// missing one is reported as the conflict it is.
template <typename Record>
bool Stored(CTransactionWork& work, const std::string& uuid)
{
    // The loaded record is thrown away and only the outcome of Load counts. Callers that also need
    // the stored type or enabled flag load a record themselves instead.
    Record record;
    return record.Load(work, uuid);
}

/// The live triggers of the task; more than one is refused with the
/// operation's text.
std::vector<std::string> SingleTriggerOf(CTransactionWork& work, const char* operation,
                                         const std::string& task)
{
    std::vector<std::string> triggers;
    ServerTriggerGetUuidsForTask(work, task, triggers);
    // None or one passes and two or more throw, so callers need only test empty() before they take
    // front().
    if (triggers.size() > 1)
        throw std::runtime_error(
            fmt::format("CAutomationManagementMapper: {}: The task [UUID={}] has more than 1 linked trigger.",
                        operation, task));
    return triggers;
}

}  // namespace

// Creates the task and, if asked, its trigger and the link between them, all within one
// transaction work. Without a trigger, triggerResult is left untouched.
void CAutomationManagementMapper::CreateServerTask(IAuditLog& audit, const std::string& user,
                                                   const ServerTaskDefinition& task, bool withTrigger,
                                                   const ServerTriggerDefinition& trigger,
                                                   bool triggerEnabled,
                                                   StaticObjectIdentification& taskResult,
                                                   StaticObjectIdentification& triggerResult)
{
    Run(kWorkName, &audit,
        [&](CTransactionWork& work)
        {
            const std::int32_t taskType = task.configuration.tasktype();
            // No object exists yet whose own rights could be asked, so the right is checked on the
            // domain of server tasks for this object type and task type. It comes first, before
            // anything is written.
            Hierarchy().AuthorizeUser(user, kServerTaskDomain, CServerTaskRecord::kObjectType, taskType,
                                      false, false, true);
            CreateServerTask(work, user, task.data, task.configuration, task.references, task.packages,
                             task.metadata, kApi, taskResult);
            if (!withTrigger)
                return;
            // The trigger is created for the type of the task it will serve, hence taskType among
            // its arguments.
            CreateServerTrigger(work, user, trigger.configuration, triggerEnabled, trigger.references,
                                trigger.packages, taskType, trigger.metadata, kApi, triggerResult);
            // The link comes last because it needs both identifiers, which the two creations above
            // put into taskResult and triggerResult.
            AddServerTaskTrigger(work, user, taskResult.uuid(), triggerResult.uuid(), kApi);
        });
}

// Reads the task with its trigger, if there is one. The return value is always true: a missing
// task or trigger is reported by an exception, and a task without a trigger by hasTrigger being
// false.
bool CAutomationManagementMapper::GetServerTask(const std::string& user, bool withConfiguration,
                                                const Uuid& task, ServerTaskDTO& result, bool& hasTrigger,
                                                ServerTriggerDTO& trigger)
{
    // Reading asks for a different right than the changing operations: the first flag is set here,
    // the last one there.
    Hierarchy().AuthorizeUser(user, task.uuid(), true, false, false);
    // A read has nothing to audit, so no audit log is handed over.
    const std::shared_ptr<ServerTaskDTO> loaded = Run(
        kWorkName, nullptr,
        [&](CTransactionWork& work)
        {
            std::shared_ptr<ServerTaskDTO> dto = LoadServerTaskDto(work, task, withConfiguration, kApi);
            if (!dto)
                throw std::runtime_error(fmt::format(
                    "CAutomationManagementMapper: GetServerTask: Task [UUID={}] not found.", task.uuid()));
            const std::vector<std::string> triggers = SingleTriggerOf(work, "GetServerTask", task.uuid());
            hasTrigger = !triggers.empty();
            if (hasTrigger)
            {
                // The trigger is loaded with a fixed true, so withConfiguration governs the task
                // alone.
                const auto stored = LoadServerTriggerDto(work, UuidMessage(triggers.front()), true);
                if (!stored)
                    throw std::runtime_error(fmt::format(
                        "CAutomationManagementMapper: GetServerTask: Trigger [UUID={}] not found.",
                        triggers.front()));
                CopyServerTriggerDto(*stored, trigger);
            }
            return dto;
        });
    // The task is copied out only after the work has ended normally, so an exception leaves result
    // as the caller passed it. The trigger and hasTrigger, by contrast, are filled inside the
    // work.
    CopyServerTaskDto(*loaded, result);
    return true;
}

// Changes the task and brings its trigger in line with the request. With no live trigger the
// outcome is None or Created, depending on withTrigger. With one it is Removed when none is
// wanted, Replaced when the type differs and Modified otherwise.
void CAutomationManagementMapper::ModifyServerTask(
    IAuditLog& audit, const std::string& user, const StaticObjectIdentification& task,
    const ServerTaskDefinition& definition, bool withTrigger, const ServerTriggerDefinition& trigger,
    bool triggerEnabled, StaticObjectIdentification& taskResult, ServerTriggerChange& change,
    StaticObjectIdentification& triggerResult)
{
    const std::string& uuid = task.uuid().uuid();
    Run(kWorkName, &audit,
        [&](CTransactionWork& work)
        {
            if (Stored<CServerTaskRecord>(work, uuid))
                Hierarchy().AuthorizeUser(user, uuid, false, false, true);
            // Read before the task is changed, so that a task with several triggers is refused
            // before any write, and the choice below rests on the links as they were found.
            const std::vector<std::string> triggers = SingleTriggerOf(work, "ModifyServerTask", uuid);
            ModifyServerTask(work, audit, user, task, definition.data, definition.configuration,
                             definition.references, definition.packages, definition.metadata, kApi,
                             taskResult);
            // Shared by the Created and Replaced cases. It relies on taskResult having been filled
            // by the task change above, because the link takes the task's identifier from there.
            const auto create = [&]
            {
                CreateServerTrigger(work, user, trigger.configuration, triggerEnabled, trigger.references,
                                    trigger.packages, definition.configuration.tasktype(), trigger.metadata,
                                    kApi, triggerResult);
                AddServerTaskTrigger(work, user, taskResult.uuid(), triggerResult.uuid(), kApi);
            };
            if (triggers.empty())
            {
                change = ServerTriggerChange::None;
                if (!withTrigger)
                    return;
                create();
                // The trigger was written after the task, so the caller receives the guard of that
                // later step for the task as well.
                taskResult.set_versionguard(triggerResult.versionguard());
                change = ServerTriggerChange::Created;
                return;
            }
            const std::string& current = triggers.front();
            // The trigger is an object with rights of its own, so the right to change the task is
            // not enough to remove, replace or modify it.
            Hierarchy().AuthorizeUser(user, current, false, false, true);
            if (!withTrigger)
            {
                // The caller supplies a version guard for the task only. kUnderTaskGuard stands in
                // for the trigger's own guard, which is not known here.
                RemoveServerTrigger(work, user, current, kUnderTaskGuard, kApi, true);
                triggerResult.mutable_uuid()->set_uuid(current);
                triggerResult.set_versionguard(taskResult.versionguard());
                change = ServerTriggerChange::Removed;
                return;
            }
            CServerTriggerRecord stored;
            const bool present = stored.Load(work, current);
            triggerResult.mutable_uuid()->set_uuid(current);
            triggerResult.set_versionguard(task.versionguard());
            // A type cannot be changed in place, so the old trigger is removed and a new one
            // created and linked. For example, stored type 2 with requested type 3 gives Replaced,
            // while 2 with 2 goes on to the modification below. A trigger that fails to load also
            // goes there.
            if (present && stored.triggerType != trigger.configuration.triggertype())
            {
                RemoveServerTrigger(work, user, current, kUnderTaskGuard, kApi, true);
                create();
                change = ServerTriggerChange::Replaced;
                return;
            }
            // A separate copy carries the identifier and the substitute guard, because
            // triggerResult is itself the output of the call and must not double as its input.
            StaticObjectIdentification input = triggerResult;
            input.set_versionguard(kUnderTaskGuard);
            ModifyServerTrigger(work, user, input, trigger.configuration, triggerEnabled, trigger.references,
                                trigger.packages, trigger.metadata, triggerResult);
            change = ServerTriggerChange::Modified;
        });
}

// Removes the task and reports the identifiers of the triggers it had. Unlike reading and
// modifying, it accepts any number of linked triggers.
void CAutomationManagementMapper::RemoveServerTask(IAuditLog& audit, const std::string& user,
                                                   const StaticObjectIdentification& task,
                                                   std::vector<Uuid>& triggers)
{
    const std::string& uuid = task.uuid().uuid();
    Run(kWorkName, &audit,
        [&](CTransactionWork& work)
        {
            // The list is an output, so entries left by the caller are dropped first. It ends up
            // empty for a task without triggers.
            triggers.clear();
            std::vector<std::string> live;
            ServerTriggerGetUuidsForTask(work, uuid, live);
            for (const std::string& trigger : live)
            {
                triggers.push_back(UuidMessage(trigger));
                // Rights on all triggers and then on the task are checked before the removal
                // starts. No result is examined, so a refusal can stop the work only by an
                // exception.
                Hierarchy().AuthorizeUser(user, trigger, false, false, true);
            }
            if (Stored<CServerTaskRecord>(work, uuid))
                Hierarchy().AuthorizeUser(user, uuid, false, false, true);
            RemoveServerTask(work, &audit, user, uuid, task.versionguard(), kApi);
        });
}

// Changes a trigger on its own, without going through a task. The type and the enabled flag are
// read by triggerUuid while the change is addressed by trigger, so both must name the same object.
void CAutomationManagementMapper::ModifyServerTrigger(IAuditLog& audit, const std::string& user,
                                                      const std::string& triggerUuid,
                                                      const StaticObjectIdentification& trigger,
                                                      const ServerTriggerConfiguration& configuration,
                                                      const UuidTexts& references, const Packages& packages,
                                                      const ServerTriggerMetadata& metadata,
                                                      StaticObjectIdentification& result)
{
    Run(kWorkName, &audit,
        [&](CTransactionWork& work)
        {
            CServerTriggerRecord stored;
            const bool present = stored.Load(work, triggerUuid);
            if (present)
                Hierarchy().AuthorizeUser(user, triggerUuid, false, false, true);
            // Here a differing type is refused, whereas ModifyServerTask replaces the trigger. A
            // replacement needs a task to link the new trigger to, and this call has none.
            if (present && stored.triggerType != configuration.triggertype())
                throw std::runtime_error(fmt::format(
                    "CAutomationManagementMapper: ModifyServerTrigger: Trigger type change is not supported "
                    "[UUID={}].",
                    triggerUuid));
            // The enabled flag does not change here; an absent trigger fails
            // in the change itself.
            ModifyServerTrigger(work, user, trigger, configuration, present && stored.enabled, references,
                                packages, metadata, result);
        });
}

// Removes the listed triggers in order within a single transaction work. An empty list removes
// nothing.
void CAutomationManagementMapper::RemoveServerTrigger(IAuditLog& audit, const std::string& user,
                                                      const Identifications& triggers)
{
    Run(kWorkName, &audit,
        [&](CTransactionWork& work)
        {
            for (const StaticObjectIdentification& trigger : triggers)
            {
                if (Stored<CServerTriggerRecord>(work, trigger.uuid().uuid()))
                    Hierarchy().AuthorizeUser(user, trigger.uuid().uuid(), false, false, true);
                // Each entry brings its own version guard, since no task guard covers a trigger
                // removed directly. A missing trigger skips the rights check but still reaches
                // this call, which is left to report it.
                RemoveServerTrigger(work, user, trigger.uuid().uuid(), trigger.versionguard(), kApi, true);
            }
        });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
