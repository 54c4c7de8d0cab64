// The background application of pending client trigger targets.
#include "database/mappers/automation/ClientTriggerTargetTrackerMapper.h"

#include <boost/uuid/string_generator.hpp>
#include <set>

#include "DataDefinition/Trigger/clienttriggertargetsdiff_proto.pb.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/automation/ClientProcedures.h"
#include "database/mappers/automation/ClientTriggerDto.h"
#include "database/mappers/automation/ClientTriggerGroupRecord.h"
#include "database/mappers/automation/ClientTriggerRecord.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "messages/catalogue/TasksTriggers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::DataDefinition::Trigger::ClientTriggerTargetsDiff;
using Brix::Common::DataDefinition::Trigger::TargetInfo;

// Works off the target changes a client trigger group still has stored as a serialised difference.
// Each call of ModifyClientTriggerTargets loads the group, deletes or creates a portion of its
// per-target rows, writes the rest back and recounts, and the caller repeats it until it reports
// finished. Removals go before additions. After a portion that created rows, a second transaction
// checks their targets against the hierarchy again and takes back the rows whose target has gone.
// The two getters only read, and hand the groups out as transfer objects.
const char* const kSystemUser = "00000000-0000-0000-7002-000000000001";
// The object type of a computer as a target. The per-target row on a computer has the row kind 53
// instead, so the two codes must not be compared with each other.
constexpr std::int32_t kComputer = 11;
const std::string kOperationPrefix = "CAutomationClientTriggerTargetTrackerMapper::";

std::shared_ptr<spdlog::logger> Logger()
{
    return Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
        Brix::Common::TraceLog::LoggerScope::Database);
}

// The raw 16 bytes of the uuid, not its text form. The counts procedure is given the group in this
// form, while loading a record takes the text.
std::string Bytes(const boost::uuids::uuid& uuid)
{
    return std::string(uuid.begin(), uuid.end());
}

/// What one attempt of ModifyClientTriggerTargets hands back once it commits.
struct PortionOutcome
{
    // Stays false when the group row could not be loaded; the caller's result is then cleared.
    bool found = false;
    bool finished = false;
    Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification identification;
    // Target uuid text and object type (10, 11 or 70) of the rows really written; targets that
    // were skipped are not in it.
    std::vector<std::pair<std::string, std::int32_t>> created;
    std::set<std::string> computers;
};

/// The entries after the first `count` of `from`, appended to `to`.
void KeepRest(const google::protobuf::RepeatedPtrField<TargetInfo>& from, int count,
              google::protobuf::RepeatedPtrField<TargetInfo>& to)
{
    // With 250 entries and a count of 100, the entries 100 to 249 are copied. A count equal to the
    // size copies nothing.
    for (int i = count; i < from.size(); ++i)
        *to.Add() = from.Get(i);
}

}  // namespace

// The changes mapper and the hierarchy are plain pointers that are not freed here, so both must
// outlive this mapper.
CAutomationClientTriggerTargetTrackerMapper::CAutomationClientTriggerTargetTrackerMapper(
    DatabaseType databaseType, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
    CStaticObjectChangesMapper* changesMapper, CHierarchyMap* hierarchy)
    : m_connection{databaseType, std::move(pool), changesMapper}, m_hierarchy(hierarchy)
{
}

CAutomationClientTriggerTargetTrackerMapper::~CAutomationClientTriggerTargetTrackerMapper() = default;

bool CAutomationClientTriggerTargetTrackerMapper::IsTargetInHierarchy(const std::string& target,
                                                                      std::int32_t kind) const
{
    // Expects the target's object type, not a row kind: 53 would be looked up among the groups.
    if (kind == kComputer)
        return m_hierarchy->ComputerExists(target);
    return m_hierarchy->GetGroupByUuidText(target) != nullptr;
}

// The kind is the target's object type, whereas RemoveClientTrigger takes the row kind. Type, task
// and configuration are copied from the group into the new row.
bool CAutomationClientTriggerTargetTrackerMapper::AddClientTrigger(CTransactionWork& work,
                                                                   const CClientTriggerGroupRecord& group,
                                                                   std::int32_t kind,
                                                                   const std::string& target,
                                                                   std::int32_t targetId)
{
    if (!IsTargetInHierarchy(target, kind))
        return false;
    // The string generator throws on text that is not a uuid, which ends the whole portion rather
    // than skipping the one entry.
    CClientTriggerRecord trigger(group.triggerGroupType, group.taskId, group.taskUuid, kind, targetId,
                                 boost::uuids::string_generator()(target), group.id, group.uuid,
                                 group.configuration);
    // A new row has no loaded guard to hand on, so -1 is passed, unlike in the removal below.
    trigger.Store(work, kSystemUser, -1, false);
    return true;
}

