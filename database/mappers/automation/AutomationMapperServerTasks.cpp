/*
 * Loads server tasks and server triggers for the automation engine, keeps the run-time state of
 * triggers and answers computer and group questions. Calls for a single object or a trigger state
 * check the user's right first and only then open a transaction through Run. The list calls fetch
 * uuids, load each object in the same transaction and append through AppendInRun, which cuts the
 * list back to its old length before every attempt. State is written, read and removed by stored
 * procedures. Names, group paths and muting come from the hierarchy lookups without a database
 * operation here.
 */
#include "database/mappers/automation/AutomationMapperServerTasks.h"

#include <google/protobuf/message.h>
#include <algorithm>
#include <boost/uuid/uuid_io.hpp>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/ProcedureCall.h"
#include "database/mappers/RecordRows.h"
#include "database/mappers/automation/ServerProcedures.h"
#include "database/mappers/automation/ServerTaskRecord.h"
#include "database/mappers/automation/SystemUser.h"
#include "database/mappers/security/SecurityUserRecord.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using TaskConfiguration = Brix::Common::DataDefinition::Task::ServerTaskConfiguration;
using TriggerConfiguration = Brix::Common::DataDefinition::Trigger::ServerTriggerConfiguration;

/// State messages are read in pieces of this size and are written whole.
constexpr int kStateLongSize = 32768;

// The placeholders are filled by position: the trigger's uuid as 16 raw bytes, the enabled flag as
// an int, then the serialized state. SetServerTriggerState must stream its values in this order
// and with these types.
constexpr ProcedureCall kServerTriggerSetState{"usp_automation_server_trigger_set_state",
                                               ":p1<raw[16]>,:p2<int>,:p3<raw_long>"};
constexpr ProcedureCall kServerTriggerGetState{"usp_automation_server_trigger_get_state", ":p1<raw[16]>"};
constexpr ProcedureCall kServerTriggerRemoveState{"usp_automation_server_trigger_remove_state",
                                                  ":p1<raw[16]>"};

// Builds the call text for the engine of the work and opens a stream on its connection. The stream
// is created directly in the caller's variable, so the caller decides when to close it.
COtlNocommitLobStream OpenStateCall(CTransactionWork& work, const ProcedureCall& call, bool lobMode,
                                    int longSize)
{
    const std::string sql = call.Sql(work.GetDatabaseType());
    return COtlNocommitLobStream(1, sql.c_str(), work.GetConnection(), lobMode, longSize);
}

}  // namespace

// Shares ownership of the pool and of the hierarchy, which serves the access checks. The changes
// mapper and the hierarchy lookups are plain pointers that are not released here and must outlive
// this mapper.
CAutomationMapperServerTasks::CAutomationMapperServerTasks(
    DatabaseType databaseType, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
    std::shared_ptr<CHierarchyMap> hierarchy, CStaticObjectChangesMapper* changesMapper,
    CHierarchyMap* hierarchyLookups)
    : m_connection{databaseType, std::move(pool), changesMapper},
      m_hierarchy(std::move(hierarchy)),
      m_hierarchyLookups(hierarchyLookups)
{
}

// The hierarchy is released before the pool: members go in reverse order.
CAutomationMapperServerTasks::~CAutomationMapperServerTasks() = default;

// The server's own user is recognized by an exact text comparison, so the same uuid written
// differently would go through the normal check. A refusal leaves by exception, which is why
// callers need no result and can place the call ahead of Run.
void CAutomationMapperServerTasks::Authorize(const std::string& user, const std::string& object, bool read,
                                             bool use) const
{
    if (user != kSystemUser)
        m_hierarchy->AuthorizeUser(user, object, read, use, false);
}

CAutomationMapperServerTasks::TriggerPtr CAutomationMapperServerTasks::LoadServerTrigger(
    CTransactionWork& work, const std::string& trigger, bool withConfiguration)
{
    CServerTriggerRecord record;
    if (!record.Load(work, trigger))
        return nullptr;
    auto result = std::make_shared<CAutomationTriggerData>();
    // Without the configuration only the trigger type is filled in, from its own field of the
    // record, so a caller can still tell the kind of trigger.
    if (withConfiguration)
        result->configuration.ParseFromString(record.configuration);
    else
        result->configuration.set_triggertype(static_cast<TriggerConfiguration::Type>(record.triggerType));
    result->uuid.set_uuid(trigger);
    result->objectData.set_name(record.name);
    result->objectData.set_description(record.description);
    // The owner reported for a trigger is the user of its task, as the record delivers it.
    result->owner.set_uuid(boost::uuids::to_string(record.taskUserUuid));
    return result;
}

