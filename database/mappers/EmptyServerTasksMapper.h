#pragma once

#include <string>
#include <vector>

#include "database/automation/ActionsMapperServerTasks.h"

namespace Brix::Database::Common
{

/// The server-task mapper of a database that holds no automation store: it
/// stores no trigger or task and knows no computer or group, so its reads
/// answer empty, removing a trigger state does nothing, and writing one, which
/// has nowhere to go, throws "CEmptyServerTasksMapper: no automation store
/// holds trigger states". The
/// permanent decorator wraps it, so that callers see the permanent set.
class CEmptyServerTasksMapper : public Brix::Common::Database::IActionsMapperServerTasks
{
public:
    std::int32_t GetMapperType() override;
    TriggerPtr GetServerTrigger(const std::string& user, bool withConfiguration,
                                const Uuid& trigger) override;
    TaskPtr GetServerTask(const std::string& user, bool withConfiguration, const Uuid& task) override;
    void GetServerTriggers(const std::string& user, bool withConfiguration, bool onlyEnabled, bool onlyValid,
                           bool onlyUserEnabled, std::vector<TriggerPtr>& triggers) override;
    void GetServerTasksForTrigger(const std::string& user, bool withConfiguration, const std::string& trigger,
                                  std::vector<TaskPtr>& tasks) override;
    void SetServerTriggerState(const std::string& user, const Uuid& trigger, bool enabled,
                               const google::protobuf::Message& state) override;
    bool GetServerTriggerState(const std::string& user, const Uuid& trigger, bool& enabled,
                               google::protobuf::Message& state) override;
    void RemoveServerTriggerState(const std::string& user, const Uuid& trigger) override;
    std::string GetComputerName(const Uuid& computer) override;
    /// Throws "GetGroupPathByComputerUuid: computer uuid not found": no computer is known.
    void GetGroupPathByComputerUuid(const std::string& computer, const std::string& unused,
                                    std::vector<std::string>& groupIds,
                                    std::vector<std::string>& groupNames) override;
    /// Appends the group's own identifier; no parent is known.
    void GetGroupAncestors(const std::string& group, std::vector<std::string>& ancestors) override;
    bool IsComputerMuted(const std::string& computer) override;
};

}  // namespace Brix::Database::Common
