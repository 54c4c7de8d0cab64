/*
 * Builds and runs the SQL for the cloning-ticket status table. The functions ending in Sql produce
 * the text for MySQL or SQL Server, and the matching method opens a stream on it, binds the values
 * and closes it or reads rows; the two top lists call stored routines instead. The reads of whole
 * tickets meet in ReadRow, which expects the nine columns in the order of the select constants.
 * Placeholders are filled by position, so a change to a statement, a column list or a binding
 * sequence must be made in all the places that depend on it, for both engines.
 */
#include "database/mappers/authentication/CloningValidationRecord.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <stdexcept>

#include "database/mappers/authentication/EngineStatement.h"
#include "database/mappers/authentication/RecordStream.h"
#include "database/reportexec/PtimeToUtcTimeChecked.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

namespace
{
// The first placeholder is the row limit and the second the number of days, the reverse of the
// parameter order of GetUnansweredTop and GetAllTop.
constexpr ProcedureCall kUnansweredTop{"usp_authentication_unanswered_cloning_questions_top",
                                       ":p1<int>,:p2<int>"};
constexpr ProcedureCall kAllTop{"usp_authentication_all_cloning_questions_top", ":p1<int>,:p2<int>"};
}  // namespace

std::vector<ProcedureCall> CCloningValidationRecord::Routines()
{
    return {kUnansweredTop, kAllTop};
}

namespace
{

// Every ticket row is written with this severity.
constexpr long long kTicketSeverity = 3;

// The table names stand before the select texts because these are built from them when the program
// starts, and objects in one source file are initialised from top to bottom.
const std::string kMySqlTable = "`tblf_computercloningtickets_status`";
const std::string kMsSqlTable = "[dbo].[tblf_computercloningtickets_status]";

// The columns that every ticket read returns, in this order.
const std::string kMySqlSelect =
    "select `Answer`, `ComputerUuid`, `HardwareUuid`, `Occurred`, `UpdatedAt`, `TargetComputerName`, "
    "`SourceUuid`, `SourceUuid_id`, `TicketUuid` from " +
    kMySqlTable + " ";
// Must list the same columns in the same order as the MySQL text, since ReadRow does not know
// which engine it reads from.
const std::string kMsSqlSelect =
    "select [Answer], [ComputerUuid], [HardwareUuid], [Occurred], [UpdatedAt], [TargetComputerName], "
    "[SourceUuid], [SourceUuid_id], [TicketUuid] from " +
    kMsSqlTable + " ";

// The optional keeps "no answer" apart from every number: an empty one becomes a typed NULL of the
// placeholder, which the search for unanswered tickets looks for.
void WriteAnswer(COtlNocommitLobStream& stream, std::optional<std::int64_t> answer)
{
    if (answer)
        stream << static_cast<long long>(*answer);
    else
        stream << otl_null();
}

}  // namespace

std::string CCloningValidationRecord::StoreSql(DatabaseType type)
{
    // The next sequence number comes from the same statement, so that the
    // row and its number are written at once.
    const std::string values =
        " select :p1<bigint>, :p2<raw[16]>, :p3<raw[16]>, :p4<timestamp>, :p5<bigint>, :p6<raw[16]>, "
        ":p7<raw[16]>, :p8<timestamp>, :p9<char[255]>, :p10<int>, ";
    // The max aggregate without GROUP BY gives exactly one row even on an empty table, so one row
    // is always inserted. With no rows max is NULL, which becomes 0, and the number is 1; with a
    // highest CSN of 41 both CSN and sequence_no get 42.
    return EngineStatement(
        type,
        "insert into " + kMySqlTable +
            " (`Answer`, `ComputerUuid`, `HardwareUuid`, `Occurred`, `Severity`, `SourceUuid`, `TicketUuid`, "
            "`UpdatedAt`, `TargetComputerName`, `SourceUuid_id`, `CSN`, `sequence_no`)" +
            values + "ifnull(max(`CSN`), 0) + 1, ifnull(max(`CSN`), 0) + 1 from " + kMySqlTable,
        "insert into " + kMsSqlTable +
            " ([Answer], [ComputerUuid], [HardwareUuid], [Occurred], [Severity], [SourceUuid], [TicketUuid], "
            "[UpdatedAt], [TargetComputerName], [SourceUuid_id], [CSN], [sequence_no])" +
            values + "isnull(max([CSN]), 0) + 1, isnull(max([CSN]), 0) + 1 from " + kMsSqlTable,
        "CCloningValidationRecord::Store");
}

