// Client tasks: creation with collision handling, reading, modification with their history, removal
// with their trigger groups, and the expired background tasks.
#include <fmt/format.h>
#include <google/protobuf/util/message_differencer.h>

#include <boost/uuid/uuid_io.hpp>
#include <cstdlib>
#include <stdexcept>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/RecordRows.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/automation/AutomationManagementMapper.h"
#include "database/mappers/automation/BackgroundProcessor.h"
#include "database/mappers/automation/ClientProcedures.h"
#include "database/mappers/automation/ClientTaskAudit.h"
#include "database/mappers/automation/ClientTaskRecord.h"
#include "database/mappers/automation/ClientTriggerGroupRecord.h"
#include "database/mappers/automation/ClientTriggerRecord.h"
#include "database/mappers/automation/RecordColumns.h"
#include "database/mappers/automation/ReferenceCalls.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"
#include "kernel/module/interfaces/AuditLog.h"
#include "messages/catalogue/TasksTriggers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

namespace Audit = ClientTaskAudit;

/// The access object that client-task checks fall back to.
const std::string kClientTaskDomain = "00000000-0000-0000-7004-000000000018";
// With this collision mode a task that already exists with the same name, description, origin and
// configuration hash is reported instead of created. Every other value skips the lookup and
// creates a new task.
constexpr std::int32_t kSkipIdentical = 2;
// Error code of the exception that stops a removal while a trigger group still has target changes
// to apply.
constexpr std::uint64_t kTargetsStillPending = 0x400000031;
// Passed together with a validity of true, where there is no reason to give.
constexpr std::int64_t kNoInvalidReason = -1;

// Gives the text form that audit entries, change records and the lookups by task expect, while the
// record itself keeps the binary uuid.
std::string Text(const boost::uuids::uuid& uuid)
{
    return boost::uuids::to_string(uuid);
}

// A missing task is raised as a version conflict, so a caller holding an outdated identification
// meets the same kind of exception whether the task was changed or is gone. It never returns, so
// callers can go on using the loaded record after the check.
[[noreturn]] void ThrowMissingTask(const char* operation, const std::string& task)
{
    throw Brix::Common::Database::CVersionConflictException(
        fmt::format("CAutomationManagementMapper: {}: Client task with the specified uuid {} does not exist.",
                    operation, task));
}

}  // namespace

// Applies one set of rights to the targets of a trigger group. The group is loaded first because
// its targets are found by the numeric id, not by the uuid passed in. A group without targets
// passes with no target check.
void CAutomationManagementMapper::CheckTriggerGroupTargetsAccess(CTransactionWork& work,
                                                                 const std::string& user,
                                                                 const std::string& triggerGroup, bool read,
                                                                 bool use, bool write)
{
    const CClientTriggerGroupRecord group = LoadClientTriggerGroupForUser(work, user, triggerGroup, true);
    TargetEntries targets;
    ClientTriggerGroupGetAllTargets(work, group.id, targets);
    // Only targets that belong to the hierarchy are checked here, the others are passed over. The
    // result of the check is not read, so a refusal can stop the work only by an exception.
    for (const auto& [id, target] : targets)
        if (IsHierarchyTarget(target))
            Hierarchy().AuthorizeUser(user, target, read, use, write);
}