void CAutomationClientTriggerTargetTrackerMapper::RemoveClientTrigger(CTransactionWork& work,
                                                                      const std::string& trigger,
                                                                      std::int32_t objectType)
{
    // The record has to be made with the row kind (51, 52 or 53), because loading does not take
    // the kind over from the row.
    CClientTriggerRecord record(objectType);
    // Loading comes first because the removal needs the guard of the stored row. A missing row is
    // no error, so the rest of the portion goes on.
    if (record.Load(work, trigger))
        record.Remove(work, kSystemUser, record.guard);
    else
        Logger()->info(
            "CAutomationClientTriggerTargetTrackerMapper:RemoveClientTrigger: Trigger with uuid '{}' was not "
            "found.",
            trigger);
}

// Counts the rows as they stand inside the given transaction, so it has to run after the rows were
// added or removed. The totals replace the stored ones and do not depend on them.
void CAutomationClientTriggerTargetTrackerMapper::RecountTriggerGroupTargets(CTransactionWork& work,
                                                                             std::int32_t triggerGroupId,
                                                                             const std::string& triggerGroup)
{
    TriggerEntries triggers;
    std::map<std::string, std::int32_t> kinds;
    ClientTriggersGetByTriggerGroup(work, triggerGroupId, triggers, kinds);
    std::int32_t computers = 0;
    std::int32_t staticGroups = 0;
    std::int32_t dynamicGroups = 0;
    // The map has one entry per trigger row with its row kind. Kinds 53, 53 and 51 give two
    // computers, one static group and no dynamic group.
    for (const auto& [uuid, kind] : kinds)
    {
        computers += kind == CClientTriggerRecord::kComputerTarget ? 1 : 0;
        staticGroups += kind == CClientTriggerRecord::kStaticGroupTarget ? 1 : 0;
        dynamicGroups += kind == CClientTriggerRecord::kDynamicGroupTarget ? 1 : 0;
    }
    ClientTriggerGroupTargetsCountSet(work, triggerGroup, computers, staticGroups, dynamicGroups);
}

// With 150 removals and 30 additions pending, the first call removes 100 rows, the second removes
// 50 and still reports unfinished, and the third adds 30 and finishes. The out parameters are
// written only after the transaction has ended.
void CAutomationClientTriggerTargetTrackerMapper::ModifyClientTriggerTargets(
    const Uuid& triggerGroup, StaticObjectIdentification& result, UuidTexts& computers, bool& finished)
{
    const PortionOutcome outcome = RunMapperOperation(
        m_connection, kOperationPrefix + "ModifyClientTriggerTargets", nullptr,
        [&](CTransactionWork& work)
        {
            PortionOutcome attempt;
            CClientTriggerGroupRecord record;
            if (!record.Load(work, triggerGroup.uuid()))
            {
                Logger()->info(
                    "CAutomationClientTriggerTargetTrackerMapper:ModifyClientTriggerTargets: Trigger "
                    "group with uuid '{}' was not found.",
                    triggerGroup.uuid());
                return attempt;
            }
            attempt.found = true;
            ClientTriggerTargetsDiff pending;
            // A group with nothing pending leaves both lists empty and ends in the last branch,
            // which reports finished.
            if (!record.unprocessedTargets.empty())
                pending.ParseFromString(record.unprocessedTargets);
            ClientTriggerTargetsDiff remaining;
            const int removals = pending.removedtargets_size();
            const int additions = pending.addedtargets_size();
            // Additions wait until no removal is pending; one call never does both.
            if (removals > 0)
            {
                const int portion = std::min(removals, kPortion);
                for (int i = 0; i < portion; ++i)
                {
                    const TargetInfo& entry = pending.removedtargets(i);
                    // In a removal entry the uuid is that of the trigger row and the type is the
                    // row kind. In an addition entry they are the target's own uuid and object
                    // type.
                    RemoveClientTrigger(work, entry.targetuuid().uuid(), entry.targettype());
                }
                KeepRest(pending.removedtargets(), portion, *remaining.mutable_removedtargets());
                *remaining.mutable_addedtargets() = pending.addedtargets();
                // Pending additions keep the group unfinished even when this portion took the last
                // removal.
                attempt.finished = removals <= kPortion && additions == 0;
            }
            else if (additions > 0)
            {
                const int portion = std::min(additions, kPortion);
                for (int i = 0; i < portion; ++i)
                {
                    const TargetInfo& entry = pending.addedtargets(i);
                    const std::string& target = entry.targetuuid().uuid();
                    // A target the hierarchy does not know is passed over for good: it counts
                    // towards the portion and is not kept among the remaining entries.
                    if (AddClientTrigger(work, record, entry.targettype(), target, entry.targetid()))
                        attempt.created.emplace_back(target, entry.targettype());
                    // The set holds a computer once, even if the portion names it twice.
                    if (entry.targettype() == kComputer)
                        attempt.computers.insert(target);
                }
                KeepRest(pending.addedtargets(), portion, *remaining.mutable_addedtargets());
                // Exactly 100 additions finish in this call; 101 leave one entry for the next.
                attempt.finished = additions <= kPortion;
            }
            else
                attempt.finished = true;

            // The portion, the group's counts and what is still pending go
            // together, so a stop between portions neither loses a target
            // nor applies one twice.
            record.unprocessedTargets = attempt.finished ? std::string() : remaining.SerializeAsString();
            // Runs once the portion's rows are changed, so the totals already include them.
            RecountTriggerGroupTargets(work, record.id, Bytes(record.uuid));
            // Uses the guard read at the start of this transaction, so the store refers to the
            // version the portion was worked out from.
            record.Store(work, kSystemUser, record.guard, false);
            record.WriteUuidTo(attempt.identification);
            return attempt;
        });

    // For a missing group only the result is cleared; the computers and the finished flag keep
    // what the caller had put in them.
    if (!outcome.found)
    {
        result.Clear();
        return;
    }
    result = outcome.identification;
    finished = outcome.finished;
    // A copy, because computers whose new row is taken back below must drop out of the list.
    std::set<std::string> listed = outcome.computers;
    // A target may have left the hierarchy between the check before its row was written and the
    // commit, so the check is repeated now that the rows are committed.
    if (!outcome.created.empty())
        for (const std::string& computer : RemoveOrphanedTriggers(triggerGroup, outcome.created))
            listed.erase(computer);
    // Appends, so computers gathered by earlier calls with the same list remain.
    computers.insert(computers.end(), listed.begin(), listed.end());
}

