/*
 * Maps a trigger group to its row through stored calls whose values are bound and read strictly by
 * position. Loading runs through ReadRow, which other queries with the same columns can share, and
 * storing writes the same fields except the task type. Absent values travel as NULL: the
 * expiration times, the pending target changes and, on reading, the type of a missing task.
 */
#include "database/mappers/automation/ClientTriggerGroupRecord.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <stdexcept>
#include <utility>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/RecordRows.h"
#include "database/mappers/automation/AutomationCalls.h"
#include "database/mappers/automation/RecordColumns.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CClientTriggerGroupRecord::CClientTriggerGroupRecord()
    : CDatabaseRecord(kObjectType, 1, "tbl_automation_client_trigger_groups", "trigger_group_uuid")
{
}

// Delegates to the default constructor, which fixes the object type, table and key column. Pending
// target changes start empty and are set separately.
CClientTriggerGroupRecord::CClientTriggerGroupRecord(std::int32_t triggerGroupType, std::string description,
                                                     std::string configuration, std::int32_t taskId,
                                                     const boost::uuids::uuid& taskUuid,
                                                     std::int32_t taskType, bool hasExpiration,
                                                     bool expirationIsUtc, Time expiration,
                                                     Time expirationMaxUtc)
    : CClientTriggerGroupRecord()
{
    this->triggerGroupType = triggerGroupType;
    this->description = std::move(description);
    this->configuration = std::move(configuration);
    this->taskId = taskId;
    this->taskUuid = taskUuid;
    this->taskType = taskType;
    this->hasExpiration = hasExpiration;
    this->expirationIsUtc = expirationIsUtc;
    this->expiration = expiration;
    this->expirationMaxUtc = expirationMaxUtc;
}

// The reads must follow the column order exactly, as each one moves the stream on. The task type
// is the seventh column here but is not among the values StoreRow writes, so the two orders differ
// from that point.
void CClientTriggerGroupRecord::ReadRow(COtlNocommitLobStream& stream)
{
    id = ReadInt32(stream);
    uuid = ReadUuid(stream);
    description = ReadText(stream);
    triggerGroupType = ReadInt32(stream);
    taskId = ReadInt32(stream);
    taskUuid = ReadUuid(stream);
    long long type = 0;
    stream >> type;
    // The null flag belongs to the value read last, so it is tested before the next read. A
    // missing task gives -1, which stays distinct from a type of 0.
    taskType = stream.is_null() ? -1 : static_cast<std::int32_t>(type);
    removed = ReadInt32(stream) != 0;
    hasExpiration = ReadInt32(stream) != 0;
    expirationIsUtc = ReadInt32(stream) != 0;
    expiration = ReadAutomationTime(stream);
    expirationMaxUtc = ReadAutomationTime(stream);
    configuration = ReadText(stream);
    std::string pending;
    stream >> pending;
    if (!stream.is_null())
        unprocessedTargets = std::move(pending);
}

bool CClientTriggerGroupRecord::LoadRow(CTransactionWork& work, const boost::uuids::uuid& rowUuid)
{
    return LoadAutomationRow(work, AutomationCalls::kClientTriggerGroupGetByUuid, rowUuid,
                             [this](COtlNocommitLobStream& stream) { ReadRow(stream); });
}

void CClientTriggerGroupRecord::StoreRow(CTransactionWork& work)
{
    const std::string sql = AutomationCalls::kClientTriggerGroupStore.Sql(work.GetDatabaseType());
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false,
                                 StoreLongSize({configuration.size(), unprocessedTargets.size()}));
    stream << id << uuid << description << triggerGroupType << taskId << taskUuid << (removed ? 1 : 0)
           << (hasExpiration ? 1 : 0) << (expirationIsUtc ? 1 : 0);
    // A default time is not-a-date-time. It replaces both times when `hasExpiration` is false, so
    // values left in the fields do not reach the row.
    const Time none;
    WriteAutomationTime(stream, hasExpiration ? expiration : none);
    WriteAutomationTime(stream, hasExpiration ? expirationMaxUtc : none);
    stream << configuration;
    // Empty text is written as NULL, which a newly created record reads back as an empty string.
    if (unprocessedTargets.empty())
        stream << otl_null();
    else
        stream << unprocessedTargets;
    stream.close();
}

// Appends to `uuids` without clearing it, so results of several calls can be gathered in one list.
// Asking for inactive groups throws before a statement is run.
void CClientTriggerGroupRecord::GetAllUuids(CTransactionWork& work, const ProcedureCall& call,
                                            bool activeOnly, std::vector<std::string>& uuids)
{
    if (!activeOnly)
        throw std::runtime_error(
            "CClientTriggerGroupRecord: GetAllUuids: Retrieval of expired triggers is not yet supported.");
    const std::string sql = call.Sql(work.GetDatabaseType());
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kAutomationLoadPieceSize);
    // The current time is taken in UTC to whole seconds and is the only value bound to the call.
    const Time now = boost::posix_time::second_clock::universal_time();
    // The clock's date goes through the same checks as a stored one.
    const boost::gregorian::date date(now.date().year(), now.date().month(), now.date().day());
    WriteAutomationTime(stream, Time(date, now.time_of_day()));
    while (!stream.eof())
        uuids.push_back(BinaryToUuid(ReadText(stream)));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