// Creates a task, or with kSkipIdentical returns the identical ones. The outcome is told by
// `created`: true with exactly one identification for the new task, false with one or more for
// tasks found. `homeGroup` is filled in both cases.
void CAutomationManagementMapper::CreateClientTask(
    IAuditLog& audit, const std::string& user, const StaticObjectData& data,
    const ClientTaskConfiguration& configuration, std::int32_t collisionsHandling, std::int32_t origin,
    const UuidTexts& references, const Packages& packages, const std::optional<std::string>& accessGroup,
    bool& created, std::string& homeGroup, Identifications& identifications)
{
    const std::int32_t taskType = configuration.tasktype();
    // The task has no uuid of its own yet, so the write right is checked on the common access
    // object, narrowed by the object type and the task type.
    Hierarchy().AuthorizeUser(user, kClientTaskDomain, CClientTaskRecord::kObjectType, taskType, false, false,
                              true);
    // Determined before the work starts because the search for identical tasks falls back to it
    // when the caller names no access group.
    homeGroup = Hierarchy().GetHomeGroup(user, kClientTaskDomain, CClientTaskRecord::kObjectType, taskType);
    Run(kWorkName, &audit,
        [&](CTransactionWork& work)
        {
            // The hash is taken from the same bytes that go into the row. Modification computes it
            // in the same way, so the lookup by hash also fits tasks that were changed later.
            const std::string serialised = configuration.SerializeAsString();
            const std::string hash = ComputeConfigurationHash(serialised);
            // Both outputs are reset inside the work, so entries the caller left in the list
            // cannot be mistaken for identical tasks below.
            identifications.clear();
            created = false;
            if (collisionsHandling == kSkipIdentical)
            {
                ClientTaskGetSoiByNameDescConfig(work, data.name(), data.description(), origin, hash,
                                                 accessGroup.value_or(homeGroup), identifications);
                // Finding a match ends the work normally, with nothing stored, audited or linked.
                // For example, mode 2 and one stored twin give one identification and `created`
                // false; mode 2 without a twin goes on to the creation.
                if (!identifications.empty())
                    return;
            }
            CClientTaskRecord record(taskType, data.name(), data.description(), origin, serialised, hash);
            // A new row has no earlier version to compare with, so -1 is passed as the guard. The
            // row is stored first because the references and the validity below belong to this
            // record's id and uuid.
            record.Store(work, user, -1);
            const std::string uuid = Text(record.uuid);
            audit.AddLog(Audit::kDomain, uuid, Audit::kCreated,
                         Audit::Detail(Audit::kDetailCreated, record.name, taskType));
            // The default configuration stands for the state before creation, so the history
            // begins with the whole configuration as its first change.
            RecordClientTaskChange(audit, work, uuid, configuration, ClientTaskConfiguration());
            record.WriteUuidTo(identifications.emplace_back());
            created = true;
            SetClientTaskStaticObjectReferences(work, user, record.id, record.GetObjectUuid(), references,
                                                false, false, false);
            ReplaceClientTaskRepositoryReferences(work, user, record.id, record.GetObjectUuid(), packages);
            ClientTaskSetValidity(work, record.GetObjectUuid(), true, kNoInvalidReason);
        });
}

// Returns the identification, name, description and parsed configuration of one task, or a null
// pointer when no row can be loaded. The read right is checked before the work starts, so a
// refused user causes no load.
std::shared_ptr<CAutomationManagementMapper::ClientTaskDTO> CAutomationManagementMapper::GetClientTask(
    const std::string& user, const Uuid& task)
{
    Hierarchy().AuthorizeUser(user, task.uuid(), true, false, false);
    // The return type is spelled out because the body returns both nullptr and a shared pointer,
    // from which a lambda cannot deduce one type.
    return Run(kWorkName, nullptr,
               [&](CTransactionWork& work) -> std::shared_ptr<ClientTaskDTO>
               {
                   CClientTaskRecord record;
                   if (!record.Load(work, task.uuid()))
                       return nullptr;
                   auto result = std::make_shared<ClientTaskDTO>();
                   record.WriteUuidTo(result->GetIdentification());
                   result->GetData().set_name(record.name);
                   result->GetData().set_description(record.description);
                   result->GetConfiguration().ParseFromString(record.configuration);
                   return result;
               });
}

// Collects the uuid and version guard of expired tasks, ready to be handed to a removal that
// checks the guard. No rows give an empty list.
CAutomationManagementMapper::Identifications CAutomationManagementMapper::GetExpiredBackgroundClientTasks(
    std::int32_t rowLimit, std::int32_t origin)
{
    return Run("CAutomationManagementMapper::GetExpiredBackgroundClientTasks", nullptr,
               [&](CTransactionWork& work)
               {
                   Identifications expired;
                   const std::string sql = ReferenceCalls::kGetExpiredClientTasks.Sql(work.GetDatabaseType());
                   COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true,
                                                kAutomationLoadPieceSize);
                   // The values are bound by position, so the limit has to come before the origin.
                   stream << rowLimit << origin;
                   while (!stream.eof())
                   {
                       auto& identification = expired.emplace_back();
                       // Columns are read in the order of the statement: first the binary uuid,
                       // turned into text here, then the guard.
                       identification.mutable_uuid()->set_uuid(BinaryToUuid(ReadText(stream)));
                       identification.set_versionguard(ReadInt32(stream));
                   }
                   return expired;
               });
}

