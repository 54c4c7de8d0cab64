#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/automation/ActionsMapperServerTasks.h"

namespace Brix::Database::Common
{

class CActionsMapperServerTaskPermanentDecorator;

/// Names the trigger just added, so that its tasks can be chained to it.
class CPermanentServerTriggerHandle
{
public:
    CPermanentServerTriggerHandle(CActionsMapperServerTaskPermanentDecorator& decorator, std::string trigger)
        : m_decorator(&decorator), m_trigger(std::move(trigger))
    {
    }
    /// Adds a task fired by this trigger; throws "This task uuid is not unique".
    CPermanentServerTriggerHandle& AddPermanentServerTask(
        const std::string& uuid, const std::string& name,
        Brix::Common::DataDefinition::Task::ServerTaskConfiguration::Type type);

private:
    CActionsMapperServerTaskPermanentDecorator* m_decorator;
    std::string m_trigger;
};

/// The server-task mapper that the builder files: answers the built-in
/// permanent triggers and tasks from memory and passes everything else to
/// the database mapper it wraps. Filled on the builder's thread before it is
/// filed, only read afterwards, so it takes no lock.
class CActionsMapperServerTaskPermanentDecorator : public Brix::Common::Database::IActionsMapperServerTasks
{
public:
    static constexpr const char* kSystemUser = "00000000-0000-0000-7002-000000000001";

    explicit CActionsMapperServerTaskPermanentDecorator(
        std::shared_ptr<Brix::Common::Database::IActionsMapperServerTasks> wrapped);

    /// Adds a trigger; throws "This trigger uuid is not unique".
    CPermanentServerTriggerHandle AddPermanentServerTrigger(
        const std::string& uuid, const std::string& name,
        Brix::Common::DataDefinition::Trigger::ServerTriggerConfiguration::Type type);
    /// The server's permanent set: the update and the log cleanup triggers with their tasks.
    void AddServerPermanentSet();

    std::int32_t GetMapperType() override;
    TriggerPtr GetSimpleServerTrigger(const std::string& user, bool withConfiguration,
                                      const Uuid& trigger) override;
    TaskPtr GetSimpleServerTask(const std::string& user, bool withConfiguration, const Uuid& task) override;
    void GetSimpleServerTriggers(const std::string& user, bool withConfiguration, bool onlyEnabled,
                                 bool onlyValid, bool onlyUserEnabled,
                                 std::vector<TriggerPtr>& triggers) override;
    void GetSimpleServerTasksForTrigger(const std::string& user, bool withConfiguration,
                                        const std::string& trigger, std::vector<TaskPtr>& tasks) override;
    void SetServerTriggerState(const std::string& user, const Uuid& trigger, bool enabled,
                               const google::protobuf::Message& state) override;
    bool GetServerTriggerState(const std::string& user, const Uuid& trigger, bool& enabled,
                               google::protobuf::Message& state) override;
    void ClearServerTriggerState(const std::string& user, const Uuid& trigger) override;
    std::string GetComputerName(const Uuid& computer) override;
    void GetGroupPathByComputerUuid(const std::string& computer, const std::string& unused,
                                    std::vector<std::string>& groupIds,
                                    std::vector<std::string>& groupNames) override;
    void GetGroupPath(const std::string& group, std::vector<std::string>& ancestors) override;
    bool IsComputerMuted(const std::string& computer) override;

private:
    friend class CPermanentServerTriggerHandle;
    void AddTask(const std::string& trigger, const std::string& uuid, const std::string& name,
                 Brix::Common::DataDefinition::Task::ServerTaskConfiguration::Type type);

    std::shared_ptr<Brix::Common::Database::IActionsMapperServerTasks> wrappedMapper;
    std::map<std::string, TriggerPtr> permanentTriggers;
    std::map<std::string, TaskPtr> permanentTasks;
    std::map<std::string, std::vector<std::string>> tasksOfTrigger;
};

}  // namespace Brix::Database::Common
