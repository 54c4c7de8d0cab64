/*
 * Puts a fixed set of triggers and tasks, held in memory, in front of a wrapped mapper. Adding a
 * trigger returns a handle, and tasks added through that handle are listed under the trigger's
 * uuid. A lookup by uuid tries the memory maps first and falls back to the wrapped mapper, while
 * the list of all triggers joins both sources. Trigger state, computer names, group paths and
 * muting go straight to the wrapped mapper.
 */
#include "database/mappers/ActionsMapperServerTaskPermanentDecorator.h"

#include <stdexcept>

namespace Brix::Database::Common
{

using TaskType = Brix::Common::DataDefinition::Task::ServerTaskConfiguration;
using TriggerType = Brix::Common::DataDefinition::Trigger::ServerTriggerConfiguration;

CPermanentServerTriggerHandle& CPermanentServerTriggerHandle::AddPermanentServerTask(const std::string& uuid,
                                                                                     const std::string& name,
                                                                                     TaskType::Type type)
{
    // The handle carries the trigger's uuid, so the caller names only the task. Returning the
    // handle itself lets several tasks be chained to one trigger. The decorator must outlive the
    // handle, which holds a plain pointer to it.
    m_decorator->AddTask(m_trigger, uuid, name, type);
    return *this;
}

// The wrapped mapper must not be null, since the forwarding methods call through it without a
// check. Shared ownership keeps it alive as long as the decorator.
CActionsMapperServerTaskPermanentDecorator::CActionsMapperServerTaskPermanentDecorator(
    std::shared_ptr<Brix::Common::Database::IActionsMapperServerTasks> wrapped)
    : wrappedMapper(std::move(wrapped))
{
}

CPermanentServerTriggerHandle CActionsMapperServerTaskPermanentDecorator::AddPermanentServerTrigger(
    const std::string& uuid, const std::string& name, TriggerType::Type type)
{
    // The check comes before anything is built or stored, so a rejected uuid leaves the maps as
    // they were. Only the permanent triggers are compared, not those of the wrapped mapper.
    if (permanentTriggers.count(uuid) != 0)
        throw std::runtime_error("This trigger uuid is not unique");
    auto trigger = std::make_shared<DAL::OdbcOtl::Server::CAutomationTriggerData>();
    trigger->uuid.set_uuid(uuid);
    trigger->objectData.set_name(name);
    trigger->configuration.set_triggertype(type);
    trigger->owner.set_uuid(kSystemUser);
    permanentTriggers.emplace(uuid, std::move(trigger));
    // The empty list gives a trigger without tasks an entry too, so the later lookup by operator[]
    // finds one and does not insert during a read.
    tasksOfTrigger.try_emplace(uuid);
    return CPermanentServerTriggerHandle(*this, uuid);
}

void CActionsMapperServerTaskPermanentDecorator::AddTask(const std::string& trigger, const std::string& uuid,
                                                         const std::string& name, TaskType::Type type)
{
    // Task uuids are unique across all permanent triggers, not just within one, because
    // permanentTasks is a single map. One task therefore cannot be added under two triggers.
    if (permanentTasks.count(uuid) != 0)
        throw std::runtime_error("This task uuid is not unique");
    auto task = std::make_shared<DAL::OdbcOtl::Server::CAutomationTaskData>();
    task->uuid.set_uuid(uuid);
    task->objectData.set_name(name);
    task->configuration.set_tasktype(type);
    task->owner.set_uuid(kSystemUser);
    task->ownerUserType = 1;
    task->ownerUserName = "system";
    // The task object is stored here, and the trigger's list gets only the uuid. Both entries are
    // needed, because GetSimpleServerTasksForTrigger resolves the listed uuids through this map.
    permanentTasks.emplace(uuid, std::move(task));
    // Appending keeps the tasks of a trigger in the order in which they were added.
    tasksOfTrigger[trigger].push_back(uuid);
}

void CActionsMapperServerTaskPermanentDecorator::AddServerPermanentSet()
{
    // Each trigger and its task are added in one expression, so the temporary handle lives until
    // the chained call is done. A second call of this method on the same decorator throws at this
    // first trigger, because its uuid is already taken.
    AddPermanentServerTrigger("00000000-0000-0000-7011-000000000002", "Update server trigger",
                              TriggerType::UPDATE)
        .AddPermanentServerTask("00000000-0000-0000-7016-000000000001", "Update server task",
                                TaskType::UPDATE_VARN_MODULES);
    AddPermanentServerTrigger("00000000-0000-0000-7011-000000000012", "Cleanup logs trigger",
                              TriggerType::CLEANUP_LOGS)
        .AddPermanentServerTask("00000000-0000-0000-7016-000000000011", "Cleanup logs task",
                                TaskType::CLEANUP_LOGS);
}

std::int32_t CActionsMapperServerTaskPermanentDecorator::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::ActionsMapperServerTasks);
}

