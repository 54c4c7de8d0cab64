// Server tasks and server triggers inside the caller's work: creation, change, removal, their relations,
// the run-time state of triggers and their transfer objects. The calls of both console interfaces build on
// these; each refuses the tasks that belong to the other interface before it writes anything.
#include <fmt/format.h>
#include <google/protobuf/util/message_differencer.h>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/RecordRows.h"
#include "database/mappers/automation/AutomationManagementMapper.h"
#include "database/mappers/automation/RecordColumns.h"
#include "database/mappers/automation/ServerProcedures.h"
#include "database/mappers/automation/ServerTaskAudit.h"
#include "database/mappers/automation/ServerTaskCalls.h"
#include "database/mappers/automation/ServerTaskRecord.h"
#include "database/mappers/security/SecurityUserRecord.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/interfaces/AuditLog.h"
#include "messages/catalogue/TasksTriggers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

namespace Audit = ServerTaskAudit;
using Brix::Common::Database::AutomationApi;
using Brix::Common::Module::CLocalizedException;
using TaskConfiguration = Brix::Common::DataDefinition::Task::ServerTaskConfiguration;
using TriggerConfiguration = Brix::Common::DataDefinition::Trigger::ServerTriggerConfiguration;

// The one task type that belongs to the Notifications interface; every choice between the two
// interfaces below compares with it.
constexpr std::int32_t kNotificationTask = TaskConfiguration::SEND_NOTIFICATION;
// Goes with `valid` = true, where there is no reason to give.
constexpr std::int64_t kNoInvalidReason = -1;
// Passed to Store in place of a caller's version guard: for new records, and for a trigger that is
// removed along with its task.
constexpr std::int64_t kNoGuardCheck = -1;
constexpr std::uint64_t kTaskMissing = 0x30000000F;
constexpr std::uint64_t kTriggerMissing = 0x300000010;
/// A task handled through the console interface it does not belong to.
constexpr std::uint64_t kWrongInterface = 0x300000012;
constexpr std::uint64_t kRelationExists = 0x300000013;
// The user types of a task's transfer object. The native type is also given when the owner's
// record can't be loaded.
constexpr std::int32_t kNativeUser = 1;
constexpr std::int32_t kDomainUser = 2;

// The metadata and lookup calls take this text form, while the validity, relation and state calls
// take the 16 stored bytes from GetObjectUuid or UuidToBinary. The two are both std::string, so
// the compiler will not notice a mix-up.
std::string Text(const boost::uuids::uuid& uuid)
{
    return boost::uuids::to_string(uuid);
}

// An empty text gives the nil uuid; a malformed one makes the generator throw.
boost::uuids::uuid UuidOf(const std::string& text)
{
    return text.empty() ? boost::uuids::uuid{} : boost::uuids::string_generator()(text);
}

/// Refuses a notification task through the Tasks-Triggers interface and
/// any other task through the Notifications interface, each with its text.
void CheckInterface(AutomationApi api, std::int32_t taskType, const char* notificationsText,
                    const char* tasksTriggersText)
{
    // The two texts are named after the interface in use, not after the kind of task: a
    // notification task handled through Tasks-Triggers throws `tasksTriggersText`.
    const bool notification = taskType == kNotificationTask;
    if (api == AutomationApi::Notifications && !notification)
        throw CLocalizedException(notificationsText, kWrongInterface);
    if (api == AutomationApi::TasksTriggers && notification)
        throw CLocalizedException(tasksTriggersText, kWrongInterface);
}

/// The record of the requesting user, or the operation's runtime error.
CSecurityUserRecord RequireUser(CTransactionWork& work, const char* text, const std::string& user)
{
    // `text` needs exactly one place for the uuid. It is formatted through fmt::runtime, so a
    // mistake in it shows up when the user is missing and not at compile time.
    CSecurityUserRecord record;
    if (!record.Load(work, user))
        throw std::runtime_error(fmt::format(fmt::runtime(text), user));
    return record;
}

