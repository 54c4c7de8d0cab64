// The change history of client tasks and what the replication of static objects reads of them.
#include <fmt/format.h>

#include <boost/uuid/uuid_io.hpp>
#include <chrono>
#include <ctime>

#include "DataDefinition/Replication/replicationstaticobject_automation.pb.h"
#include "DataDefinition/StaticObject/staticobjectstatus_proto.pb.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/AuditEventDetails.h"
#include "database/mappers/RecordRows.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/automation/AutomationManagementMapper.h"
#include "database/mappers/automation/ClientTaskRecord.h"
#include "database/mappers/automation/RecordColumns.h"
#include "database/mappers/automation/ReferenceCalls.h"
#include "database/replication/ReplicationNotFoundException.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/protobuf/ProtobufManager.h"
#include "infrastructure/utilities/replication/ReplicationStaticObjectChange.h"
#include "kernel/module/SecurityException.h"
#include "kernel/module/interfaces/AuditLog.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Clock = std::chrono::system_clock;
using ClientTaskChanges = Brix::Common::DataDefinition::Task::ClientTaskChanges;
using ClientTaskConfiguration = Brix::Common::DataDefinition::Task::ClientTaskConfiguration;

// Rights are checked against this object when the task itself can't be loaded.
const std::string kClientTaskDomain = "00000000-0000-0000-7004-000000000018";
constexpr std::int32_t kCreatedOperation = 1;
constexpr std::int32_t kRemovedOperation = 3;

/// Appends one event: the change id as lower-case text, the time to the
/// second in UTC and, when it holds its required fields, the configuration.
void AppendClientTaskChangeEvent(ClientTaskChanges& changes, const boost::uuids::uuid& changeId,
                                 Clock::time_point occurred, const ClientTaskConfiguration& configuration)
{
    auto* event = changes.add_changes();
    event->mutable_changeuuid()->set_uuid(boost::uuids::to_string(changeId));
    // gmtime_r fills the caller's own buffer, so threads that record changes at the same time
    // don't share a result as they would with gmtime.
    const std::time_t seconds = Clock::to_time_t(occurred);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    auto* time = event->mutable_occurred();
    // std::tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 becomes year
    // 2024, month 1. The day needs no shift.
    time->set_year(utc.tm_year + 1900);
    time->set_month(utc.tm_mon + 1);
    time->set_day(utc.tm_mday);
    time->set_hour(utc.tm_hour);
    time->set_minute(utc.tm_min);
    time->set_second(utc.tm_sec);
    // Protobuf refuses to parse a message that lacks required fields, nested ones included, so one
    // incomplete configuration would make the whole stored history unreadable. Such an event keeps
    // its id and time but has no content.
    if (configuration.IsInitialized())
        *event->mutable_content() = configuration;
}

}  // namespace

// Adds one change to the stored history of the task and ties it to the audit log by a shared id
// and time. The audit entry must have been added before the call, because the id and the time are
// attached to the last log. `previous` is used only when the history has to be started for a task
// that was not just created.
void CAutomationManagementMapper::RecordClientTaskChange(IAuditLog& audit, CTransactionWork& work,
                                                         const std::string& task,
                                                         const ClientTaskConfiguration& configuration,
                                                         const ClientTaskConfiguration& previous)
{
    const boost::uuids::uuid changeId = GenerateRandomUuid();
    // The history keeps whole seconds, so the time is cut down before it is used anywhere. The
    // audit entry, the event and the removal time then agree exactly.
    const Clock::time_point now = std::chrono::floor<std::chrono::seconds>(Clock::now());
    IAuditLog::UuidBytes changeBytes{};
    std::copy(changeId.begin(), changeId.end(), changeBytes.begin());
    audit.AddChangeIdToLastLog(changeBytes);
    audit.AddOccurredToLastLog(now);

    // -1 equals neither the created nor the removed operation, so a kind that is not filled in
    // counts as an ordinary change.
    std::int32_t objectType = -1;
    std::int32_t changeKind = -1;
    CDatabaseRecord::ChangesMapperOf(work).GetObjectType(work, task, objectType, changeKind);

    ClientTaskChanges changes;
    // The stored history is the starting point, since the result is written back as a whole;
    // skipping this read would drop the earlier events.
    if (const auto stored = CAuditEventDetails::Get(work, task); stored && stored->has_clienttaskchanges())
        changes = stored->clienttaskchanges();
    // A task from before histories were kept starts with what it was.
    if (changes.changes_size() == 0 && changeKind != kCreatedOperation)
        AppendClientTaskChangeEvent(changes, boost::uuids::uuid{}, now, previous);
    // For the first recorded edit of an older task this is the second event, after one with the
    // nil uuid and the previous configuration, both with the same time. A creation yields one
    // event, and an edit of a task that has a history adds one.
    AppendClientTaskChangeEvent(changes, changeId, now, configuration);

    CAuditEventDetails::AuditHistories histories;
    *histories.mutable_clienttaskchanges() = std::move(changes);
    // Stays empty except for a removal, so only then does the update carry a removal time.
    std::optional<CAuditEventDetails::Time> removed;
    if (changeKind == kRemovedOperation)
        removed = now;
    CAuditEventDetails::Update(work, task, histories, removed);
}