// Returns the target texts exactly as they came in, so the caller can erase them from its own list
// by plain comparison.
CAutomationClientTriggerTargetTrackerMapper::UuidTexts
CAutomationClientTriggerTargetTrackerMapper::RemoveOrphanedTriggers(const Uuid& triggerGroup,
                                                                    const CreatedTargets& created)
{
    return RunMapperOperation(m_connection, kOperationPrefix + "RemoveOrphanedTriggers", nullptr,
                              [&](CTransactionWork& work)
                              {
                                  UuidTexts removedComputers;
                                  CClientTriggerGroupRecord record;
                                  // If the group has gone meanwhile, there is nothing to take back
                                  // and the list stays empty.
                                  if (!record.Load(work, triggerGroup.uuid()))
                                      return removedComputers;
                                  TriggerEntries triggers;
                                  std::map<std::string, std::int32_t> kinds;
                                  ClientTriggersGetByTriggerGroup(work, record.id, triggers, kinds);
                                  bool removedAny = false;
                                  for (const auto& [target, kind] : created)
                                  {
                                      if (IsTargetInHierarchy(target, kind))
                                          continue;
                                      // Each entry pairs a trigger uuid with its target uuid. The
                                      // search goes by the target, as only that is known of a
                                      // created row.
                                      const auto pair = std::find_if(triggers.begin(), triggers.end(),
                                                                     [&](const auto& entry)
                                                                     { return entry.second == target; });
                                      // The row may already have been removed by someone else
                                      // since the first transaction.
                                      if (pair == triggers.end())
                                          continue;
                                      // The kind of the created entry is an object type such as
                                      // 11; the removal needs the row kind such as 53, which is
                                      // looked up by the trigger uuid.
                                      const std::int32_t type = kinds.at(pair->first);
                                      RemoveClientTrigger(work, pair->first, type);
                                      removedAny = true;
                                      if (type == CClientTriggerRecord::kComputerTarget)
                                          removedComputers.push_back(target);
                                  }
                                  // One recount after the loop covers all removals, and none is
                                  // needed when no row was touched.
                                  if (removedAny)
                                      RecountTriggerGroupTargets(work, record.id, Bytes(record.uuid));
                                  return removedComputers;
                              });
}

std::vector<std::shared_ptr<CAutomationClientTriggerTargetTrackerMapper::ClientTriggerDTO>>
CAutomationClientTriggerTargetTrackerMapper::GetAllUnprocessedTriggerGroups()
{
    std::vector<std::shared_ptr<ClientTriggerDTO>> groups;
    // A read: the work ends with a rollback; each attempt starts the list anew.
    ExecuteWithTransactionRetry(
        m_connection.databaseType,
        [&]
        {
            groups.clear();
            CTransactionWork work(m_connection.databaseType, m_connection.pool,
                                  kOperationPrefix + "GetAllUnprocessedTriggerGroups",
                                  m_connection.changesMapper, nullptr);
            for (const CClientTriggerGroupRecord& record : ClientTriggersLoadAllUnprocessedTargets(work))
            {
                auto dto = std::make_shared<ClientTriggerDTO>();
                FillClientTriggerDto(record, *dto);
                groups.push_back(std::move(dto));
            }
        });
    return groups;
}

// Returns a null pointer when there is no group with the uuid, so callers must test it.
std::shared_ptr<CAutomationClientTriggerTargetTrackerMapper::ClientTriggerDTO>
CAutomationClientTriggerTargetTrackerMapper::GetClientTriggerGroup(const Uuid& triggerGroup)
{
    return RunMapperOperation(m_connection, kOperationPrefix + "GetClientTriggerGroup", nullptr,
                              [&](CTransactionWork& work)
                              {
                                  std::shared_ptr<ClientTriggerDTO> dto;
                                  CClientTriggerGroupRecord record;
                                  if (record.Load(work, triggerGroup.uuid()))
                                  {
                                      dto = std::make_shared<ClientTriggerDTO>();
                                      FillClientTriggerDto(record, *dto);
                                  }
                                  return dto;
                              });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