// Leaves Severity, CSN and sequence_no as the insert wrote them. The ticket uuid is the key and
// therefore comes last, as :p9, whereas the insert has it as :p7.
std::string CCloningValidationRecord::UpdateSql(DatabaseType type)
{
    return EngineStatement(
        type,
        "update " + kMySqlTable +
            " set `Answer` = :p1<bigint>, `ComputerUuid` = :p2<raw[16]>, `HardwareUuid` = :p3<raw[16]>, "
            "`Occurred` = :p4<timestamp>, `UpdatedAt` = :p5<timestamp>, `TargetComputerName` = "
            ":p6<char[255]>, "
            "`SourceUuid` = :p7<raw[16]>, `SourceUuid_id` = :p8<int> where `TicketUuid` = :p9<raw[16]> ",
        "update " + kMsSqlTable +
            " set [Answer] = :p1<bigint>, [ComputerUuid] = :p2<raw[16]>, [HardwareUuid] = :p3<raw[16]>, "
            "[Occurred] = :p4<timestamp>, [UpdatedAt] = :p5<timestamp>, [TargetComputerName] = "
            ":p6<char[255]>, "
            "[SourceUuid] = :p7<raw[16]>, [SourceUuid_id] = :p8<int> where [TicketUuid] = :p9<raw[16]> ",
        "CCloningValidationRecord::Update");
}

// Turns the load type into the engine's way of locking. MySQL takes the lock clause after the
// condition, SQL Server a table hint before it. Type 1 gives LOCK IN SHARE MODE on MySQL and type
// 2 FOR UPDATE, while SQL Server gets the same updlock, serializable hint for both; type 0 adds
// nothing.
std::string CCloningValidationRecord::LoadSql(DatabaseType type, RecordLoadType loadType)
{
    static const char* const kMySqlLocks[] = {"", "LOCK IN SHARE MODE", "FOR UPDATE"};
    // As an unsigned index a negative value becomes very large, so the one comparison below
    // refuses values on both sides of the range, for either engine.
    const auto lock = static_cast<std::size_t>(loadType);
    if (lock >= std::size(kMySqlLocks))
        throw std::runtime_error("CCloningValidationRecord::Load: Unknown load type");
    return EngineStatement(type, kMySqlSelect + "where `TicketUuid` = :p1<raw[16]> " + kMySqlLocks[lock],
                           kMsSqlSelect + (lock == 0 ? "" : "WITH (updlock,serializable) ") +
                               "where [TicketUuid] = :p1<raw[16]> ",
                           "CCloningValidationRecord::Load");
}

std::string CCloningValidationRecord::RemoveSql(DatabaseType type)
{
    return EngineStatement(type, "delete from " + kMySqlTable + " where `TicketUuid` = :p1<raw[16]> ",
                           "delete from " + kMsSqlTable + " where [TicketUuid] = :p1<raw[16]> ",
                           "CCloningValidationRecord::Remove");
}

std::string CCloningValidationRecord::GetByComputerSql(DatabaseType type)
{
    return EngineStatement(type, kMySqlSelect + "where `ComputerUuid` = :p1<raw[16]> ",
                           kMsSqlSelect + "where [ComputerUuid] = :p1<raw[16]> ",
                           "CCloningValidationRecord::GetByComputer");
}

// Both texts give a single number, 1 or 0. SQL Server cannot select the result of EXISTS directly,
// so a CASE turns it into one.
std::string CCloningValidationRecord::FindUnansweredSql(DatabaseType type)
{
    return EngineStatement(
        type,
        "select exists(    select 1 from " + kMySqlTable +
            " s where s.`ComputerUuid` = :p1<raw[16]> and answer is null);",
        "select case when exists(    select 1 from " + kMsSqlTable +
            " s where s.[ComputerUuid] = :p1<raw[16]> and answer is null) then 1 else 0 end;",
        "CCloningValidationRecord::FindUnansweredCloningQuestionsForDevice");
}

