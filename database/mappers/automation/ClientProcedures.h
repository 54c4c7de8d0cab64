#pragma once

// The routine calls of the client side of the automation store that read or
// change more than one record: lists of triggers, trigger groups and targets,
// the validity of a task and the target counters of a trigger group. Each
// runs in the caller's work; lists are only appended to.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "DataDefinition/StaticObject/staticobjectidentification_proto.pb.h"
#include "database/mappers/automation/ClientTriggerGroupRecord.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{
class CTransactionWork;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

using StaticObjectIdentifications =
    std::vector<Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification>;
/// A target's id and uuid text.
using TargetEntries = std::vector<std::pair<std::int32_t, std::string>>;
/// Per-target trigger uuid text and target uuid text.
using TriggerEntries = std::vector<std::pair<std::string, std::string>>;

/// The live client tasks of the home group with that name, description,
/// origin and configuration hash, with the guard of their last change.
void ClientTaskGetSoiByNameDescConfig(CTransactionWork& work, const std::string& name,
                                      const std::string& description, std::int32_t origin,
                                      const std::string& configurationHash, const std::string& homeGroup,
                                      StaticObjectIdentifications& identifications);
void ClientTaskGetUuidsByReferencedSo(CTransactionWork& work, const std::string& object,
                                      std::vector<std::string>& tasks);
/// `task` holds the 16 stored bytes.
void ClientTaskSetValidity(CTransactionWork& work, const std::string& task, bool valid,
                           std::int64_t invalidReason);
void ClientTriggerGetUuidsByTask(CTransactionWork& work, const std::string& task,
                                 std::vector<std::string>& triggers);
void ClientTriggerGetUuidsByTarget(CTransactionWork& work, const std::string& target,
                                   std::vector<std::string>& triggers);
/// The live per-target rows of the group; `kinds` gets each trigger's row kind.
void ClientTriggersGetByTriggerGroup(CTransactionWork& work, std::int32_t triggerGroupId,
                                     TriggerEntries& triggers, std::map<std::string, std::int32_t>& kinds);
void ClientTriggerGroupGetUuidsByTask(CTransactionWork& work, const std::string& task,
                                      std::vector<std::string>& triggerGroups);
/// Every live group with pending target changes.
std::vector<CClientTriggerGroupRecord> ClientTriggersLoadAllUnprocessedTargets(CTransactionWork& work);
void ClientTriggerGroupGetActiveUuids(CTransactionWork& work, bool activeOnly,
                                      std::vector<std::string>& groups);
/// Active groups with static-group targets.
void ClientTriggerGroupGetActiveUuidsSg(CTransactionWork& work, bool activeOnly,
                                        std::vector<std::string>& groups);
/// Active groups with dynamic-group targets.
void ClientTriggerGroupGetActiveUuidsDg(CTransactionWork& work, bool activeOnly,
                                        std::vector<std::string>& groups);
/// The live targets of the group of one object type (10, 70 or 11).
void ClientTriggerGroupGetTargets(CTransactionWork& work, std::int32_t triggerGroupId,
                                  std::int32_t targetObjectType, TargetEntries& targets);
/// Static groups, then dynamic groups, then computers.
void ClientTriggerGroupGetAllTargets(CTransactionWork& work, std::int32_t triggerGroupId,
                                     TargetEntries& targets);
/// False, the outputs untouched, for an unknown group; `triggerGroup` holds
/// the 16 stored bytes.
bool ClientTriggerGroupTargetsCountGet(CTransactionWork& work, const std::string& triggerGroup,
                                       std::int32_t& computers, std::int32_t& staticGroups,
                                       std::int32_t& dynamicGroups);
/// The group's target-set counter after the change; 0 for an unknown group.
std::uint32_t ClientTriggerGroupTargetsCountSet(CTransactionWork& work, const std::string& triggerGroup,
                                                std::int32_t computers, std::int32_t staticGroups,
                                                std::int32_t dynamicGroups);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
