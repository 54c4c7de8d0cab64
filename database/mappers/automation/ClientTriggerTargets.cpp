// The targets of a client trigger: the difference to the stored targets, pending or applied at once,
// and the removal of the rows of removed targets.
#include <algorithm>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "DataDefinition/StaticObject/staticobjecttype_proto.pb.h"
#include "DataDefinition/Trigger/clienttriggertargetsdiff_proto.pb.h"
#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/automation/AutomationManagementMapper.h"
#include "database/mappers/automation/BackgroundProcessor.h"
#include "database/mappers/automation/ClientProcedures.h"
#include "database/mappers/automation/ClientTaskRecord.h"
#include "database/mappers/automation/ClientTriggerGroupRecord.h"
#include "database/mappers/automation/ClientTriggerRecord.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/AuditDetailText.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/interfaces/AuditLog.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::DataDefinition::StaticObject::StaticObjectType;
using Brix::Common::DataDefinition::Trigger::ClientTriggerTargetsDiff;
using Brix::Common::DataDefinition::Trigger::TargetInfo;

// Sets the targets of a client trigger group and removes single triggers. SetClientTriggerTargets
// compares the requested targets with the stored rows and then either changes the rows at once or,
// when the background processor is enabled, stores the difference on the group for later. Both
// ways check all rights first, keep the group's target counts in step and write the audit entries
// only after the transaction. RemoveClientTrigger deletes one row, and RegisterChange uses it to
// drop the triggers of a computer or group that was itself removed.
constexpr std::uint64_t kClientTriggerDomain = 0x07100000000004B1;
constexpr std::uint64_t kTargetAddedAction = 0x071000000000056F;
constexpr std::uint64_t kTargetRemovedAction = 0x0710000000000570;
/// Details of an added target: computer, static group, dynamic group.
constexpr std::uint64_t kTargetAdded[] = {0x100000D03, 0x100000D04, 0x100000D05};
/// Details of a removed target, in the same order.
constexpr std::uint64_t kTargetRemoved[] = {0x100000D06, 0x100000D07, 0x100000D08};
// Sent with the exception when an earlier difference of the group is still waiting.
constexpr std::uint64_t kTargetsPending = 0x400000031;
// Sent with the exception when a target to be added does not exist.
constexpr std::uint64_t kTargetMissing = 0x300000011;
// Object types of the targets themselves. The per-target rows have their own kinds: 10 corresponds
// to 51, 11 to 53 and 70 to 52.
constexpr std::int32_t kStaticGroup = 10;
constexpr std::int32_t kComputer = 11;
constexpr std::int32_t kDynamicGroup = 70;

/// The detail of the kind: the computer's, the static group's or, for any
/// other kind, the dynamic group's.
std::uint64_t DetailOfKind(const std::uint64_t (&details)[3], std::int32_t kind)
{
    // Expects an object type, not a row kind: 53 would end up with the dynamic group's detail.
    return kind == kComputer ? details[0] : kind == kStaticGroup ? details[1] : details[2];
}

/// The target counts of one trigger group, by the kind of a target or of
/// the per-target row on it.
struct TargetCounts
{
    std::int32_t computers = 0;
    std::int32_t staticGroups = 0;
    std::int32_t dynamicGroups = 0;

    // Takes both families of codes, because a pending removal is counted by row kind and an
    // addition by object type: Add(53, -1) and Add(11, 1) change the same counter. Other kinds
    // change nothing.
    void Add(std::int32_t kind, std::int32_t delta)
    {
        switch (kind)
        {
            case kComputer:
            case CClientTriggerRecord::kComputerTarget:
                computers += delta;
                break;
            case kStaticGroup:
            case CClientTriggerRecord::kStaticGroupTarget:
                staticGroups += delta;
                break;
            case kDynamicGroup:
            case CClientTriggerRecord::kDynamicGroupTarget:
                dynamicGroups += delta;
                break;
            default:
                break;
        }
    }

    // Overwrites all three counters, so it has to come before any Add that should last.
    bool Read(CTransactionWork& work, const std::string& triggerGroup)
    {
        return ClientTriggerGroupTargetsCountGet(work, triggerGroup, computers, staticGroups, dynamicGroups);
    }

