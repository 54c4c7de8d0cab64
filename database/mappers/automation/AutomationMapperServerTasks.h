#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/automation/ActionsMapperServerTasks.h"
#include "database/mappers/automation/MapperOperation.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CHierarchyMap;
class CStaticObjectChangesMapper;

/// The stored server tasks and server triggers as the automation engine runs
/// them (mapper type 6): single objects with or without their configuration,
/// the filtered list of triggers, the tasks of a trigger, a trigger's
/// run-time state, and the computer and group questions answered from the
/// in-memory hierarchy. Every database operation runs in the mapper
/// operation frame under the name "CAutomationMapperServerTasks" and
/// commits, also when it only reads. The server's own user passes every
/// access check.
class CAutomationMapperServerTasks : public Brix::Common::Database::IActionsMapperServerTasks
{
public:
    static constexpr std::int32_t kMapperType = 6;
    static constexpr const char* kWorkName = "CAutomationMapperServerTasks";
    /// The access object that guards every notification.
    static constexpr const char* kNotificationDomain = "00000000-0000-0000-7004-000000000037";
    /// The task type of a notification.
    static constexpr std::int32_t kSendNotificationTaskType = 7;

    CAutomationMapperServerTasks(DatabaseType databaseType,
                                 std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                                 std::shared_ptr<CHierarchyMap> hierarchy,
                                 CStaticObjectChangesMapper* changesMapper, CHierarchyMap* hierarchyLookups);
    ~CAutomationMapperServerTasks() override;

    std::int32_t GetMapperType() override { return kMapperType; }
    /// Empty when the trigger does not exist or is removed.
    TriggerPtr GetSimpleServerTrigger(const std::string& user, bool withConfiguration,
                                      const Uuid& trigger) override;
    /// Empty when the task does not exist or is removed.
    TaskPtr GetSimpleServerTask(const std::string& user, bool withConfiguration, const Uuid& task) override;
    /// Appends every live trigger that passes the flags set; no access check.
    void GetSimpleServerTriggers(const std::string& user, bool withConfiguration, bool onlyEnabled,
                                 bool onlyValid, bool onlyUserEnabled,
                                 std::vector<TriggerPtr>& triggers) override;
    /// Appends the live tasks related to the trigger; a task the user may not
    /// read ends the call with a security error.
    void GetSimpleServerTasksForTrigger(const std::string& user, bool withConfiguration,
                                        const std::string& trigger, std::vector<TaskPtr>& tasks) override;
    void SetServerTriggerState(const std::string& user, const Uuid& trigger, bool enabled,
                               const google::protobuf::Message& state) override;
    /// True when the trigger has a state; without one both outputs stay as
    /// they were.
    bool GetServerTriggerState(const std::string& user, const Uuid& trigger, bool& enabled,
                               google::protobuf::Message& state) override;
    void ClearServerTriggerState(const std::string& user, const Uuid& trigger) override;
    /// Empty for a computer the hierarchy does not hold.
    std::string GetComputerName(const Uuid& computer) override;
    /// Throws "GetGroupPathByComputerUuid: computer uuid not found" for a
    /// computer the hierarchy does not hold.
    void GetGroupPathByComputerUuid(const std::string& computer, const std::string& unused,
                                    std::vector<std::string>& groupIds,
                                    std::vector<std::string>& groupNames) override;
    /// Appends the group and then each ancestor up to the first uuid that is
    /// no known group; nothing for a uuid that is no group.
    void GetGroupPath(const std::string& group, std::vector<std::string>& ancestors) override;
    /// False for a computer the hierarchy does not hold.
    bool IsComputerMuted(const std::string& computer) override;

protected:
    /// The live trigger of the uuid text; empty for an unknown, removed or
    /// malformed one. Runs in the caller's work.
    virtual TriggerPtr LoadServerTrigger(CTransactionWork& work, const std::string& trigger,
                                         bool withConfiguration);
    /// The live task of the uuid text with its owner's name and kind; empty
    /// for an unknown, removed or malformed one. Runs in the caller's work.
    virtual TaskPtr LoadServerTask(CTransactionWork& work, const std::string& task, bool withConfiguration);

private:
    template <typename Body>
    auto Run(Body&& body)
    {
        return RunMapperOperation(m_connection, kWorkName, nullptr, std::forward<Body>(body));
    }
    /// Runs the body until it commits; what a failed attempt appended to the
    /// list is taken off again before the next.
    template <typename List, typename Body>
    void AppendInRun(List& list, Body&& body)
    {
        const std::size_t before = list.size();
        Run(
            [&](CTransactionWork& work)
            {
                list.resize(before);
                body(work);
            });
    }
    /// Unless the user is the server's own, refuses without the right.
    void Authorize(const std::string& user, const std::string& object, bool read, bool use) const;

    MapperConnection m_connection;
    std::shared_ptr<CHierarchyMap> m_hierarchy;
    CHierarchyMap* m_hierarchyLookups;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
