// Client triggers: the trigger group with its per-target rows, its expiration, reading and removal.
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <ctime>
#include <sstream>
#include <stdexcept>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/RecordRows.h"
#include "database/mappers/automation/AutomationManagementMapper.h"
#include "database/mappers/automation/AutomationResourceMap.h"
#include "database/mappers/automation/BackgroundProcessor.h"
#include "database/mappers/automation/ClientProcedures.h"
#include "database/mappers/automation/ClientTaskRecord.h"
#include "database/mappers/automation/ClientTriggerDto.h"
#include "database/mappers/automation/ClientTriggerGroupRecord.h"
#include "database/mappers/automation/ClientTriggerRecord.h"
#include "database/mappers/automation/RecordColumns.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/AuditDetailText.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"
#include "kernel/module/interfaces/AuditLog.h"
#include "messages/catalogue/TasksTriggers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

// TriggerDetail takes one of these three as the leading number of its text, for a created, changed
// or removed group.
constexpr std::uint64_t kClientTriggerCreated = 0x100000D00;
constexpr std::uint64_t kClientTriggerChanged = 0x100000D01;
constexpr std::uint64_t kClientTriggerRemoved = 0x100000D02;
// Domain and action of the log entry that RemoveMultipleClientTriggers opens for each group.
constexpr std::uint64_t kClientTriggerDomain = 0x07100000000004B1;
constexpr std::uint64_t kClientTriggerRemoval = 0x071000000000044B;
constexpr std::uint64_t kTaskMissing = 0x30000000E;
constexpr std::uint64_t kTargetsPending = 0x400000031;
// Creation authorizes the user against this object together with kClientTaskType and the task's
// own type, besides the right on the task itself.
const char* const kClientTaskDomain = "00000000-0000-0000-7004-000000000018";
constexpr std::int32_t kClientTaskType = 50;
/// A local expiration may lie in any time zone up to this far east of UTC.
const boost::posix_time::time_duration kEastmostZone = boost::posix_time::hours(14);

/// "ICU(<detail>;#<trigger type resource>;<first>;<second>)".
std::string TriggerDetail(std::uint64_t detail, std::int32_t triggerType, const std::string& first,
                          const std::string& second)
{
    // The arguments are positional. Creation passes the task name and then the description, while
    // change and removal pass the description first, so swapping them at a call site changes the
    // audit text without any compile error.
    std::ostringstream text;
    Brix::Common::Module::BeginIcuText(text, static_cast<std::int64_t>(detail));
    text << ";#" << CAutomationResourceMap::GetClientTriggerTypeResourceID(triggerType);
    Brix::Common::Module::AppendIcuText(text, first);
    Brix::Common::Module::AppendIcuText(text, second);
    return Brix::Common::Module::FinishIcuText(text);
}

Brix::Common::Module::IAuditLog::UuidBytes AuditBytes(const boost::uuids::uuid& uuid)
{
    // A uuid has 16 bytes and std::copy does no bounds check, so UuidBytes must hold at least that
    // many.
    Brix::Common::Module::IAuditLog::UuidBytes bytes{};
    std::copy(uuid.begin(), uuid.end(), bytes.begin());
    return bytes;
}

/// UTC minus local time now, from the system's zone rules.
boost::posix_time::time_duration ServerUtcOffset()
{
    // tm_gmtoff counts seconds east of UTC, so the sign is flipped to get a value that turns local
    // time into UTC when added. At UTC+2 it is 7200 and the result is minus two hours: 12:00 local
    // becomes 10:00 UTC.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return boost::posix_time::seconds(-local.tm_gmtoff);
}

// The placeholders stand in a different order in the two texts: the row limit comes first for
// MSSQL because of TOP, and last otherwise because of LIMIT. GetExpiredTriggers must bind in the
// same order. Sorting by expiration_max_utc makes a limited result hold the groups that expired
// longest ago, and a row whose expiration_max_utc is NULL fails the comparison and is not listed.
std::string ExpiredTriggersStatement(DatabaseType databaseType)
{
    if (databaseType == DatabaseType::MSSQL)
        return "SELECT TOP (:maxSize<int>) TRG.trigger_group_uuid, CH.transaction_id "
               "FROM dbo.tbl_automation_client_trigger_groups AS TRG "
               "JOIN dbo.tbl_static_object_changes CH ON TRG.trigger_group_uuid = CH.object_uuid "
               "WHERE TRG.removed = 0 AND TRG.expiration_max_utc <= :before<timestamp> "
               "ORDER BY TRG.expiration_max_utc";
    return "SELECT TRG.trigger_group_uuid, CH.transaction_id "
           "FROM tbl_automation_client_trigger_groups AS TRG "
           "JOIN tbl_static_object_changes CH ON TRG.trigger_group_uuid = CH.object_uuid "
           "WHERE TRG.removed = 0 AND TRG.expiration_max_utc <= :before<timestamp> "
           "ORDER BY TRG.expiration_max_utc LIMIT :maxSize<int>;";
}

}  // namespace