    // The value handed back by the counts procedure, narrowed to 32 bits; SetClientTriggerTargets
    // returns it to its caller as the counter.
    std::int32_t Write(CTransactionWork& work, const std::string& triggerGroup) const
    {
        return static_cast<std::int32_t>(
            ClientTriggerGroupTargetsCountSet(work, triggerGroup, computers, staticGroups, dynamicGroups));
    }
};

// The raw 16 bytes of the uuid, the form in which the counts are read and written; record loading
// uses the text.
std::string Bytes(const boost::uuids::uuid& uuid)
{
    return std::string(uuid.begin(), uuid.end());
}

// What the uuid and type mean depends on the list: trigger row and row kind for removals, target
// and object type for additions.
void AddTargetInfo(google::protobuf::RepeatedPtrField<TargetInfo>& list, const std::string& uuid,
                   std::int32_t id, std::int32_t type)
{
    TargetInfo& info = *list.Add();
    info.mutable_targetuuid()->set_uuid(uuid);
    info.set_targetid(id);
    info.set_targettype(static_cast<StaticObjectType>(type));
}

/// "ICU(<detail>;<task>;<path>;<description>)".
std::string TargetDetail(std::uint64_t detail, const std::string& task, const std::string& path,
                         const std::string& description)
{
    std::ostringstream text;
    Brix::Common::Module::BeginIcuText(text, static_cast<std::int64_t>(detail));
    Brix::Common::Module::AppendIcuText(text, task);
    Brix::Common::Module::AppendIcuText(text, path);
    Brix::Common::Module::AppendIcuText(text, description);
    return Brix::Common::Module::FinishIcuText(text);
}

/// What one attempt of SetClientTriggerTargets hands back once it commits.
struct TargetsOutcome
{
    // The result of writing the target counts, not a number of changed targets.
    std::int32_t counter = 0;
    bool changed = false;
    // Uuid texts of the computers among the added targets.
    std::vector<std::string> computers;
    /// Target uuid text and detail of each audit entry to write.
    std::vector<std::pair<std::string, std::string>> added;
    std::vector<std::pair<std::string, std::string>> removed;
    Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification identification;
};

}  // namespace

// Compares the stored targets with the requested ones as text. With A and B stored and B and C
// requested, A is removed and C is added. Both maps are filled for all stored rows, not only the
// removed ones, so a removed target leads to its trigger and from there to the row kind.
void CAutomationManagementMapper::DiffTriggerGroupTargets(CTransactionWork& work, std::int32_t triggerGroupId,
                                                          const std::vector<Uuid>& requested,
                                                          std::vector<std::string>& added,
                                                          std::vector<std::string>& removed,
                                                          std::map<std::string, std::string>& triggerOfTarget,
                                                          std::map<std::string, std::int32_t>& kindOfTrigger)
{
    TriggerEntries triggers;
    ClientTriggersGetByTriggerGroup(work, triggerGroupId, triggers, kindOfTrigger);
    std::vector<std::string> current;
    for (const auto& [trigger, target] : triggers)
    {
        current.push_back(target);
        triggerOfTarget[target] = trigger;
    }
    std::vector<std::string> wanted;
    // The request should name each uuid once and in the same spelling as the stored text, since
    // repeats and differences in letter case count as differences.
    for (const Uuid& uuid : requested)
        wanted.push_back(uuid.uuid());
    // set_difference requires both ranges sorted in the same order; unsorted input would give
    // wrong differences.
    std::sort(current.begin(), current.end());
    std::sort(wanted.begin(), wanted.end());
    std::set_difference(current.begin(), current.end(), wanted.begin(), wanted.end(),
                        std::back_inserter(removed));
    std::set_difference(wanted.begin(), wanted.end(), current.begin(), current.end(),
                        std::back_inserter(added));
}