// Runs one routine that returns no rows. The values are bound from left to right, so they must
// match the call's bind list in number, order and type; otl_null() binds a NULL.
void Call(CTransactionWork& work, const ProcedureCall& call, auto&&... values)
{
    const std::string sql = call.Sql(work.GetDatabaseType());
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false, kAutomationLoadPieceSize);
    (stream << ... << values);
    stream.close();
}

bool AnyRelation(CTransactionWork& work, const std::string& task, const std::string& trigger)
{
    const std::string sql = ServerTaskCalls::kRelationLoad.Sql(work.GetDatabaseType());
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kAutomationLoadPieceSize);
    stream << UuidToBinary(task) << UuidToBinary(trigger);
    bool found = false;
    // Each row is read through all four columns, since the stream advances value by value and
    // reaches its end only when they are consumed. The values themselves don't matter, one row is
    // enough for true.
    while (!stream.eof())
    {
        // task_id, task_uuid, trigger_id, trigger_uuid
        ReadInt32(stream);
        ReadText(stream);
        ReadInt32(stream);
        ReadText(stream);
        found = true;
    }
    return found;
}

// The modify and remove calls report a missing object as a version conflict. AddServerTaskTrigger
// throws its own coded exceptions instead, and the two Load calls return null.
[[noreturn]] void ThrowMissing(const char* operation, const char* kind, const std::string& uuid)
{
    throw Brix::Common::Database::CVersionConflictException(
        fmt::format("CAutomationManagementMapper: {}: Server {} with the specified uuid {} does not exist.",
                    operation, kind, uuid));
}

}  // namespace

// Checks the interface and the user before the first write, then stores the row and what hangs on
// it. The row has to come first, because metadata, references and validity are keyed by the id and
// uuid of the stored record. A failure on the way is left to the caller, who owns the work.
void CAutomationManagementMapper::CreateServerTask(CTransactionWork& work, const std::string& user,
                                                   const StaticObjectData& data,
                                                   const ServerTaskConfiguration& configuration,
                                                   const UuidTexts& references, const Packages& packages,
                                                   const ServerTaskMetadata& metadata, AutomationApi api,
                                                   StaticObjectIdentification& result)
{
    CheckInterface(
        api, configuration.tasktype(),
        "CAutomationManagementMapper: CreateServerTask: Only notification tasks can be created via "
        "Notifications API.",
        "CAutomationManagementMapper: CreateServerTask: Notification tasks can not be created via "
        "Tasks-Triggers API.");
    const CSecurityUserRecord owner = RequireUser(
        work, "CAutomationManagementMapper: CreateServerTask: Requesting user [UUID={}] does not exist.",
        user);
    // The creator becomes the owner, kept both as the user's numeric id and as uuid.
    CServerTaskRecord record(configuration.tasktype(), data.name(), data.description(),
                             configuration.SerializeAsString(), owner.id, UuidOf(user));
    record.Store(work, user, kNoGuardCheck);
    ServerTaskMetadataStore(work, record.id, Text(record.uuid), metadata);
    ReplaceServerTaskReferences(work, user, record.id, record.GetObjectUuid(), references, packages);
    ServerTaskSetValidity(work, record.GetObjectUuid(), true, kNoInvalidReason);
    record.WriteUuidTo(result);
}

