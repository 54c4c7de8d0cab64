/*
 * Keeps cloning tickets and the has-tickets flag of their device in step. Insert and update first
 * resolve the numeric id of the source, since FillRecord would otherwise store 0 for it, then
 * write the ticket and call RefreshDevice. Removal and bulk answering end in RefreshDevice too,
 * which asks the ticket table again instead of working the flag out from the change. The methods
 * use the connection they are given, so ticket and flag change in the caller's transaction. The
 * state that changes after construction is the source id, guarded by its mutex.
 */
#include "database/mappers/authentication/CloningValidationMapper.h"

#include <stdexcept>

#include "database/dal/UuidText.h"
#include "database/dal/UuidToIdMapper.h"
#include "database/mappers/authentication/ComputerAggregatedRecord.h"
#include "database/mappers/authentication/RecordTimes.h"
#include "database/mappers/types/MapperType.h"
#include "database/security/CloningTicketAnswerSymbols.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

using Brix::Common::DataDefinition::Authentication::CloningTicketAnswer;
using Brix::Common::Services::Authentication::CloningValidation;

namespace
{

// The id routine and the cache size of the uuid-to-id mapper that resolves
// the source id.
constexpr const char* kIdRoutine = "usp_static_object_ids_get";
constexpr std::int32_t kIdCacheSize = 100;
constexpr const char* kNilUuid = "00000000-0000-0000-0000-000000000000";

}  // namespace

// An empty source uuid is replaced by the nil uuid, so that the later parse gets well-formed uuid
// text.
CCloningValidationMapper::CCloningValidationMapper(
    DatabaseType type, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool, std::string sourceUuid)
    : Generic(type, std::move(pool)), m_sourceUuid(sourceUuid.empty() ? kNilUuid : std::move(sourceUuid))
{
}

std::int32_t CCloningValidationMapper::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::CloningValidationMapper);
}

// The left view of the symbol table leads from answer to number and the right view back, so both
// conversions rest on one table. The at lookup throws for an unknown key and adds nothing.
std::int64_t CCloningValidationMapper::StoredAnswer(Answer answer)
{
    return static_cast<std::int64_t>(Brix::Common::Database::CloningTicketAnswerSymbols().left.at(answer));
}

CCloningValidationMapper::Answer CCloningValidationMapper::AnswerOfStored(std::int64_t stored)
{
    return Brix::Common::Database::CloningTicketAnswerSymbols().right.at(static_cast<std::uint64_t>(stored));
}

void CCloningValidationMapper::ResolveSourceId(otl_connect& connection)
{
    // Held during the database lookup as well: of two threads making their first write together,
    // one resolves the id and the other waits and then finds it.
    std::lock_guard lock(m_sourceIdMutex);
    if (m_sourceId)
        return;
    CUuidToIdMapper ids(m_databaseType, m_pool, kIdCacheSize, kIdRoutine);
    // Assigned only when the lookup returns; if it throws, the id stays unset and the next write
    // tries again.
    m_sourceId = ids.GetIdOnConnection(ParseUuidText(m_sourceUuid), connection);
}

void CCloningValidationMapper::FillRecord(const CloningValidation& ticket, CCloningValidationRecord& record)
{
    record.uuid = ticket.uuid().uuid();
    record.hasAnswer = ticket.has_answer();
    // The 0 is a filler for a ticket without answer; hasAnswer decides whether the column gets
    // NULL.
    record.answer = ticket.has_answer() ? StoredAnswer(ticket.answer()) : 0;
    record.computerUuid = ticket.device_uuid().uuid();
    record.hardwareUuid = ticket.hardware_uuid().uuid();
    // A ticket without a time is stored with the record's time of no value.
    record.occurred = ToOtlDateTimeOrDefault(ticket.has_created_at(), ticket.created_at());
    record.updatedAt = ToOtlDateTimeOrDefault(ticket.has_updated_at(), ticket.updated_at());
    record.targetComputerName = ticket.target_device_name();
    record.sourceUuid = m_sourceUuid;
    // Another thread may be setting the id in ResolveSourceId, so even this read takes the lock.
    // It must not be called with the mutex already held, as std::mutex is not recursive.
    std::lock_guard lock(m_sourceIdMutex);
    record.sourceUuidId = m_sourceId.value_or(0);
}