// Rewrites a task in one unit of work: load, check rights, audit the differences, then store and
// relink. The differences need the old values, so the record must stay untouched until the
// comparisons are done.
void CAutomationManagementMapper::ModifyClientTask(IAuditLog& audit, const std::string& user,
                                                   const StaticObjectIdentification& task,
                                                   const StaticObjectData& data,
                                                   const ClientTaskConfiguration& configuration,
                                                   const std::optional<std::int32_t>& origin,
                                                   const UuidTexts& references, const Packages& packages,
                                                   StaticObjectIdentification& result)
{
    const std::string& uuid = task.uuid().uuid();
    Run(kWorkName, &audit,
        [&](CTransactionWork& work)
        {
            // The task is looked up before the right on it: the access list
            // knows no missing task, and a missing one is a conflict.
            CClientTaskRecord record;
            if (!record.Load(work, uuid))
                ThrowMissingTask("ModifyClientTask", uuid);
            Hierarchy().AuthorizeUser(user, uuid, false, false, true);
            // Changing a task also affects the targets its triggers run it on, so the user needs
            // the use right on them besides the write right on the task. One refusal ends the work
            // before the first audit entry or write.
            std::vector<std::string> triggerGroups;
            ClientTriggerGroupGetUuidsByTask(work, Text(record.uuid), triggerGroups);
            for (const std::string& group : triggerGroups)
                CheckTriggerGroupTargetsAccess(work, user, group, false, true, false);

            // The rename entry carries the old name with the new one as an addition; the later
            // entries already use the new name. Renaming "Scan" to "Nightly" with a new
            // description gives one entry under "Scan" and one under "Nightly".
            if (data.name() != record.name)
                audit.AddLog(
                    Audit::kDomain, uuid, Audit::kChanged,
                    Audit::Detail(Audit::kDetailRenamed, record.name, record.taskType, &data.name()));
            if (data.description() != record.description)
                audit.AddLog(Audit::kDomain, uuid, Audit::kChanged,
                             Audit::Detail(Audit::kDetailDescription, data.name(), record.taskType,
                                           &data.description()));
            ClientTaskConfiguration previous;
            previous.ParseFromString(record.configuration);
            // The parsed messages are compared, not their bytes, because equal messages may
            // serialise differently. Equivalent also treats an unset field and one set to its
            // default value as the same, so such a difference counts as no change.
            const bool configurationChanged =
                !google::protobuf::util::MessageDifferencer::Equivalent(previous, configuration);
            if (configurationChanged)
                audit.AddLog(Audit::kDomain, uuid, Audit::kChanged,
                             Audit::Detail(Audit::kDetailConfiguration, data.name(), record.taskType));
            // The type is the subtype under which the task's rights were checked at creation, so
            // it stays fixed for the life of the task.
            if (configuration.tasktype() != record.taskType)
                throw std::runtime_error(
                    fmt::format("CAutomationManagementMapper: ModifyClientTask: Task type can not be "
                                "changed. Task uuid:{}.",
                                uuid));

            record.name = data.name();
            record.description = data.description();
            // Configuration and hash must change together, otherwise the search for identical
            // tasks would compare against an outdated hash.
            record.configuration = configuration.SerializeAsString();
            record.configurationHash = ComputeConfigurationHash(record.configuration);
            // Without a value the stored origin is kept.
            if (origin)
                record.origin = *origin;
            // Here the caller's guard comes into play, which ties the change to the version of the
            // task the caller has seen.
            record.Store(work, user, task.versionguard());
            // A new name or description alone leaves audit entries but no configuration change in
            // the history.
            if (configurationChanged)
                RecordClientTaskChange(audit, work, Text(record.uuid), configuration, previous);
            record.WriteUuidTo(result);
            // References and packages are set anew even when the configuration is unchanged, since
            // the caller's lists can differ on their own.
            SetClientTaskStaticObjectReferences(work, user, record.id, record.GetObjectUuid(), references,
                                                false, false, false);
            ReplaceClientTaskRepositoryReferences(work, user, record.id, record.GetObjectUuid(), packages);
            ClientTaskSetValidity(work, record.GetObjectUuid(), true, kNoInvalidReason);
        });
}