// The group has no authorization of its own here: the user is checked against the task it belongs
// to, so the record must be loaded first to learn taskUuid. A group that can't be loaded raises
// the same security exception text as a refused access, so callers can't tell a missing group from
// that message. The use flag is false for reading and true for changing or removing.
CClientTriggerGroupRecord CAutomationManagementMapper::LoadClientTriggerGroupForUser(
    CTransactionWork& work, const std::string& user, const std::string& triggerGroup, bool use)
{
    CClientTriggerGroupRecord record;
    if (!record.Load(work, triggerGroup))
        throw Brix::Common::Security::CSecurityException(
            "User " + user + " is not authorized to access object " + triggerGroup);
    Hierarchy().AuthorizeUser(user, record.taskUuid, true, use, false);
    return record;
}

// Sets the four expiration fields together, so that expirationMaxUtc, the column the expiry query
// compares, stays in step with the expiration itself. It changes only the record in memory; the
// caller has to store it.
void CAutomationManagementMapper::ApplyTriggerGroupExpiration(CClientTriggerGroupRecord& record,
                                                              bool hasExpiration, bool expirationIsUtc,
                                                              const Time& expiration)
{
    record.hasExpiration = hasExpiration;
    record.expirationIsUtc = expirationIsUtc;
    // Both times are reset, so a group that loses its expiration keeps no old limit from an
    // earlier setting.
    if (!hasExpiration)
    {
        record.expiration = Time();
        record.expirationMaxUtc = Time();
        return;
    }
    record.expiration = expiration;
    // A UTC time needs no shift, and a special value such as not-a-date-time is copied as it is.
    // Any other time is moved by the server's offset and then by 14 hours: with the server at
    // UTC+2, 12:00 gives 12:00 - 2 h + 14 h, which is 00:00 on the next day.
    if (expirationIsUtc || expiration.is_special())
        record.expirationMaxUtc = expiration;
    else
        record.expirationMaxUtc = expiration + ServerUtcOffset() + kEastmostZone;
}

// Only targets that IsHierarchyTarget accepts lead to an authorization call; for other targets
// this returns without doing anything. A refused right has to surface as an exception from
// AuthorizeUser, since nothing is returned.
void CAutomationManagementMapper::CheckTargetUse(const std::string& user, const std::string& target)
{
    if (IsHierarchyTarget(target))
        Hierarchy().AuthorizeUser(user, target, false, true, false);
}

// Loads the task, checks the rights, stores the group and fills the outputs within one Run. The
// outputs are assigned and not appended to, so a repeated attempt would simply overwrite them.
void CAutomationManagementMapper::CreateClientTriggerGroup(IAuditLog& audit, const std::string& user,
                                                           const Uuid& task, const std::string& description,
                                                           const ClientTriggerConfiguration& configuration,
                                                           bool hasExpiration, bool expirationIsUtc,
                                                           const Time& expiration,
                                                           StaticObjectIdentification& identification,
                                                           std::int32_t& taskId, std::int32_t& triggerGroupId)
{
    Run(kWorkName, &audit,
        [&](CTransactionWork& work)
        {
            CClientTaskRecord taskRecord;
            // The task comes first because its name, id, uuid and type are needed for the audit
            // detail, both rights and the new record.
            if (!taskRecord.Load(work, task.uuid()))
                throw Brix::Common::Module::CLocalizedException(
                    "CAutomationManagementMapper: CreateClientTriggerGroup: The referenced client task does "
                    "not exist. [UUID=" +
                        task.uuid() + "]",
                    kTaskMissing);
            // The detail is added before the rights are checked, so the log entry already names
            // the task and the trigger when authorization throws.
            audit.AddDetailToLastLog(TriggerDetail(kClientTriggerCreated, configuration.triggertype(),
                                                   taskRecord.name, description));
            // Two rights are needed: one on this particular task and one on its task type within
            // the client task domain.
            Hierarchy().AuthorizeUser(user, taskRecord.uuid, true, true, false);
            Hierarchy().AuthorizeUser(user, kClientTaskDomain, kClientTaskType, taskRecord.taskType, false,
                                      true, false);

            // The expiration arguments are only placeholders; ApplyTriggerGroupExpiration sets the
            // real values, including the derived UTC limit, before the record is stored.
            CClientTriggerGroupRecord record(
                configuration.triggertype(), description, configuration.SerializeAsString(), taskRecord.id,
                taskRecord.uuid, taskRecord.taskType, false, false, Time(), Time());
            ApplyTriggerGroupExpiration(record, hasExpiration, expirationIsUtc, expiration);
            // A new group has no earlier version to compare with, so -1 goes where
            // ModifyClientTrigger passes the caller's version guard.
            record.Store(work, user, -1);
            audit.AddTargetToLastLog(AuditBytes(record.uuid));

            record.WriteUuidTo(identification);
            taskId = taskRecord.id;
            triggerGroupId = record.id;
        });
}