CAutomationMapperServerTasks::TaskPtr CAutomationMapperServerTasks::LoadServerTask(CTransactionWork& work,
                                                                                   const std::string& task,
                                                                                   bool withConfiguration)
{
    CServerTaskRecord record;
    if (!record.Load(work, task))
        return nullptr;
    auto result = std::make_shared<CAutomationTaskData>();
    // The task type is filled in on the light path too, from its own field of the record.
    // GetSimpleServerTasksForTrigger needs it there to recognize notifications.
    if (withConfiguration)
        result->configuration.ParseFromString(record.configuration);
    else
        result->configuration.set_tasktype(static_cast<TaskConfiguration::Type>(record.taskType));
    result->uuid.set_uuid(task);
    result->objectData.set_name(record.name);
    result->objectData.set_description(record.description);
    result->owner.set_uuid(boost::uuids::to_string(record.userUuid));
    CSecurityUserRecord owner;
    // A missing owner does not fail the load: the name keeps its default and the type becomes 1,
    // the same value as for a native user. Other users get 2.
    if (owner.Load(work, record.userUuid))
    {
        result->ownerUserName = owner.fullName;
        result->ownerUserType = owner.native ? 1 : 2;
    }
    else
    {
        result->ownerUserType = 1;
    }
    return result;
}

CAutomationMapperServerTasks::TriggerPtr CAutomationMapperServerTasks::GetSimpleServerTrigger(
    const std::string& user, bool withConfiguration, const Uuid& trigger)
{
    // Checked before Run, so a refused user causes no trigger to be loaded.
    Authorize(user, trigger.uuid(), true, false);
    return Run([&](CTransactionWork& work)
               { return LoadServerTrigger(work, trigger.uuid(), withConfiguration); });
}

CAutomationMapperServerTasks::TaskPtr CAutomationMapperServerTasks::GetSimpleServerTask(
    const std::string& user, bool withConfiguration, const Uuid& task)
{
    Authorize(user, task.uuid(), true, false);
    return Run([&](CTransactionWork& work) { return LoadServerTask(work, task.uuid(), withConfiguration); });
}

void CAutomationMapperServerTasks::GetSimpleServerTriggers(const std::string&, bool withConfiguration,
                                                           bool onlyEnabled, bool onlyValid,
                                                           bool onlyUserEnabled,
                                                           std::vector<TriggerPtr>& triggers)
{
    // If the list holds 3 entries on entry and an attempt fails after adding 2, the next attempt
    // starts from 3 again and no trigger appears twice. A uuid whose trigger can no longer be
    // loaded is skipped.
    AppendInRun(triggers,
                [&](CTransactionWork& work)
                {
                    std::vector<std::string> uuids;
                    ServerTriggerGetAllUuids(work, onlyEnabled, onlyValid, onlyUserEnabled, uuids);
                    for (const std::string& uuid : uuids)
                        if (TriggerPtr trigger = LoadServerTrigger(work, uuid, withConfiguration))
                            triggers.push_back(std::move(trigger));
                });
}

void CAutomationMapperServerTasks::GetSimpleServerTasksForTrigger(const std::string& user,
                                                                  bool withConfiguration,
                                                                  const std::string& trigger,
                                                                  std::vector<TaskPtr>& tasks)
{
    AppendInRun(tasks,
                [&](CTransactionWork& work)
                {
                    std::vector<std::string> uuids;
                    ServerTaskGetUuidsForTrigger(work, trigger, uuids);
                    // Local to the attempt, so a repeated attempt checks the right to
                    // notifications anew.
                    bool notificationsChecked = false;
                    for (const std::string& uuid : uuids)
                    {
                        TaskPtr task = LoadServerTask(work, uuid, withConfiguration);
                        // Skipped before the access check, so a task that cannot be loaded never
                        // leads to a refusal.
                        if (!task)
                            continue;
                        if (user != kSystemUser)
                        {
                            // Notifications are guarded together by one access object, other tasks
                            // each by their own uuid. A trigger with two notifications and one
                            // other task therefore costs two checks: the domain once and the other
                            // task once.
                            if (task->configuration.tasktype() == kSendNotificationTaskType)
                            {
                                if (!notificationsChecked)
                                    m_hierarchy->AuthorizeUser(user, kNotificationDomain, true, false, false);
                                notificationsChecked = true;
                            }
                            else
                            {
                                m_hierarchy->AuthorizeUser(user, uuid, true, false, false);
                            }
                        }
                        tasks.push_back(std::move(task));
                    }
                });
}