// Looks for a computer first, then for a group. On false the out parameters keep the caller's
// values, which is why callers preset them.
bool CAutomationManagementMapper::ResolveTargetObject(const std::string& target, std::int32_t& objectType,
                                                      std::int32_t& id, std::string& path)
{
    CHierarchyMap& hierarchy = Hierarchy();
    boost::uuids::uuid start{};
    std::string computerName;
    if (const auto computer = hierarchy.GetComputer(target))
    {
        objectType = kComputer;
        id = computer->id;
        // A computer is no group, so its path starts at the parent group and its own name is added
        // at the end.
        start = computer->parent_uuid;
        computerName = computer->computer_name;
    }
    else if (const auto group = hierarchy.GetGroupByUuidText(target))
    {
        // Only static (10) and dynamic (70) groups can be targets; any other group type throws
        // instead of returning false.
        if (group->objectType != kStaticGroup && group->objectType != kDynamicGroup)
            throw std::runtime_error("IsDynamic: Unknown group type");
        objectType = group->objectType;
        id = group->id;
        start = group->uuid;
    }
    else
        return false;

    std::vector<std::string> names;
    {
        // Held while the group map is loaded and walked, so that the map does not change under the
        // iterator.
        std::lock_guard lock(hierarchy.hierarchyMutex);
        hierarchy.LazyLoadHierarchy();
        // Climbs from the start group by parent uuid and stops at the first uuid the map does not
        // hold, so the parent links must not form a circle.
        for (auto group = hierarchy.groups.find(start); group != hierarchy.groups.end();
             group = hierarchy.groups.find(group->second->parent_uuid))
            names.push_back(group->second->group_name);
    }
    path.clear();
    // The names were collected from the bottom up and are joined in reverse: Berlin, Europe, World
    // becomes World\Europe\Berlin.
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        path += (path.empty() ? "" : "\\") + *name;
    // Without a known group the path is a single backslash rather than empty.
    if (names.empty())
        path = "\\";
    if (objectType == kComputer)
        path += "\\" + computerName;
    return true;
}

// Counts from the rows themselves, so it is right only once the rows have been changed. It serves
// the mode that applies targets at once.
std::int32_t CAutomationManagementMapper::RecountTriggerGroupTargets(CTransactionWork& work,
                                                                     std::int32_t triggerGroupId,
                                                                     const std::string& triggerGroup)
{
    TriggerEntries triggers;
    std::map<std::string, std::int32_t> kinds;
    ClientTriggersGetByTriggerGroup(work, triggerGroupId, triggers, kinds);
    TargetCounts counts;
    for (const auto& [trigger, kind] : kinds)
        counts.Add(kind, 1);
    return counts.Write(work, triggerGroup);
}