// Builds the filter to the number of answers it will be given. An absent size leaves the condition
// out altogether; a size of 0 would yield an empty IN list, so callers must pass at least one
// value.
std::string CCloningValidationRecord::AnswerForComputerSql(DatabaseType type,
                                                           std::optional<std::size_t> filterSize)
{
    std::string sql = EngineStatement(
        type,
        "update " + kMySqlTable +
            " set `answer` = :p1<bigint>, `UpdatedAt` = :p2<timestamp> where `ComputerUuid` = :p3<raw[16]> ",
        "update " + kMsSqlTable +
            " set [answer] = :p1<bigint>, [UpdatedAt] = :p2<timestamp> where [ComputerUuid] = :p3<raw[16]> ",
        "CCloningValidationRecord::AnswerForComputer");
    if (filterSize)
    {
        sql += type == DatabaseType::MySQL ? "and `answer` in (" : "and [answer] in (";
        // The numbering starts at 4 because :p1 to :p3 are the answer, the time and the device. A
        // size of 2 gives "in (:p4<bigint>, :p5<bigint>)".
        for (std::size_t i = 0; i < *filterSize; ++i)
            sql += (i == 0 ? ":p" : ", :p") + std::to_string(i + 4) + "<bigint>";
        sql += ")";
    }
    return sql + ";";
}

// Reads one whole row; each read moves the stream on by a column, so none may be skipped or
// exchanged.
void CCloningValidationRecord::ReadRow(COtlNocommitLobStream& stream)
{
    long long value = 0;
    stream >> value;
    // The NULL test belongs to the answer column and has to come before the next read. A NULL ends
    // as hasAnswer false and answer 0, so the 0 alone does not tell whether there is an answer.
    hasAnswer = stream.is_null() == 0;
    answer = hasAnswer ? value : 0;
    computerUuid = ReadUuidColumn(stream);
    hardwareUuid = ReadUuidColumn(stream);
    occurred = ReadDateTime(stream);
    updatedAt = ReadDateTime(stream);
    stream >> targetComputerName;
    sourceUuid = ReadUuidColumn(stream);
    stream >> sourceUuidId;
    uuid = ReadUuidColumn(stream);
}

void CCloningValidationRecord::ReadTickets(COtlNocommitLobStream& stream,
                                           std::vector<CCloningValidationRecord>& tickets)
{
    // Rows are added behind what the vector already holds. Each gets its own record, which can
    // then be moved into the list.
    while (!stream.eof())
    {
        CCloningValidationRecord ticket;
        ticket.ReadRow(stream);
        tickets.push_back(std::move(ticket));
    }
}

void CCloningValidationRecord::Store(otl_connect& connection, DatabaseType type)
{
    COtlNocommitLobStream stream(1, StoreSql(type).c_str(), connection, false, kRecordMaxLongSize);
    // The sequence from here follows :p1 to :p10 of StoreSql, with the fixed severity as :p5
    // between the time of occurrence and the source uuid.
    WriteAnswer(stream, hasAnswer ? std::optional<std::int64_t>(answer) : std::nullopt);
    WriteUuid(stream, computerUuid);
    WriteUuid(stream, hardwareUuid);
    stream << occurred << kTicketSeverity;
    WriteUuid(stream, sourceUuid);
    WriteUuid(stream, uuid);
    stream << updatedAt << targetComputerName << sourceUuidId;
    // Closed explicitly, so that an error raised by closing leaves through this method and not out
    // of a destructor.
    stream.close();
}

// Binds in the order of UpdateSql, which differs from Store: updatedAt follows occurred directly
// and no severity is sent. When no row has the ticket uuid, the statement changes nothing and no
// error is reported here.
void CCloningValidationRecord::Update(otl_connect& connection, DatabaseType type)
{
    COtlNocommitLobStream stream(1, UpdateSql(type).c_str(), connection, false, kRecordMaxLongSize);
    WriteAnswer(stream, hasAnswer ? std::optional<std::int64_t>(answer) : std::nullopt);
    WriteUuid(stream, computerUuid);
    WriteUuid(stream, hardwareUuid);
    stream << occurred << updatedAt << targetComputerName;
    WriteUuid(stream, sourceUuid);
    stream << sourceUuidId;
    WriteUuid(stream, uuid);
    stream.close();
}