CAutomationManagementMapper::ClientTaskChanges CAutomationManagementMapper::GetClientTaskHistory(
    const std::string& user, const std::string& task)
{
    // Authorization comes before the history is read. The result of AuthorizeUser is not used, so
    // a refusal can stop the call only by throwing. A task that can't be loaded may still have a
    // history, which is why the check then falls back to the domain instead of failing.
    return Run(kWorkName, nullptr,
               [&](CTransactionWork& work)
               {
                   CClientTaskRecord record;
                   if (record.Load(work, task))
                       Hierarchy().AuthorizeUser(user, task, true, false, false);
                   else
                       Hierarchy().AuthorizeUser(user, kClientTaskDomain, true, false, false);
                   // A task without a stored history ends in an exception, not in an empty result,
                   // so callers need not tell the two apart.
                   const auto stored = CAuditEventDetails::Get(work, task);
                   if (!stored || !stored->has_clienttaskchanges())
                       throw Brix::Common::Security::CSecurityException(
                           fmt::format("No access to client task history [Uuid={}]", task));
                   // Works on a copy, so removing the internal fields changes what the caller gets
                   // and not what is stored.
                   ClientTaskChanges result = stored->clienttaskchanges();
                   Brix::Common::Protobuf::CProtobufManager::RemoveProductInternalFields(&result);
                   return result;
               });
}

// Hands the triggers to the callback one row at a time, removed ones included, without collecting
// them. `status` is the caller's object and is reused for each row, so a callback that needs it
// later must copy it; the data message is new for each row and can be kept.
void CAutomationManagementMapper::LoadAllClientTriggersForReplication(
    const ReplicationObjectCallback& callback, CTransactionWork& work, ReplicationStatus& status)
{
    using Brix::Common::DataDefinition::Replication::ReplicationClientTriggerData;
    const std::string sql = ReferenceCalls::kClientTriggersLoadAllWithRemoved.Sql(work.GetDatabaseType());
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kAutomationLoadPieceSize);
    while (!stream.eof())
    {
        const boost::uuids::uuid trigger = ReadUuid(stream);
        // Read and dropped: the stream delivers columns in order, so the trigger type can't be
        // reached without consuming this one.
        ReadInt32(stream);
        const std::int32_t triggerType = ReadInt32(stream);
        const std::string task = BinaryToUuid(ReadText(stream));
        const std::string target = BinaryToUuid(ReadText(stream));
        const std::int32_t removed = ReadInt32(stream);
        const std::string configuration = ReadText(stream);

        // Set for live rows too, otherwise the flag of a removed trigger would stick to the rows
        // after it.
        status.set_is_removed(removed == 1);
        auto data = std::make_shared<ReplicationClientTriggerData>();
        data->mutable_trigger_relation()->mutable_taskuuid()->set_uuid(task);
        data->mutable_trigger_relation()->mutable_targetuuid()->set_uuid(target);
        data->set_trigger_type(triggerType);
        data->mutable_trigger_configuration()->ParseFromString(configuration);
        callback(trigger, status, data);
    }
}

ReplicationData CAutomationManagementMapper::LoadClientTaskReplicationData(CTransactionWork& work,
                                                                           const ReplicationChange& change)
{
    // The row alone is read: agents get no guard, and the cache's works
    // need not carry a change log.
    CClientTaskRecord record;
    // `removed` has a meaning only after a row was read, so LoadRow has to come first. A removed
    // task is reported just like one that does not exist.
    if (!record.LoadRow(work, change.object_uuid) || record.removed)
    {
        const std::string uuid = boost::uuids::to_string(change.object_uuid);
        throw Brix::Common::Database::CReplicationNotFoundException(
            uuid, fmt::format("LoadClientTask: Client task with uuid {} does not exist.", uuid));
    }
    // The message holds its own copies of the values, so it outlives the local record.
    return record.GetObjectData();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