void CAutomationManagementMapper::CreateServerTrigger(CTransactionWork& work, const std::string& user,
                                                      const ServerTriggerConfiguration& configuration,
                                                      bool enabled, const UuidTexts& references,
                                                      const Packages& packages, std::int32_t taskType,
                                                      const ServerTriggerMetadata& metadata,
                                                      AutomationApi api, StaticObjectIdentification& result)
{
    // A state trigger is refused for any interface other than Notifications, before the user is
    // looked up.
    if (api != AutomationApi::Notifications && configuration.triggertype() == TriggerConfiguration::STATE)
        throw std::runtime_error(
            "CAutomationManagementMapper: CreateServerTrigger: State trigger can be created only via "
            "Notifications API.");
    // Only the existence of the user matters here; the returned record is dropped, as a trigger's
    // row holds no owner of its own.
    RequireUser(work,
                "CAutomationManagementMapper: CreateServerTrigger: Requesting user [UUID={}] does not exist.",
                user);
    // The console's texts of a trigger live in its metadata.
    CServerTriggerRecord record(configuration.triggertype(), std::string(), std::string(),
                                configuration.SerializeAsString(), taskType, enabled);
    // StoreRow does not write the `taskType` given to the record; it only answers GetObjectSubtype
    // while the record is stored. The relation to a task is made separately by
    // AddServerTaskTrigger.
    record.Store(work, user, kNoGuardCheck);
    ReplaceServerTriggerReferences(work, user, record.id, record.GetObjectUuid(), references, packages);
    ServerTriggerMetadataStore(work, record.id, Text(record.uuid), metadata);
    ServerTriggerSetValidity(work, record.GetObjectUuid(), true, kNoInvalidReason);
    record.WriteUuidTo(result);
}

// Compares the request with the stored task, writes an audit entry for each difference, and only
// then overwrites the record. The order matters: once the new values are assigned, the old ones
// needed for the comparison and for the rename text are gone.
void CAutomationManagementMapper::ModifyServerTask(
    CTransactionWork& work, IAuditLog& audit, const std::string& user, const StaticObjectIdentification& task,
    const StaticObjectData& data, const ServerTaskConfiguration& configuration, const UuidTexts& references,
    const Packages& packages, const ServerTaskMetadata& metadata, AutomationApi api,
    StaticObjectIdentification& result)
{
    // A reference into `task`. If the caller passes the same object as `result`, it changes with
    // WriteUuidTo, so nothing may read `uuid` or the guard after that last step.
    const std::string& uuid = task.uuid().uuid();
    CServerTaskRecord record;
    if (!record.Load(work, uuid))
        ThrowMissing("ModifyServerTask", "task", uuid);
    // Checks the stored type and not the requested one, so a request cannot choose its interface
    // by the type it names.
    CheckInterface(
        api, record.taskType,
        "CAutomationManagementMapper: ModifyServerTask: Only notification tasks can be modified via "
        "Notifications API.",
        "CAutomationManagementMapper: ModifyServerTask: Notification tasks can not be modified via "
        "Tasks-Triggers API.");
    const bool notification = api == AutomationApi::Notifications;
    const std::uint64_t domain = notification ? Audit::kNotificationDomain : Audit::kTaskDomain;
    // Adds one audit entry and puts the detail on it at once, as AddDetailToLastLog works on the
    // entry added last. A request that changes both name and description therefore leaves two
    // entries.
    const auto entry = [&](std::ostringstream detail)
    {
        audit.AddLog(domain, uuid, Audit::kChanged, std::string());
        audit.AddDetailToLastLog(detail);
    };
    // Renaming A to B gives a detail with A as the name and B as the extra. The description and
    // configuration details that follow already use the new name B.
    if (data.name() != record.name)
        entry(notification
                  ? Audit::NotificationDetail(Audit::kNotificationRenamed, record.name, &data.name())
                  : Audit::TaskDetail(Audit::kTaskRenamed, record.name, record.taskType, &data.name()));
    if (data.description() != record.description)
        entry(notification ? Audit::NotificationDetail(Audit::kNotificationDescription, data.name(),
                                                       &data.description())
                           : Audit::TaskDetail(Audit::kTaskDescription, data.name(), record.taskType,
                                               &data.description()));
    // The messages are compared, not their bytes: equal configurations may be serialised
    // differently, and Equivalent takes an unset field and one set to its default as the same.
    // Comparing the stored text would report changes that are none.
    ServerTaskConfiguration stored;
    stored.ParseFromString(record.configuration);
    if (!google::protobuf::util::MessageDifferencer::Equivalent(stored, configuration))
        entry(notification ? Audit::NotificationDetail(Audit::kNotificationConfiguration, data.name())
                           : Audit::TaskDetail(Audit::kTaskConfiguration, data.name(), record.taskType));
    // The type is fixed at creation. A notification task changed through Notifications passes the
    // interface check by its stored type, and a request that names another type is stopped here.
    if (configuration.tasktype() != record.taskType)
        throw std::runtime_error(fmt::format(
            "CAutomationManagementMapper: ModifyServerTask: Task type can not be changed. Task uuid:{}.",
            uuid));
    const CSecurityUserRecord owner = RequireUser(
        work, "CAutomationManagementMapper: ModifyServerTask: Requesting user [UUID = {}] does not exist.",
        user);

    // The user who changes a task becomes its owner.
    record.name = data.name();
    record.description = data.description();
    record.configuration = configuration.SerializeAsString();
    record.userId = owner.id;
    record.userUuid = owner.uuid;
    // The caller's guard goes to Store, unlike in CreateServerTask, where there is no earlier
    // version to compare with.
    record.Store(work, user, task.versionguard());
    ServerTaskMetadataStore(work, record.id, Text(record.uuid), metadata);
    ReplaceServerTaskReferences(work, user, record.id, record.GetObjectUuid(), references, packages);
    ServerTaskSetValidity(work, record.GetObjectUuid(), true, kNoInvalidReason);
    record.WriteUuidTo(result);
}