// Removes a task inside the caller's unit of work: rights first, then the task row, its triggers,
// its trigger groups and finally its references. An exception at a later step leaves the function
// with earlier steps already carried out in `work`, so the caller must not go on and keep that
// work.
void CAutomationManagementMapper::RemoveClientTask(CTransactionWork& work, IAuditLog& audit,
                                                   const std::string& user,
                                                   const StaticObjectIdentification& task)
{
    const std::string& uuid = task.uuid().uuid();
    const bool applyAtOnce = IsBackgroundProcessorDisabled();
    CClientTaskRecord record;
    if (!record.Load(work, uuid))
        ThrowMissingTask("RemoveClientTask", uuid);
    Hierarchy().AuthorizeUser(user, uuid, false, false, true);
    std::vector<std::string> triggerGroups;
    ClientTriggerGroupGetUuidsByTask(work, Text(record.uuid), triggerGroups);
    for (const std::string& group : triggerGroups)
        CheckTriggerGroupTargetsAccess(work, user, group, false, true, false);

    ClientTaskConfiguration previous;
    previous.ParseFromString(record.configuration);
    // The row stays behind with the removed mark, so its configuration is cut down to the task
    // type. The full one is kept in `previous` for the history record below.
    ClientTaskConfiguration reduced;
    reduced.set_tasktype(static_cast<ClientTaskConfiguration::Type>(record.taskType));
    record.configuration = reduced.SerializeAsString();
    record.removed = true;
    // This adds to the latest audit entry instead of opening one, so the entry for this task must
    // be the last one added when the function is called.
    audit.AddDetailToLastLog(Audit::Detail(Audit::kDetailRemoved, record.name, record.taskType));
    record.Store(work, user, task.versionguard());
    RecordClientTaskChange(audit, work, Text(record.uuid), reduced, previous);

    std::vector<std::string> triggers;
    ClientTriggerGetUuidsByTask(work, uuid, triggers);
    // The caller's guard was checked on the task: its trigger rows, always
    // made after it, go with it without a guard of their own.
    for (const std::string& trigger : triggers)
        RemoveClientTrigger(work, user, trigger, -1, true, false);

    // The list still holds the groups found for the access check and is emptied before it is
    // filled again, so that no group is handled twice.
    triggerGroups.clear();
    ClientTriggerGroupGetUuidsByTask(work, uuid, triggerGroups);
    for (const std::string& groupUuid : triggerGroups)
    {
        ClientTriggerGroupTargetsCountSet(work, UuidToBinary(groupUuid), 0, 0, 0);
        CClientTriggerGroupRecord group;
        // A group that cannot be loaded has nothing left to remove and does not stop the removal
        // of the task.
        if (!group.Load(work, groupUuid))
            continue;
        // Pending target changes block the removal only while the background processor is in use.
        // With the processor disabled `applyAtOnce` is true and the group is removed whatever
        // waits in it.
        if (!applyAtOnce && !group.unprocessedTargets.empty())
            throw Brix::Common::Module::CLocalizedException(
                "CAutomationManagementMapper: RemoveClientTask: Previously set targets are still being "
                "processed "
                "for triggerGroup [UUID=" +
                    groupUuid + "].",
                kTargetsStillPending);
        // The guard is the one just loaded with the group, since the caller knows only the guard
        // of the task.
        group.Remove(work, user, group.GetVersionGuard());
    }
    // Empty lists take away the links that creation and modification had set for the task.
    SetClientTaskStaticObjectReferences(work, user, record.id, record.GetObjectUuid(), {}, false, false,
                                        false);
    ReplaceClientTaskRepositoryReferences(work, user, record.id, record.GetObjectUuid(), {});
}

void CAutomationManagementMapper::RemoveClientTask(IAuditLog& audit, const std::string& user,
                                                   const StaticObjectIdentification& task)
{
    Run("RemoveClientTask", &audit,
        [&](CTransactionWork& work) { RemoveClientTask(work, audit, user, task); });
}

// Removes the tasks in one unit of work. An exception for one task ends the loop, so the tasks
// after it are not attempted. An empty list does nothing.
void CAutomationManagementMapper::RemoveMultipleClientTasks(IAuditLog& audit, const std::string& user,
                                                            const Identifications& tasks)
{
    Run("RemoveMultipleClientTasks", &audit,
        [&](CTransactionWork& work)
        {
            for (const StaticObjectIdentification& task : tasks)
            {
                // The entry is opened with an empty detail because the removal fills it in through
                // the last entry; the order of these two calls must stay.
                audit.AddLog(Audit::kDomain, task.uuid().uuid(), Audit::kRemoved, std::string());
                RemoveClientTask(work, audit, user, task);
            }
        });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