CActionsMapperServerTaskPermanentDecorator::TriggerPtr
CActionsMapperServerTaskPermanentDecorator::GetSimpleServerTrigger(const std::string& user,
                                                                   bool withConfiguration,
                                                                   const Uuid& trigger)
{
    // Uuids are compared as exact text. A hit returns the stored object itself, shared with every
    // other caller and with its configuration whatever withConfiguration says, so changing it
    // would change later answers.
    const auto found = permanentTriggers.find(trigger.uuid());
    if (found != permanentTriggers.end())
        return found->second;
    return wrappedMapper->GetSimpleServerTrigger(user, withConfiguration, trigger);
}

CActionsMapperServerTaskPermanentDecorator::TaskPtr
CActionsMapperServerTaskPermanentDecorator::GetSimpleServerTask(const std::string& user,
                                                                bool withConfiguration, const Uuid& task)
{
    // As with triggers, a permanent task is returned for any user, and the wrapped mapper is asked
    // only on a miss.
    const auto found = permanentTasks.find(task.uuid());
    if (found != permanentTasks.end())
        return found->second;
    return wrappedMapper->GetSimpleServerTask(user, withConfiguration, task);
}

void CActionsMapperServerTaskPermanentDecorator::GetSimpleServerTriggers(const std::string& user,
                                                                         bool withConfiguration,
                                                                         bool onlyEnabled, bool onlyValid,
                                                                         bool onlyUserEnabled,
                                                                         std::vector<TriggerPtr>& triggers)
{
    // The wrapped mapper runs first and alone applies the user and the filter flags. If it throws,
    // no permanent trigger has been appended.
    wrappedMapper->GetSimpleServerTriggers(user, withConfiguration, onlyEnabled, onlyValid, onlyUserEnabled,
                                           triggers);
    // The permanent triggers follow in the order of their uuid text, whatever the flags are. In
    // the server's set, the one ending in 0002 comes before the one ending in 0012.
    for (const auto& [uuid, trigger] : permanentTriggers)
        triggers.push_back(trigger);
}

void CActionsMapperServerTaskPermanentDecorator::GetSimpleServerTasksForTrigger(const std::string& user,
                                                                                bool withConfiguration,
                                                                                const std::string& trigger,
                                                                                std::vector<TaskPtr>& tasks)
{
    // The two sources are not mixed here: the tasks of a permanent trigger come from memory alone,
    // those of any other trigger from the wrapped mapper alone.
    if (permanentTriggers.count(trigger) == 0)
        return wrappedMapper->GetSimpleServerTasksForTrigger(user, withConfiguration, trigger, tasks);
    // at() finds each uuid, since AddTask stores the task before it lists the uuid. The tasks are
    // appended, so entries already in the vector stay.
    for (const auto& uuid : tasksOfTrigger[trigger])
        tasks.push_back(permanentTasks.at(uuid));
}

void CActionsMapperServerTaskPermanentDecorator::SetServerTriggerState(const std::string& user,
                                                                       const Uuid& trigger, bool enabled,
                                                                       const google::protobuf::Message& state)
{
    // The permanent maps are not consulted, so the state of a permanent trigger also goes to the
    // wrapped mapper, and the trigger object in memory stays unchanged.
    wrappedMapper->SetServerTriggerState(user, trigger, enabled, state);
}

bool CActionsMapperServerTaskPermanentDecorator::GetServerTriggerState(const std::string& user,
                                                                       const Uuid& trigger, bool& enabled,
                                                                       google::protobuf::Message& state)
{
    return wrappedMapper->GetServerTriggerState(user, trigger, enabled, state);
}

void CActionsMapperServerTaskPermanentDecorator::ClearServerTriggerState(const std::string& user,
                                                                         const Uuid& trigger)
{
    wrappedMapper->ClearServerTriggerState(user, trigger);
}

std::string CActionsMapperServerTaskPermanentDecorator::GetComputerName(const Uuid& computer)
{
    return wrappedMapper->GetComputerName(computer);
}

void CActionsMapperServerTaskPermanentDecorator::GetGroupPathByComputerUuid(
    const std::string& computer, const std::string& unused, std::vector<std::string>& groupIds,
    std::vector<std::string>& groupNames)
{
    wrappedMapper->GetGroupPathByComputerUuid(computer, unused, groupIds, groupNames);
}

void CActionsMapperServerTaskPermanentDecorator::GetGroupPath(const std::string& group,
                                                              std::vector<std::string>& ancestors)
{
    wrappedMapper->GetGroupPath(group, ancestors);
}

bool CActionsMapperServerTaskPermanentDecorator::IsComputerMuted(const std::string& computer)
{
    return wrappedMapper->IsComputerMuted(computer);
}

}  // namespace Brix::Database::Common