// The requested list is the complete new set of targets, so stored targets missing from it are
// removed. All results and audit entries are gathered in the attempt and passed on after the
// transaction; an exception leaves the out parameters untouched and writes no audit entry here.
std::int32_t CAutomationManagementMapper::SetClientTriggerTargets(
    IAuditLog& audit, const std::string& user, const StaticObjectIdentification& triggerGroup,
    const std::vector<Uuid>& targets, StaticObjectIdentification& result, UuidTexts& computers,
    bool& targetsChanged)
{
    const TargetsOutcome outcome = Run(
        "CAutomationManagementMapper::SetClientTriggerTargets", &audit,
        [&](CTransactionWork& work)
        {
            TargetsOutcome attempt;
            // Decided once per attempt, so that all targets of the call are handled in the same
            // mode.
            const bool applyNow = IsBackgroundProcessorDisabled();
            CClientTriggerGroupRecord record =
                LoadClientTriggerGroupForUser(work, user, triggerGroup.uuid().uuid(), true);
            const std::string groupText = boost::uuids::to_string(record.uuid);
            // A second difference would replace the stored one and lose its unprocessed targets.
            // It would also be worked out from rows that do not yet reflect the first.
            if (!applyNow && !record.unprocessedTargets.empty())
                throw Brix::Common::Module::CLocalizedException(
                    "CAutomationManagementMapper: SetClientTriggerTargets: Previously set targets are still "
                    "being processed for triggerGroup [UUID=" +
                        groupText + "].",
                    kTargetsPending);
            ClientTriggerTargetsDiff diff;
            // Refuses callers who saw an older version: stored guard 7 against provided 6 throws,
            // 6 against 6 goes on.
            if (record.guard > triggerGroup.versionguard())
                throw Brix::Common::Database::CVersionConflictException(
                    "CAutomationManagementMapper: SetClientTriggerTargets: Guard conflict on object (" +
                    Brix::Common::DataDefinition::StaticObject::StaticObjectType_Name(
                        static_cast<StaticObjectType>(record.objectType)) +
                    ") with uuid " + groupText + " and guard " + std::to_string(record.guard) +
                    " against provided guard " + std::to_string(triggerGroup.versionguard()));
            // The task supplies the name for the audit details and the ids for new rows, so
            // nothing can be set without it.
            CClientTaskRecord task;
            if (!task.Load(work, record.taskUuid))
                throw std::runtime_error(
                    "CAutomationManagementMapper: SetClientTriggerTargets: The referenced task [UUID=" +
                    boost::uuids::to_string(record.taskUuid) + "] does not exist.");

            std::vector<std::string> added;
            std::vector<std::string> removed;
            std::map<std::string, std::string> triggerOfTarget;
            std::map<std::string, std::int32_t> kindOfTrigger;
            DiffTriggerGroupTargets(work, record.id, targets, added, removed, triggerOfTarget, kindOfTrigger);
            const std::string groupBytes = Bytes(record.uuid);
            TargetCounts counts;
            // The starting point for the pending mode, which adjusts these numbers target by
            // target.
            counts.Read(work, groupBytes);

            // Every right is checked before anything is written.
            for (const std::string& target : removed)
                CheckTargetUse(user, target);
            for (const std::string& target : added)
                Hierarchy().AuthorizeUser(user, target, false, true, false);

            for (const std::string& target : removed)
            {
                // If the target can no longer be resolved, the id stays -1 and is stored like that
                // in the pending entry.
                std::int32_t kind = -1;
                std::int32_t id = -1;
                std::string path;
                // A target that has left the hierarchy gets no audit entry, but its trigger row is
                // still removed below.
                if (ResolveTargetObject(target, kind, id, path))
                    attempt.removed.emplace_back(target, TargetDetail(DetailOfKind(kTargetRemoved, kind),
                                                                      task.name, path, record.description));
                // Both lookups rely on the comparison above: a removed target is a stored one, so
                // it has its entry in the maps.
                const std::string& trigger = triggerOfTarget.at(target);
                const std::int32_t triggerKind = kindOfTrigger.at(trigger);
                if (applyNow)
                {
                    CClientTriggerRecord row(triggerKind);
                    // A row that has already gone is passed over. The guard passed is that of the
                    // row just loaded, not the caller's, which belongs to the group.
                    if (row.Load(work, trigger))
                        row.Remove(work, user, row.guard);
                }
                else
                {
                    // Names the trigger row and its row kind, because the background work loads
                    // and deletes the row by these two.
                    AddTargetInfo(*diff.mutable_removedtargets(), trigger, id, triggerKind);
                    // The counts show the new set at once, although the rows are deleted later.
                    counts.Add(triggerKind, -1);
                }
            }

            for (const std::string& target : added)
            {
                std::int32_t kind = -1;
                std::int32_t id = -1;
                std::string path;
                // Unlike a removal, adding an unknown target fails the whole call, including the
                // targets already handled.
                if (!ResolveTargetObject(target, kind, id, path))
                    throw Brix::Common::Module::CLocalizedException(
                        "CAutomationManagementMapper: SetClientTriggerTargets: The referenced static object "
                        "[UUID=" +
                            target + "] does not exist.",
                        kTargetMissing);
                attempt.added.emplace_back(target, TargetDetail(DetailOfKind(kTargetAdded, kind), task.name,
                                                                path, record.description));
                if (applyNow)
                {
                    CClientTriggerRecord row(record.triggerGroupType, task.id, task.uuid, kind, id,
                                             boost::uuids::string_generator()(target), record.id, record.uuid,
                                             record.configuration);
                    // The row is new, so there is no earlier guard and -1 is passed.
                    row.Store(work, user, -1);
                }
                else
                {
                    // Names the target itself and its object type, as there is no trigger row yet.
                    AddTargetInfo(*diff.mutable_addedtargets(), target, id, kind);
                    counts.Add(kind, 1);
                }
                // Reported in both modes, so with pending targets the computer is listed before
                // its row exists.
                if (kind == kComputer)
                    attempt.computers.push_back(target);
            }

            attempt.changed = !added.empty() || !removed.empty();
            // A request equal to the stored set does not store the group, though its counts are
            // still written below.
            if (attempt.changed)
            {
                // Replaces the whole field. Nothing is lost, since in this mode a group with a
                // waiting difference was refused above.
                if (!applyNow)
                    record.unprocessedTargets = diff.SerializeAsString();
                // Stores under the guard the caller provided, not the one just loaded.
                record.Store(work, user, triggerGroup.versionguard());
            }
            record.WriteUuidTo(attempt.identification);
            // In the pending mode the rows are still the old ones and a recount would undo the
            // adjustment: with 5 computers stored, 2 to be removed and 1 to be added, 4 is written
            // while a recount would find 5.
            attempt.counter = applyNow ? RecountTriggerGroupTargets(work, record.id, groupBytes)
                                       : counts.Write(work, groupBytes);
            return attempt;
        });

    // The entries are filed under the target's uuid, not the group's, one for each target.
    for (const auto& [target, detail] : outcome.added)
        audit.AddLog(kClientTriggerDomain, target, kTargetAddedAction, detail);
    for (const auto& [target, detail] : outcome.removed)
        audit.AddLog(kClientTriggerDomain, target, kTargetRemovedAction, detail);
    result = outcome.identification;
    // Appends to the caller's list, while the result and the changed flag are overwritten.
    computers.insert(computers.end(), outcome.computers.begin(), outcome.computers.end());
    targetsChanged = outcome.changed;
    return outcome.counter;
}