bool CCloningValidationRecord::Load(otl_connect& connection, DatabaseType type, const std::string& key,
                                    RecordLoadType loadType)
{
    COtlNocommitLobStream stream(1, LoadSql(type, loadType).c_str(), connection, true, kRecordMaxLongSize);
    // The select runs once its only input is bound, so the key must be written before eof is
    // asked.
    WriteUuid(stream, key);
    // Stays false when there is no row, and the fields of the record are then left as they were.
    bool found = false;
    // A ticket uuid has one row; should there be more, the last one is kept.
    while (!stream.eof())
    {
        ReadRow(stream);
        found = true;
    }
    return found;
}

void CCloningValidationRecord::Remove(otl_connect& connection, DatabaseType type, const std::string& key)
{
    COtlNocommitLobStream stream(1, RemoveSql(type).c_str(), connection, false, kRecordMaxLongSize);
    WriteUuid(stream, key);
    stream.close();
}

void CCloningValidationRecord::GetByComputer(otl_connect& connection, DatabaseType type,
                                             const std::string& computerUuid,
                                             std::vector<CCloningValidationRecord>& tickets)
{
    COtlNocommitLobStream stream(1, GetByComputerSql(type).c_str(), connection, true, kRecordMaxLongSize);
    // The vector is not cleared; ReadTickets appends to it.
    WriteUuid(stream, computerUuid);
    ReadTickets(stream, tickets);
}

bool CCloningValidationRecord::FindUnansweredCloningQuestionsForDevice(otl_connect& connection,
                                                                       DatabaseType type,
                                                                       const std::string& computerUuid)
{
    COtlNocommitLobStream stream(1, FindUnansweredSql(type).c_str(), connection, true, kRecordMaxLongSize);
    WriteUuid(stream, computerUuid);
    // An EXISTS query gives a row even for a device without tickets, so an empty result is an
    // error and must not be taken as "no unanswered tickets".
    if (stream.eof())
        throw std::runtime_error(
            "CCloningValidationRecord::FindUnansweredCloningQuestionsForDevice: missing result.");
    int exists = 0;
    stream >> exists;
    return exists != 0;
}

// Gives many tickets of one device the same answer in a single statement. An empty answer writes
// NULL, and currentAnswers limits the change to tickets that hold one of the listed numbers.
void CCloningValidationRecord::AnswerForComputer(
    otl_connect& connection, DatabaseType type, const std::string& computerUuid,
    std::optional<std::int64_t> answer, const std::optional<std::vector<std::int64_t>>& currentAnswers)
{
    // The placeholder count comes from the same vector that is bound below, so text and values
    // agree; with three answers the statement ends at :p6.
    const std::string sql = AnswerForComputerSql(
        type, currentAnswers ? std::optional<std::size_t>(currentAnswers->size()) : std::nullopt);
    // UTC in whole seconds, taken once, so all tickets changed by this call carry the same update
    // time.
    const otl_datetime now = PtimeToUtcTimeChecked(boost::posix_time::second_clock::universal_time());
    COtlNocommitLobStream stream(1, sql.c_str(), connection, false, kRecordMaxLongSize);
    WriteAnswer(stream, answer);
    stream << now;
    WriteUuid(stream, computerUuid);
    // These fill :p4 and onwards, after answer, time and device. Without a filter the statement is
    // complete with those three.
    if (currentAnswers)
        for (const std::int64_t current : *currentAnswers)
            stream << static_cast<long long>(current);
    stream.close();
}

void CCloningValidationRecord::GetUnansweredTop(otl_connect& connection, DatabaseType type, std::int32_t days,
                                                std::int32_t limit,
                                                std::vector<CCloningValidationRecord>& tickets)
{
    CRoutineCall call(connection, type, kUnansweredTop, true);
    // The limit goes first although days comes first in the signature. Both are 32-bit integers,
    // so the compiler would not notice an exchange: days 7 and limit 100 must arrive as :p1 = 100
    // and :p2 = 7.
    call << limit << days;
    ReadTickets(call, tickets);
}

void CCloningValidationRecord::GetAllTop(otl_connect& connection, DatabaseType type, std::int32_t days,
                                         std::int32_t limit, std::vector<CCloningValidationRecord>& tickets)
{
    CRoutineCall call(connection, type, kAllTop, true);
    // Same order as for the unanswered list, limit before days. The routine's rows must have the
    // columns of the select texts, because ReadRow reads them too.
    call << limit << days;
    ReadTickets(call, tickets);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
