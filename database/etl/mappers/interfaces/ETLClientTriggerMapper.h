#pragma once

#include <cstdint>
#include <vector>

#include "database/mappers/types/Mapper.h"

namespace Brix::Common::Database
{

/// A row of tbl_client_task_aggr as the client-trigger mapper reads it.
struct ClientTaskAggregateRow
{
    std::int32_t sourceuuid_id = 0;
    std::int32_t task_id = 0;
    bool is_planned = false;
    bool operator==(const ClientTaskAggregateRow&) const = default;
};

/// A row of tbl_client_task_plans.
struct ClientTaskPlanRow
{
    std::int32_t sourceuuid_id = 0;
    std::int32_t task_id = 0;
    std::int32_t trigger_id = 0;
    std::int32_t is_trigger_alive = 0;
    bool operator==(const ClientTaskPlanRow&) const = default;
};

/// Emptying and reading the client-task plan tables, for tests.
class IETLClientTriggerTestMapper
{
public:
    virtual ~IETLClientTriggerTestMapper() = default;

    /// Deletes every trigger-finished notification, task aggregate and task plan row.
    virtual void DeleteAll() = 0;
    /// Replaces the lists' contents with the rows of tbl_client_task_aggr
    /// and tbl_client_task_plans, in the order the database returns them.
    virtual void SelectAll(std::vector<ClientTaskAggregateRow>& aggregates,
                           std::vector<ClientTaskPlanRow>& plans) = 0;
};

/// Keeps tbl_client_task_plans and the is_planned flag of
/// tbl_client_task_aggr in step with the computers a client trigger targets.
/// Computer identifiers are computer_id values. Each operation runs and
/// commits its own transaction on the caller's thread; failures are
/// exceptions.
class IETLClientTriggerMapper : public IMapper
{
public:
    /// A trigger was created: its group's computers entered the target.
    virtual void ClientTriggerTargetsAfterCreate(std::int32_t triggerGroupId, std::int32_t taskId,
                                                 const std::vector<std::int32_t>& computerIds) = 0;
    /// Computers entered (added) and left (removed) the trigger's target group.
    virtual void ClientTriggerTargetsSynchronize(std::int32_t triggerGroupId, std::int32_t taskId,
                                                 const std::vector<std::int32_t>& addedComputerIds,
                                                 const std::vector<std::int32_t>& removedComputerIds) = 0;
    /// A trigger was changed: the computers are planned for the task again.
    virtual void ClientTriggerTargetsAfterUpdate(std::int32_t triggerGroupId, std::int32_t taskId,
                                                 const std::vector<std::int32_t>& computerIds) = 0;
    /// As IETLClientTriggerTestMapper::DeleteAll.
    virtual void DeleteAll() = 0;
    /// As IETLClientTriggerTestMapper::SelectAll.
    virtual void SelectAll(std::vector<ClientTaskAggregateRow>& aggregates,
                           std::vector<ClientTaskPlanRow>& plans) = 0;
};

}  // namespace Brix::Common::Database