// Replaces the trigger's configuration, enabled flag, references and metadata as a whole; nothing
// of the old values is merged in. Unlike the change of a task, it takes no interface and no audit
// log, and the trigger's type may change.
void CAutomationManagementMapper::ModifyServerTrigger(
    CTransactionWork& work, const std::string& user, const StaticObjectIdentification& trigger,
    const ServerTriggerConfiguration& configuration, bool enabled, const UuidTexts& references,
    const Packages& packages, const ServerTriggerMetadata& metadata, StaticObjectIdentification& result)
{
    // Copied first: `result` may be the identification given.
    const std::string uuid = trigger.uuid().uuid();
    const std::int64_t guard = trigger.versionguard();
    CServerTriggerRecord record;
    if (!record.Load(work, uuid))
        ThrowMissing("ModifyServerTrigger", "trigger", uuid);
    // Emptied as in CreateServerTrigger, because the texts are kept in the metadata; this also
    // clears texts that an older row may still hold.
    record.name.clear();
    record.description.clear();
    record.triggerType = configuration.triggertype();
    record.configuration = configuration.SerializeAsString();
    record.enabled = enabled;
    record.Store(work, user, guard);
    ReplaceServerTriggerReferences(work, user, record.id, record.GetObjectUuid(), references, packages);
    ServerTriggerMetadataStore(work, record.id, Text(record.uuid), metadata);
    ServerTriggerSetValidity(work, record.GetObjectUuid(), true, kNoInvalidReason);
    // Every change of a trigger starts its run-time state anew.
    RemoveServerTriggerState(work, record.GetObjectUuid());
    record.WriteUuidTo(result);
}