// The record's source uuid and source id are not handed back, as the ticket gets no field from
// them.
void CCloningValidationMapper::FillEntity(const CCloningValidationRecord& record, CloningValidation& ticket)
{
    ticket.mutable_uuid()->set_uuid(record.uuid);
    // The else branch matters for a ticket object that is reused: without it an unanswered row
    // would keep the answer of the ticket filled before.
    if (record.hasAnswer)
        ticket.set_answer(AnswerOfStored(record.answer));
    else
        ticket.clear_answer();
    ticket.mutable_device_uuid()->set_uuid(record.computerUuid);
    ticket.mutable_hardware_uuid()->set_uuid(record.hardwareUuid);
    *ticket.mutable_created_at() = ToUtcTime(record.occurred);
    *ticket.mutable_updated_at() = ToUtcTime(record.updatedAt);
    ticket.set_target_device_name(record.targetComputerName);
}

std::string CCloningValidationMapper::InsertValidation(const CloningValidation& ticket,
                                                       otl_connect& connection)
{
    ResolveSourceId(connection);
    std::string uuid;
    Generic::Insert(ticket, uuid, connection);
    // Comes after the insert so that the query for unanswered tickets sees the new row.
    RefreshDevice(ticket.device_uuid().uuid(), connection);
    return uuid;
}

void CCloningValidationMapper::UpdateValidation(const CloningValidation& ticket, otl_connect& connection)
{
    ResolveSourceId(connection);
    Generic::Update(ticket, connection);
    RefreshDevice(ticket.device_uuid().uuid(), connection);
}

void CCloningValidationMapper::RemoveValidation(const std::string& ticketUuid, otl_connect& connection)
{
    if (ticketUuid.empty())
        return;
    // The row is read before it is deleted because only the row tells which device the ticket
    // belongs to. The delete runs even when nothing was found; just the refresh is left out then.
    CCloningValidationRecord record;
    const bool found = record.Load(connection, m_databaseType, ticketUuid, RecordLoadType::Plain);
    record.Remove(connection, m_databaseType, ticketUuid);
    if (found)
        RefreshDevice(record.computerUuid, connection);
}

bool CCloningValidationMapper::GetValidation(const std::string& ticketUuid, CloningValidation& ticket,
                                             otl_connect& connection, RecordLoadType loadType)
{
    return Generic::Load(ticketUuid, ticket, connection, loadType);
}

std::vector<CloningValidation> CCloningValidationMapper::GetDeviceValidations(const std::string& deviceUuid,
                                                                              otl_connect& connection)
{
    std::vector<CCloningValidationRecord> records;
    CCloningValidationRecord::GetByComputer(connection, m_databaseType, deviceUuid, records);
    // Sized once up front, so ticket i comes from record i and the order of the rows is kept.
    std::vector<CloningValidation> tickets(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        FillEntity(records[i], tickets[i]);
    return tickets;
}

void CCloningValidationMapper::SetDeviceAnswer(const std::string& deviceUuid, std::optional<Answer> answer,
                                               const std::optional<std::vector<Answer>>& currentAnswers,
                                               otl_connect& connection)
{
    // An empty list would make an IN clause without values, which no engine takes.
    if (currentAnswers && currentAnswers->empty())
        throw std::runtime_error("CCloningValidationMapper::SetDeviceAnswer: empty answer filter");
    // No answer stays an empty optional, which is written as NULL and so makes the tickets
    // unanswered again.
    std::optional<std::int64_t> stored;
    if (answer)
        stored = StoredAnswer(*answer);
    // Without a filter all tickets of the device are changed. With one, only tickets holding a
    // listed answer are; unanswered tickets never match, since NULL is not equal to any value in
    // an SQL IN list.
    std::optional<std::vector<std::int64_t>> storedFilter;
    if (currentAnswers)
    {
        storedFilter.emplace();
        for (const Answer current : *currentAnswers)
            storedFilter->push_back(StoredAnswer(current));
    }
    CCloningValidationRecord::AnswerForComputer(connection, m_databaseType, deviceUuid, stored, storedFilter);
    RefreshDevice(deviceUuid, connection);
}

void CCloningValidationMapper::RefreshDevice(const std::string& deviceUuid, otl_connect& connection)
{
    CComputerAggregatedRecord computer;
    if (!computer.Load(connection, m_databaseType, deviceUuid))
        return;
    const bool unanswered = CCloningValidationRecord::FindUnansweredCloningQuestionsForDevice(
        connection, m_databaseType, deviceUuid);
    // Writes only on a real change: a flag of true with one unanswered ticket left stays
    // untouched, and once that ticket is answered the query gives false and the row is updated.
    if (unanswered == computer.hasCloningTickets)
        return;
    computer.hasCloningTickets = unanswered;
    computer.Update(connection, m_databaseType);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