CAutomationManagementMapper::ClientTriggerDTO CAutomationManagementMapper::GetClientTrigger(
    const std::string& user, const Uuid& triggerGroup)
{
    return Run("CAutomationManagementMapper::GetClientTrigger", nullptr,
               [&](CTransactionWork& work)
               {
                   const CClientTriggerGroupRecord record =
                       LoadClientTriggerGroupForUser(work, user, triggerGroup.uuid(), false);
                   ClientTriggerDTO dto;
                   FillClientTriggerDto(record, dto);
                   return dto;
               });
}

// Returns at most maximumCount groups whose UTC limit is at or before the given time. The
// transaction id of the joined change row becomes each identification's version guard.
CAutomationManagementMapper::Identifications CAutomationManagementMapper::GetExpiredTriggers(
    std::int32_t maximumCount, const Time& before)
{
    return Run("CAutomationManagementMapper::GetExpiredTriggers", nullptr,
               [&](CTransactionWork& work)
               {
                   Identifications expired;
                   const std::string sql = ExpiredTriggersStatement(work.GetDatabaseType());
                   COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true,
                                                kAutomationLoadPieceSize);
                   // OTL binds values by position, so the order follows the placeholders in
                   // ExpiredTriggersStatement: limit then time for MSSQL, time then limit for the
                   // others.
                   if (work.GetDatabaseType() == DatabaseType::MSSQL)
                   {
                       stream << maximumCount;
                       WriteAutomationTime(stream, before);
                   }
                   else
                   {
                       WriteAutomationTime(stream, before);
                       stream << maximumCount;
                   }
                   while (!stream.eof())
                   {
                       auto& identification = expired.emplace_back();
                       // The columns must be read in the order of the SELECT list: first the uuid,
                       // stored as bytes and turned into text, then the transaction id.
                       identification.mutable_uuid()->set_uuid(BinaryToUuid(ReadText(stream)));
                       identification.set_versionguard(static_cast<std::int64_t>(ReadInt32(stream)));
                   }
                   return expired;
               });
}

// Changes the description, configuration and expiration of a group, but not its trigger type. The
// target rows are stored again only if the configuration differs, and the caller learns this
// through configurationChanged.
void CAutomationManagementMapper::ModifyClientTrigger(
    IAuditLog& audit, const std::string& user, const StaticObjectIdentification& triggerGroup,
    const std::string& description, const ClientTriggerConfiguration& configuration, bool hasExpiration,
    bool expirationIsUtc, const Time& expiration, StaticObjectIdentification& result, std::int32_t& taskId,
    std::int32_t& triggerGroupId, bool& configurationChanged)
{
    Run("CAutomationManagementMapper::ModifyClientTrigger", &audit,
        [&](CTransactionWork& work)
        {
            const std::string& uuid = triggerGroup.uuid().uuid();
            CClientTriggerGroupRecord record = LoadClientTriggerGroupForUser(work, user, uuid, true);
            // The type is compared before anything in the record is altered, so a mismatch leaves
            // the audit detail and the stored rows untouched.
            if (configuration.triggertype() != record.triggerGroupType)
                throw std::runtime_error(
                    "CAutomationManagementMapper: ModifyClientTriggerGroup: Trigger type can not be changed "
                    "[UUID=" +
                    uuid + "].");
            CClientTaskRecord taskRecord;
            // A missing task does not stop the change: the audit detail is left out and taskId is
            // returned as -1.
            const bool taskFound = taskRecord.Load(work, record.taskUuid);
            if (taskFound)
                audit.AddDetailToLastLog(TriggerDetail(kClientTriggerChanged, configuration.triggertype(),
                                                       description, taskRecord.name));

            std::string bytes = configuration.SerializeAsString();
            // The comparison has to come before the next line, which overwrites the stored
            // configuration and moves the new bytes away. It works on serialized bytes, so any
            // difference in encoding counts as a change.
            const bool changed = bytes != record.configuration;
            record.configuration = std::move(bytes);
            record.description = description;
            ApplyTriggerGroupExpiration(record, hasExpiration, expirationIsUtc, expiration);
            // Every right is checked before anything is written.
            TriggerEntries triggers;
            // Maps each trigger uuid to its kind, which is needed below to construct a
            // CClientTriggerRecord. A trigger without an entry would make kinds.at throw.
            std::map<std::string, std::int32_t> kinds;
            ClientTriggersGetByTriggerGroup(work, record.id, triggers, kinds);
            for (const auto& [trigger, target] : triggers)
                CheckTargetUse(user, target);
            // The group is stored against the version guard that the caller supplied, while each
            // target row further down uses the guard it has just been loaded with.
            record.Store(work, user, triggerGroup.versionguard());
            for (const auto& [trigger, target] : triggers)
            {
                if (!changed)
                    continue;
                CClientTriggerRecord targetRecord(kinds.at(trigger));
                // The row's fields are not altered here; it is loaded and stored again as it is. A
                // row that can't be loaded is skipped.
                if (targetRecord.Load(work, trigger))
                    targetRecord.Store(work, user, targetRecord.guard);
            }

            record.WriteUuidTo(result);
            taskId = taskFound ? taskRecord.id : -1;
            triggerGroupId = record.id;
            configurationChanged = changed;
        });
}