void CAutomationMapperServerTasks::SetServerTriggerState(const std::string& user, const Uuid& trigger,
                                                         bool enabled, const google::protobuf::Message& state)
{
    Authorize(user, trigger.uuid(), false, true);
    Run(
        [&](CTransactionWork& work)
        {
            const std::string bytes = state.SerializeAsString();
            // The message is bound whole, so the buffer must hold all of it: 5 bytes give a size
            // of 16, the lower bound, and 40000 bytes give 40000. That is also why this call does
            // without the LOB mode used for reading.
            COtlNocommitLobStream stream = OpenStateCall(work, kServerTriggerSetState, false,
                                                         std::max<int>(16, static_cast<int>(bytes.size())));
            stream << UuidToBinary(trigger.uuid()) << (enabled ? 1 : 0) << bytes;
            stream.close();
        });
}

bool CAutomationMapperServerTasks::GetServerTriggerState(const std::string& user, const Uuid& trigger,
                                                         bool& enabled, google::protobuf::Message& state)
{
    Authorize(user, trigger.uuid(), true, false);
    return Run(
        [&](CTransactionWork& work)
        {
            COtlNocommitLobStream stream = OpenStateCall(work, kServerTriggerGetState, true, kStateLongSize);
            stream << UuidToBinary(trigger.uuid());
            bool found = false;
            // No row means no state, and then both outputs stay untouched. Should several rows
            // arrive, the last one wins.
            while (!stream.eof())
            {
                // The two columns must be read in this order, the flag before the message. Both go
                // into locals first, so a read that fails does not change the outputs with half a
                // row.
                const std::int32_t storedEnabled = ReadInt32(stream);
                const std::string bytes = ReadText(stream);
                enabled = storedEnabled > 0;
                state.ParseFromString(bytes);
                found = true;
            }
            return found;
        });
}

void CAutomationMapperServerTasks::ClearServerTriggerState(const std::string& user, const Uuid& trigger)
{
    Authorize(user, trigger.uuid(), false, true);
    Run(
        [&](CTransactionWork& work)
        {
            // Only the 16-byte uuid is bound here, so the long size does not limit anything that
            // is sent.
            COtlNocommitLobStream stream =
                OpenStateCall(work, kServerTriggerRemoveState, false, kStateLongSize);
            stream << UuidToBinary(trigger.uuid());
            stream.close();
        });
}

std::string CAutomationMapperServerTasks::GetComputerName(const Uuid& computer)
{
    return m_hierarchyLookups->GetComputerName(computer.uuid());
}

void CAutomationMapperServerTasks::GetGroupPathByComputerUuid(const std::string& computer,
                                                              const std::string& unused,
                                                              std::vector<std::string>& groupIds,
                                                              std::vector<std::string>& groupNames)
{
    m_hierarchyLookups->GetGroupPathByComputerUuid(computer, unused, groupIds, groupNames);
}

void CAutomationMapperServerTasks::GetGroupPath(const std::string& group, std::vector<std::string>& ancestors)
{
    std::string current = group;
    // Walks up the parent links. For a group C under B under A, where A's parent is no known
    // group, the list gains C, B, A. The first entry is the caller's own text, the later ones are
    // formatted from the stored uuid. The walk ends only at a uuid that is not found, so the
    // parent links must not form a circle.
    while (auto found = m_hierarchyLookups->GetGroupByUuidText(current))
    {
        ancestors.push_back(current);
        current = boost::uuids::to_string(found->parent_uuid);
    }
}

bool CAutomationMapperServerTasks::IsComputerMuted(const std::string& computer)
{
    const auto found = m_hierarchyLookups->GetComputer(computer);
    // The lookup result is tested before it is read, so an unknown computer counts as not muted.
    // Any non-zero value means muted.
    return found && found->muted != 0;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