// Marks the task as removed and clears its metadata and references, then takes its triggers apart
// one by one. A trigger is removed too when no other live task uses it. The row itself stays.
void CAutomationManagementMapper::RemoveServerTask(CTransactionWork& work, IAuditLog* audit,
                                                   const std::string& user, const std::string& task,
                                                   std::int64_t providedGuard, AutomationApi api)
{
    CServerTaskRecord record;
    if (!record.Load(work, task))
        ThrowMissing("RemoveServerTask", "task", task);
    CheckInterface(
        api, record.taskType,
        "CAutomationManagementMapper: RemoveServerTask: Only notification tasks can be removed via "
        "Notifications API.",
        "CAutomationManagementMapper: RemoveServerTask: Notification tasks can not be removed via "
        "Tasks-Triggers API.");
    // The detail goes onto the entry added last, so a caller that passes a log must have added the
    // entry for this removal before. With a null log no detail is written.
    if (audit)
        audit->AddDetailToLastLog(api == AutomationApi::Notifications
                                      ? Audit::NotificationDetail(Audit::kNotificationRemoved, record.name)
                                      : Audit::TaskDetail(Audit::kTaskRemoved, record.name, record.taskType));
    // The removed row keeps a configuration with nothing but the type, so that it can still be
    // parsed and told apart by type.
    ServerTaskConfiguration reduced;
    reduced.set_tasktype(static_cast<ServerTaskConfiguration::Type>(record.taskType));
    record.configuration = reduced.SerializeAsString();
    record.removed = true;
    record.Store(work, user, providedGuard);
    const std::string uuid = Text(record.uuid);
    ServerTaskMetadataDelete(work, uuid);
    // Replacing with empty lists drops the references the task had.
    ReplaceServerTaskReferences(work, user, record.id, record.GetObjectUuid(), {}, {});

    std::vector<std::string> triggers;
    // The triggers are found through their relations, so they are listed before any relation is
    // removed.
    ServerTriggerGetUuidsForTask(work, uuid, triggers);
    for (const std::string& trigger : triggers)
    {
        // The relation goes first so that the query below finds only other tasks. If the task has
        // triggers A and B, and another task uses B, the list for A is empty and A is removed,
        // while the list for B holds that other task and B stays.
        RemoveServerTaskTrigger(work, uuid, trigger, api);
        // A trigger that another task still uses stays.
        std::vector<std::string> users;
        // The lookup only appends, so the list must be new for each trigger; names left from the
        // one before would keep this trigger alive.
        ServerTaskGetUuidsForTrigger(work, trigger, users);
        // The caller's guard was checked on the task; a trigger that only it
        // used goes with it. Each registered change draws a newer guard, so
        // the task's guard is older than its trigger's.
        if (users.empty())
            RemoveServerTrigger(work, user, trigger, kNoGuardCheck, api, false);
    }
    // The loop saw live triggers only; this drops whatever relations of the task are left, such as
    // those to triggers already removed.
    Call(work, ServerTaskCalls::kRelationRemoveByTask, record.GetObjectUuid());
}

// Marks a trigger as removed and drops its metadata, references, run-time state and relations.
// With `mustExist` false a missing trigger is no error, and its relations are still removed by the
// given uuid. RemoveServerTask calls it this way after it has cut its own relation.
void CAutomationManagementMapper::RemoveServerTrigger(CTransactionWork& work, const std::string& user,
                                                      const std::string& trigger, std::int64_t providedGuard,
                                                      AutomationApi api, bool mustExist)
{
    CServerTriggerRecord record;
    if (record.Load(work, trigger))
    {
        ServerTaskTypes tasks;
        ServerTaskGetUuidsAndTypesForTrigger(work, Text(record.uuid), tasks);
        // The relations are checked before anything is written: a trigger
        // of the other interface's task is refused as its relation would be.
        for (const auto& [task, type] : tasks)
            CheckInterface(
                api, type,
                "CAutomationManagementMapper: RemoveServerTaskTrigger: Only notification task "
                "relations can be removed via Notifications API.",
                "CAutomationManagementMapper: RemoveServerTaskTrigger: Notification task relations "
                "can not be removed via Tasks-Triggers API.");
        // As with a removed task, only the type survives in the stored configuration.
        ServerTriggerConfiguration reduced;
        reduced.set_triggertype(static_cast<ServerTriggerConfiguration::Type>(record.triggerType));
        record.configuration = reduced.SerializeAsString();
        record.removed = true;
        record.Store(work, user, providedGuard);
        const std::string uuid = Text(record.uuid);
        ServerTriggerMetadataDelete(work, uuid);
        ReplaceServerTriggerReferences(work, user, record.id, record.GetObjectUuid(), {}, {});
        RemoveServerTriggerState(work, record.GetObjectUuid());
        // Uses the list read before the trigger was marked as removed; each call checks the
        // interface again for its task.
        for (const auto& [task, type] : tasks)
            RemoveServerTaskTrigger(work, task, uuid, api);
    }
    else if (mustExist)
    {
        ThrowMissing("RemoveServerTrigger", "trigger", trigger);
    }
    // Runs for a missing trigger too, hence the uuid comes from the parameter and not from the
    // record.
    Call(work, ServerTaskCalls::kRelationRemoveByTrigger, UuidToBinary(trigger));
}