// Runs inside the caller's transaction. The counts are read, lowered and written back around the
// removal only if the caller asks for it; the guard is the caller's own.
void CAutomationManagementMapper::RemoveClientTrigger(CTransactionWork& work, const std::string& user,
                                                      const std::string& trigger, std::int64_t providedGuard,
                                                      bool checkAccess, bool adjustCounts)
{
    CStaticObjectChangesMapper& changes = CDatabaseRecord::ChangesMapperOf(work);
    std::int32_t type = -1;
    std::int32_t operation = -1;
    // Only the uuid is known at first. The registered type supplies the row kind that the record
    // must be made with before it can load.
    if (!changes.GetObjectType(work, trigger, type, operation))
        throw Brix::Common::Database::CVersionConflictException(
            "CAutomationManagementMapper: RemoveClientTrigger: Client trigger with the specified uuid does "
            "not "
            "exist. [UUID=" +
            trigger + "]");
    CClientTriggerRecord row(type);
    if (!row.Load(work, trigger))
        throw Brix::Common::Database::CVersionConflictException(
            "CAutomationManagementMapper: RemoveClientTrigger: Client trigger with the specified uuid " +
            trigger + " does not exist.");
    // Taken from the loaded row, since the caller names only the trigger and not its group.
    const std::string groupBytes = Bytes(row.triggerGroupUuid);
    TargetCounts counts;
    if (adjustCounts)
        counts.Read(work, groupBytes);
    const std::string target = boost::uuids::to_string(row.targetUuid);
    std::int32_t targetType = -1;
    // When no type is registered for the target, both the access check and the count change are
    // skipped, but the row is still removed.
    if (changes.GetObjectType(work, target, targetType, operation))
    {
        if (checkAccess && IsHierarchyTarget(target))
            Hierarchy().AuthorizeUser(user, row.targetUuid, false, true, false);
        // Here the kind is the target's object type, such as 11. Without adjustCounts the change
        // stays in the local counters and is never written.
        counts.Add(targetType, -1);
    }
    row.Remove(work, user, providedGuard);
    if (adjustCounts)
        counts.Write(work, groupBytes);
}

// Reacts to a removed object in the same transaction that reports it, so the triggers on a target
// go together with the target.
void CAutomationManagementMapper::RegisterChange(CTransactionWork& work, std::int32_t objectType,
                                                 std::int32_t, const std::string& objectUuid,
                                                 const std::string& userUuid, std::int32_t operation,
                                                 std::int64_t, std::int64_t, const CDatabaseRecord&)
{
    if (operation != ChangeOperation::kRemoved && operation != ChangeOperation::kDeleted)
        return;
    // Only targets matter here. The removal of a trigger row itself, with a kind from 51 to 53,
    // also ends at this point and starts no further round.
    if (objectType != kStaticGroup && objectType != kComputer && objectType != kDynamicGroup)
        return;
    std::vector<std::string> triggers;
    // The object's uuid arrives in binary form and is converted for the search.
    ClientTriggerGetUuidsByTarget(work, BinaryToUuid(objectUuid), triggers);
    // A target can have triggers in several groups, and each call corrects the counts of its own
    // group. The access check is left out, and -1 is passed since no caller has provided a guard
    // for these rows.
    for (const std::string& trigger : triggers)
        RemoveClientTrigger(work, userUuid, trigger, -1, false, true);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