// Does the removal inside the caller's transaction, so both the single and the multiple removal
// can use it. The audit log may be null, in which case no detail is written. The returned guard is
// read from the record after Remove.
std::int64_t CAutomationManagementMapper::RemoveClientTriggerGroup(IAuditLog* audit, CTransactionWork& work,
                                                                   const std::string& user,
                                                                   const std::string& triggerGroup,
                                                                   std::int64_t providedGuard)
{
    CClientTriggerGroupRecord record = LoadClientTriggerGroupForUser(work, user, triggerGroup, true);
    // Unprocessed targets block the removal only while the background processor is enabled; with
    // it disabled, the group is removed even if some remain.
    if (!IsBackgroundProcessorDisabled() && !record.unprocessedTargets.empty())
        throw Brix::Common::Module::CLocalizedException(
            "CAutomationManagementMapper: RemoveClientTriggerGroup: Previously set targets are still being "
            "processed for triggerGroup [UUID=" +
                boost::uuids::to_string(record.uuid) + "].",
            kTargetsPending);
    CClientTaskRecord taskRecord;
    // A group whose task can't be loaded is still removed, just without an audit detail.
    if (taskRecord.Load(work, record.taskUuid) && audit != nullptr)
    {
        ClientTriggerConfiguration stored;
        stored.ParseFromString(record.configuration);
        audit->AddDetailToLastLog(
            TriggerDetail(kClientTriggerRemoved, stored.triggertype(), record.description, taskRecord.name));
    }

    TriggerEntries triggers;
    std::map<std::string, std::int32_t> kinds;
    ClientTriggersGetByTriggerGroup(work, record.id, triggers, kinds);
    // The rights on all targets are checked in a loop of their own, so a refusal on the last
    // target comes before the first row is removed.
    for (const auto& [trigger, target] : triggers)
        CheckTargetUse(user, target);
    // The target rows go before their group, each with its own loaded guard. Only the group itself
    // is held to the guard that the caller provided.
    for (const auto& [trigger, target] : triggers)
    {
        CClientTriggerRecord targetRecord(kinds.at(trigger));
        if (targetRecord.Load(work, trigger))
            targetRecord.Remove(work, user, targetRecord.guard);
    }
    record.Remove(work, user, providedGuard);
    return record.guard;
}

void CAutomationManagementMapper::RemoveClientTriggerGroup(IAuditLog& audit, const std::string& user,
                                                           const StaticObjectIdentification& request,
                                                           StaticObjectIdentification& result)
{
    // The result is filled after Run has returned, so it stays as it was if the removal throws.
    const std::int64_t guard = Run(kWorkName, &audit,
                                   [&](CTransactionWork& work) {
                                       return RemoveClientTriggerGroup(
                                           &audit, work, user, request.uuid().uuid(), request.versionguard());
                                   });
    *result.mutable_uuid() = request.uuid();
    result.set_versionguard(guard);
}