// Relates a task to a trigger after checking that both exist, that the task belongs to the
// interface and that the pair is new. A notification task takes one trigger at most, and a trigger
// that has a notification task takes no further task. Other tasks may have several triggers and
// share them.
void CAutomationManagementMapper::AddServerTaskTrigger(CTransactionWork& work, const std::string&,
                                                       const Uuid& task, const Uuid& trigger,
                                                       AutomationApi api)
{
    CServerTaskRecord taskRecord;
    if (!taskRecord.Load(work, task.uuid()))
        throw CLocalizedException(
            fmt::format("CAutomationManagementMapper: AddServerTaskTrigger: Server task "
                        "with the specified uuid {} does not exist.",
                        task.uuid()),
            kTaskMissing);
    CheckInterface(
        api, taskRecord.taskType,
        "CAutomationManagementMapper: AddServerTaskTrigger: Server task must be of type NOTIFICATION "
        "while using the Notifications API.",
        "CAutomationManagementMapper: AddServerTaskTrigger: Server task must not be of type "
        "NOTIFICATION while using the Tasks-Triggers API.");
    CServerTriggerRecord triggerRecord;
    if (!triggerRecord.Load(work, trigger.uuid()))
        throw CLocalizedException(fmt::format("CAutomationManagementMapper: AddServerTaskTrigger: Server "
                                              "trigger with the specified uuid {} does not exist.",
                                              trigger.uuid()),
                                  kTriggerMissing);
    // Comes before the notification rules, so that a repeated pair gets the coded kRelationExists
    // and not the general error that a notification task with a trigger would raise.
    if (AnyRelation(work, task.uuid(), trigger.uuid()))
        throw CLocalizedException(
            fmt::format("CAutomationManagementMapper: AddServerTaskTrigger: There is already a relation "
                        "between the specified server task [UUID={}] and trigger [UUID={}].",
                        task.uuid(), trigger.uuid()),
            kRelationExists);
    if (taskRecord.taskType == kNotificationTask)
    {
        std::vector<std::string> triggers;
        ServerTriggerGetUuidsForTask(work, task.uuid(), triggers);
        if (!triggers.empty())
            throw std::runtime_error(
                fmt::format("CAutomationManagementMapper: AddServerTaskTrigger: The "
                            "notification task with uuid {} is already related to a "
                            "trigger.",
                            task.uuid()));
    }
    ServerTaskTypes tasks;
    ServerTaskGetUuidsAndTypesForTrigger(work, trigger.uuid(), tasks);
    // If notification task N already uses the trigger, relating it to any second task throws here.
    for (const auto& [related, type] : tasks)
        if (type == kNotificationTask)
            throw std::runtime_error(fmt::format(
                "CAutomationManagementMapper: AddServerTaskTrigger: The trigger with uuid {} is "
                "already related to a notification task, therefore it can not be reused any more.",
                trigger.uuid()));
    Call(work, ServerTaskCalls::kRelationStore, taskRecord.id, taskRecord.GetObjectUuid(), triggerRecord.id,
         triggerRecord.GetObjectUuid());
}

// A task that can't be loaded has no type to check, so its relation is removed without the check
// and without an error. Removing works by the two uuid texts alone.
void CAutomationManagementMapper::RemoveServerTaskTrigger(CTransactionWork& work, const std::string& task,
                                                          const std::string& trigger, AutomationApi api)
{
    CServerTaskRecord record;
    if (record.Load(work, task))
        CheckInterface(
            api, record.taskType,
            "CAutomationManagementMapper: RemoveServerTaskTrigger: Only notification task relations "
            "can be removed via Notifications API.",
            "CAutomationManagementMapper: RemoveServerTaskTrigger: Notification task relations can "
            "not be removed via Tasks-Triggers API.");
    Call(work, ServerTaskCalls::kRelationRemoveCertain, UuidToBinary(task), UuidToBinary(trigger));
}

// `trigger` is the 16 stored bytes, as GetObjectUuid gives them, and not the uuid text that the
// neighbouring methods take.
void CAutomationManagementMapper::RemoveServerTriggerState(CTransactionWork& work, const std::string& trigger)
{
    Call(work, ServerTaskCalls::kTriggerRemoveState, trigger);
    // A NULL group takes the samples of every group.
    Call(work, ServerTaskCalls::kTriggerRemoveStateCardinalities, trigger, otl_null());
}

// Returns null for a missing task, but throws for a task of the other interface.
std::shared_ptr<CAutomationManagementMapper::ServerTaskDTO> CAutomationManagementMapper::LoadServerTaskDto(
    CTransactionWork& work, const Uuid& task, bool withConfiguration, AutomationApi api)
{
    CServerTaskRecord record;
    if (!record.Load(work, task.uuid()))
        return nullptr;
    CheckInterface(api, record.taskType,
                   "CAutomationManagementMapper: GetServerTask: Only notification tasks can be retrieved via "
                   "Notifications API.",
                   "CAutomationManagementMapper: GetServerTask: Notification tasks can not be retrieved via "
                   "Tasks-Triggers API.");
    auto result = std::make_shared<ServerTaskDTO>();
    // Without the configuration the message still names the task type, so the caller can tell what
    // kind of task it holds.
    if (withConfiguration)
        result->GetConfiguration().ParseFromString(record.configuration);
    else
        result->GetConfiguration().set_tasktype(static_cast<ServerTaskConfiguration::Type>(record.taskType));
    record.WriteUuidTo(result->GetIdentification());
    result->GetData().set_name(record.name);
    result->GetData().set_description(record.description);
    result->GetUserUuid().set_uuid(Text(record.userUuid));
    // The owner's name and type are looked up at each load. When the user no longer exists, the
    // task is still returned, with its owner's uuid, an empty name and the native type.
    CSecurityUserRecord owner;
    if (owner.Load(work, record.userUuid))
    {
        result->SetUserName(owner.fullName);
        result->SetUserType(owner.native ? kNativeUser : kDomainUser);
    }
    else
    {
        result->SetUserName(std::string());
        result->SetUserType(kNativeUser);
    }
    return result;
}

// Takes no interface and checks none, so a caller that must keep the two apart has to do it
// through the related task. A missing trigger gives null.
std::shared_ptr<CAutomationManagementMapper::ServerTriggerDTO>
CAutomationManagementMapper::LoadServerTriggerDto(CTransactionWork& work, const Uuid& trigger,
                                                  bool withConfiguration)
{
    CServerTriggerRecord record;
    if (!record.Load(work, trigger.uuid()))
        return nullptr;
    auto result = std::make_shared<ServerTriggerDTO>();
    if (withConfiguration)
        result->GetConfiguration().ParseFromString(record.configuration);
    else
        result->GetConfiguration().set_triggertype(
            static_cast<ServerTriggerConfiguration::Type>(record.triggerType));
    record.WriteUuidTo(result->GetIdentification());
    // CreateServerTrigger and ModifyServerTrigger store both texts empty, so for their triggers
    // these fields are empty and the console's texts have to come from the metadata.
    result->GetData().set_name(record.name);
    result->GetData().set_description(record.description);
    result->SetIsEnabled(record.enabled);
    return result;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