// Removes several groups in one Run, in two passes. With groups A and B, a missing right on a
// target of B throws in the first pass, before A is touched. Targets still being processed are
// noticed only in the second pass, when RemoveClientTriggerGroup looks at each group.
CAutomationManagementMapper::Identifications CAutomationManagementMapper::RemoveMultipleClientTriggers(
    IAuditLog& audit, const std::string& user, const Identifications& triggerGroups)
{
    return Run(kWorkName, &audit,
               [&](CTransactionWork& work)
               {
                   // The rights on every group and its targets come before the
                   // first removal.
                   for (const StaticObjectIdentification& triggerGroup : triggerGroups)
                   {
                       const CClientTriggerGroupRecord record =
                           LoadClientTriggerGroupForUser(work, user, triggerGroup.uuid().uuid(), true);
                       TriggerEntries triggers;
                       std::map<std::string, std::int32_t> kinds;
                       ClientTriggersGetByTriggerGroup(work, record.id, triggers, kinds);
                       for (const auto& [trigger, target] : triggers)
                           CheckTargetUse(user, target);
                   }
                   Identifications removed;
                   for (const StaticObjectIdentification& triggerGroup : triggerGroups)
                   {
                       const std::string& uuid = triggerGroup.uuid().uuid();
                       // Must come before the removal: RemoveClientTriggerGroup adds its detail to
                       // the last log entry, which has to be the one for this group.
                       audit.AddLog(kClientTriggerDomain, uuid, kClientTriggerRemoval, std::string());
                       const std::int64_t guard =
                           RemoveClientTriggerGroup(&audit, work, user, uuid, triggerGroup.versionguard());
                       auto& identification = removed.emplace_back();
                       *identification.mutable_uuid() = triggerGroup.uuid();
                       identification.set_versionguard(guard);
                   }
                   return removed;
               });
}

// Takes neither a user nor an audit log, and reports a missing or meanwhile changed group by
// returning false, with nothing written.
bool CAutomationManagementMapper::SetClientTriggerExpiration(const StaticObjectIdentification& triggerGroup,
                                                             bool hasExpiration, bool expirationIsUtc,
                                                             const Time& expiration)
{
    return Run(
        kWorkName, nullptr,
        [&](CTransactionWork& work)
        {
            CClientTriggerGroupRecord record;
            // A record newer than the caller's version is left alone. With a caller's guard of
            // 100, a record at 120 gives false, while one at 100 or below is updated.
            if (!record.Load(work, triggerGroup.uuid().uuid()) || record.guard > triggerGroup.versionguard())
                return false;
            ApplyTriggerGroupExpiration(record, hasExpiration, expirationIsUtc, expiration);
            // Unlike Store, StoreRow is given neither a user nor a version guard, so the
            // comparison above is the only version check made in this method.
            record.StoreRow(work);
            return true;
        });
}

void CAutomationManagementMapper::GetClientTriggersByTriggerGroup(std::int32_t triggerGroupId,
                                                                  TriggerTargets& triggers)
{
    // The entries are collected in a list local to the attempt and appended once Run is done, so
    // the caller's existing entries stay and a repeated attempt adds nothing twice.
    TriggerEntries entries = Run(kWorkName, nullptr,
                                 [&](CTransactionWork& work)
                                 {
                                     TriggerEntries attempt;
                                     std::map<std::string, std::int32_t> kinds;
                                     ClientTriggersGetByTriggerGroup(work, triggerGroupId, attempt, kinds);
                                     return attempt;
                                 });
    triggers.insert(triggers.end(), entries.begin(), entries.end());
}

void CAutomationManagementMapper::GetClientTriggersByTriggerGroups(
    const std::vector<std::int32_t>& triggerGroupIds, std::map<std::int32_t, TriggerTargets>& triggers)
{
    std::map<std::int32_t, TriggerTargets> listed =
        Run(kWorkName, nullptr,
            [&](CTransactionWork& work)
            {
                std::map<std::int32_t, TriggerTargets> byGroup;
                for (const std::int32_t id : triggerGroupIds)
                {
                    // A repeated id is queried only once: 4, 7, 4 leads to two lookups.
                    if (byGroup.count(id) != 0)
                        continue;
                    TriggerEntries entries;
                    std::map<std::string, std::int32_t> kinds;
                    ClientTriggersGetByTriggerGroup(work, id, entries, kinds);
                    // An id without triggers still gets an entry with an empty list, so callers
                    // can find every requested id in the map.
                    byGroup.emplace(id, std::move(entries));
                }
                return byGroup;
            });
    // An id the caller's map holds already keeps its list.
    for (auto& [id, entries] : listed)
        triggers.emplace(id, std::move(entries));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
