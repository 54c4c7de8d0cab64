/*
 * Wraps the stored routines of server tasks and server triggers: validity flags, metadata and
 * lists of uuids. Each function opens a stream in the caller's work, writes the arguments in bind
 * order and, for a reading call, consumes rows to the end. Uuids are text on the outside and 16
 * raw bytes in result rows, so they are converted on the way back. The report names and mail
 * recipients of a task are each kept in one text column, joined and shortened on store by
 * JoinWithLimit and taken apart again by SplitJoinedList.
 */
#include "database/mappers/automation/ServerProcedures.h"

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/RecordRows.h"
#include "database/mappers/automation/AutomationCalls.h"
#include "database/mappers/automation/RecordColumns.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

// Joining and splitting both use this text, and JoinWithLimit counts its length as the number 2
// and that of the cut mark as 3. A change here needs those numbers changed as well.
constexpr const char* kListSeparator = ", ";
constexpr const char* kCutMark = "...";

/// A stream on the routine call in the work: reading calls take long values
/// in pieces, writing calls bind no long value.
COtlNocommitLobStream Open(CTransactionWork& work, const ProcedureCall& call, bool reads)
{
    const std::string sql = call.Sql(work.GetDatabaseType());
    return reads ? COtlNocommitLobStream(1, sql.c_str(), work.GetConnection(), true, kAutomationLoadPieceSize)
                 : COtlNocommitLobStream(1, sql.c_str(), work.GetConnection(), false, 16);
}

/// One uuid argument given as text, then one uuid text per row.
void UuidList(CTransactionWork& work, const ProcedureCall& call, const std::string& argument,
              std::vector<std::string>& uuids)
{
    COtlNocommitLobStream stream = Open(work, call, true);
    stream << UuidToBinary(argument);
    // Found uuids are appended, so whatever the caller's vector already holds stays in front of
    // them.
    while (!stream.eof())
        uuids.push_back(BinaryToUuid(ReadText(stream)));
}

/// Writes the arguments of a validity call.
void SetValidity(CTransactionWork& work, const ProcedureCall& call, const std::string& uuid, bool valid,
                 std::int64_t invalidReason)
{
    COtlNocommitLobStream stream = Open(work, call, false);
    // The flag goes out as 1 or 0 for an integer bind. The reason is cast because std::int64_t is
    // plain long on some platforms, and the cast gives the stream the same type everywhere.
    stream << uuid << (valid ? 1 : 0) << static_cast<long long>(invalidReason);
    stream.close();
}

/// One uuid argument given as text, no result.
void UuidCall(CTransactionWork& work, const ProcedureCall& call, const std::string& argument)
{
    COtlNocommitLobStream stream = Open(work, call, false);
    stream << UuidToBinary(argument);
    stream.close();
}

/// The longest start of `text` of at most `length` bytes that does not end
/// inside a UTF-8 sequence.
std::string CutAtCharacter(const std::string& text, std::size_t length)
{
    if (length >= text.size())
        return text;
    // The byte at the cut is the first one dropped; if it continues a sequence, the cut moves back
    // to the start of that sequence. For the bytes 61 C3 A9 and length 2, A9 is a continuation, so
    // the length falls to 1 and only 61 is kept. The index is in range because length is below the
    // size here.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return text.substr(0, length);
}

}  // namespace

// Joins as many whole elements as fit and marks a cut. With limit 20 the room is 17: "alpha" and
// "beta" bring the text to 13 bytes, "gamma" would need 20, so the result is "alpha, beta,...". A
// result is at most limit - 1 bytes long. The limit must be at least 4, because the subtractions
// are unsigned.
std::string JoinWithLimit(const std::vector<std::string>& elements, std::size_t limit)
{
    std::string joined;
    if (elements.empty())
        return joined;
    const std::size_t room = limit - 3;
    for (const std::string& element : elements)
    {
        // The 2 reserves space for the separator appended after each element, the last one
        // included, so room for the mark is left at every step.
        if (joined.size() + element.size() + 2 > room)
        {
            if (joined.empty())
                // Not even the first element fits: keep as much of it as
                // fits with the mark into a text shorter than the limit (all
                // that the character bind takes), so that a cut list is never
                // stored empty.
                return CutAtCharacter(element, limit - 1 - 3) + kCutMark;
            // Drops only the space of the last separator. The comma stays, and the ",..." it forms
            // with the mark is what SplitJoinedList recognizes as a cut.
            joined.pop_back();
            return joined + kCutMark;
        }
        joined += element;
        joined += kListSeparator;
    }
    // Every element has added a separator, so the text holds at least these two bytes and the
    // surplus one is taken off the end.
    joined.resize(joined.size() - 2);
    return joined;
}

// Reverses JoinWithLimit for whole elements: "alpha, beta,..." gives "alpha" and "beta", and
// elements lost to the cut do not come back. An element must not contain a comma followed by a
// space, or it is split in two. A lone first element that was shortened has no comma before its
// mark and so keeps the "...".
std::vector<std::string> SplitJoinedList(const std::string& text)
{
    std::vector<std::string> elements;
    if (text.empty())
        return elements;
    const std::string separator = kListSeparator;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start))
    {
        elements.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    // The rest after the last separator, or the whole text when there is none, so the list has an
    // element before back() is used.
    elements.push_back(text.substr(start));
    // A cut list ends in ",..." after its last whole element.
    const std::string cutEnd = std::string(",") + kCutMark;
    std::string& last = elements.back();
    if (last == kCutMark)
        elements.pop_back();
    else if (last.size() > cutEnd.size() &&
             last.compare(last.size() - cutEnd.size(), cutEnd.size(), cutEnd) == 0)
        last.resize(last.size() - cutEnd.size());
    return elements;
}

void ServerTaskSetValidity(CTransactionWork& work, const std::string& task, bool valid,
                           std::int64_t invalidReason)
{
    SetValidity(work, AutomationCalls::kServerTaskSetValidity, task, valid, invalidReason);
}

void ServerTaskGetUuidsByReferencedSo(CTransactionWork& work, const std::string& object,
                                      std::vector<std::string>& tasks)
{
    UuidList(work, AutomationCalls::kServerTaskGetUuidsByReferencedSo, object, tasks);
}

void ServerTaskGetUuidsByType(CTransactionWork& work, std::int32_t taskType, std::vector<std::string>& tasks)
{
    // The argument is a number and not a uuid, so UuidList does not fit and the loop is written
    // out.
    COtlNocommitLobStream stream = Open(work, AutomationCalls::kServerTaskGetUuidsByType, true);
    stream << taskType;
    while (!stream.eof())
        tasks.push_back(BinaryToUuid(ReadText(stream)));
}

void ServerTaskGetUuidsByUser(CTransactionWork& work, const std::string& user,
                              std::vector<std::string>& tasks)
{
    UuidList(work, AutomationCalls::kServerTaskGetUuidsByUser, user, tasks);
}

void ServerTaskMetadataStore(CTransactionWork& work, std::int32_t taskId, const std::string& task,
                             const ServerTaskMetadata& metadata)
{
    COtlNocommitLobStream stream = Open(work, AutomationCalls::kServerTaskMetadataStore, false);
    // Both lists are shortened independently to the same limit, so a long list of recipients does
    // not cost any report names. The path is bound as it is.
    stream << taskId << UuidToBinary(task) << JoinWithLimit(metadata.reportNames, kMetadataListLimit)
           << JoinWithLimit(metadata.mailRecipients, kMetadataListLimit) << metadata.fileSystemPath;
    stream.close();
}

bool ServerTaskMetadataGetByUuid(CTransactionWork& work, const std::string& task,
                                 ServerTaskMetadata& metadata)
{
    std::string reportNames;
    std::string mailRecipients;
    bool found = false;
    {
        // The block ends the stream before the joined texts are split. If several rows came back,
        // the last one would win.
        COtlNocommitLobStream stream = Open(work, AutomationCalls::kServerTaskMetadataGetByUuid, true);
        stream << UuidToBinary(task);
        while (!stream.eof())
        {
            // The columns must be read in the order in which they were stored: report names,
            // recipients, path.
            reportNames = ReadText(stream);
            mailRecipients = ReadText(stream);
            metadata.fileSystemPath = ReadText(stream);
            found = true;
        }
    }
    if (!mailRecipients.empty())
        metadata.mailRecipients = SplitJoinedList(mailRecipients);
    if (!reportNames.empty())
        metadata.reportNames = SplitJoinedList(reportNames);
    return found;
}

void ServerTaskMetadataDelete(CTransactionWork& work, const std::string& task)
{
    UuidCall(work, AutomationCalls::kServerTaskMetadataDelete, task);
}

void ServerTaskGetUuidsForTrigger(CTransactionWork& work, const std::string& trigger,
                                  std::vector<std::string>& tasks)
{
    // Uses the same routine as ServerTaskGetUuidsAndTypesForTrigger, whose rows hold a uuid and a
    // type; this variant drops the type.
    COtlNocommitLobStream stream = Open(work, AutomationCalls::kServerTaskGetUuidsForTrigger, true);
    stream << UuidToBinary(trigger);
    while (!stream.eof())
    {
        tasks.push_back(BinaryToUuid(ReadText(stream)));
        // The type column is read so that the stream moves on to the next row.
        ReadInt32(stream);
    }
}

void ServerTaskGetUuidsAndTypesForTrigger(CTransactionWork& work, const std::string& trigger,
                                          ServerTaskTypes& tasks)
{
    COtlNocommitLobStream stream = Open(work, AutomationCalls::kServerTaskGetUuidsForTrigger, true);
    stream << UuidToBinary(trigger);
    while (!stream.eof())
    {
        // The uuid is read into a local first because the order in which function arguments are
        // evaluated is not fixed. With both reads inside emplace_back, the type could be read
        // before the uuid and the columns would be mixed up.
        std::string task = BinaryToUuid(ReadText(stream));
        const auto type = static_cast<ServerTaskType>(ReadInt32(stream));
        tasks.emplace_back(std::move(task), type);
    }
}

void ServerTriggerMetadataStore(CTransactionWork& work, std::int32_t triggerId, const std::string& trigger,
                                const ServerTriggerMetadata& metadata)
{
    COtlNocommitLobStream stream = Open(work, AutomationCalls::kServerTriggerMetadataStore, false);
    // Five values in bind order: trigger id, trigger uuid, description, time specification and
    // configuration. The texts are written unshortened, unlike the lists of a task.
    stream << triggerId << UuidToBinary(trigger) << metadata.description << metadata.timeSpecification
           << metadata.metadataConfiguration;
    stream.close();
}

bool ServerTriggerMetadataGetByUuid(CTransactionWork& work, const std::string& trigger,
                                    ServerTriggerMetadata& metadata)
{
    // Cleared before the call so that a trigger without a metadata row leaves empty texts and not
    // values from an earlier use of the same object.
    metadata.description.clear();
    metadata.timeSpecification.clear();
    metadata.metadataConfiguration.clear();
    COtlNocommitLobStream stream = Open(work, AutomationCalls::kServerTriggerMetadataGetByUuid, true);
    stream << UuidToBinary(trigger);
    bool found = false;
    while (!stream.eof())
    {
        metadata.description = ReadText(stream);
        metadata.timeSpecification = ReadText(stream);
        metadata.metadataConfiguration = ReadText(stream);
        found = true;
    }
    return found;
}

void ServerTriggerMetadataDelete(CTransactionWork& work, const std::string& trigger)
{
    UuidCall(work, AutomationCalls::kServerTriggerMetadataDelete, trigger);
}

void ServerTriggerSetValidity(CTransactionWork& work, const std::string& trigger, bool valid,
                              std::int64_t invalidReason)
{
    SetValidity(work, AutomationCalls::kServerTriggerSetValidity, trigger, valid, invalidReason);
}

void ServerTriggerGetUuidsByReferencedSo(CTransactionWork& work, const std::string& object,
                                         std::vector<std::string>& triggers)
{
    UuidList(work, AutomationCalls::kServerTriggerGetUuidsByReferencedSo, object, triggers);
}

void ServerTriggerGetAllUuids(CTransactionWork& work, bool onlyEnabled, bool onlyValid, bool onlyUserEnabled,
                              std::vector<std::string>& triggers)
{
    COtlNocommitLobStream stream = Open(work, AutomationCalls::kServerTriggerGetAllUuids, true);
    // The three filters are sent as 1 or 0 in the order enabled, valid, enabled by the user. The
    // filtering itself is left to the routine; the loop takes every row it returns.
    stream << (onlyEnabled ? 1 : 0) << (onlyValid ? 1 : 0) << (onlyUserEnabled ? 1 : 0);
    while (!stream.eof())
        triggers.push_back(BinaryToUuid(ReadText(stream)));
}

void ServerTriggerGetUuidsForTask(CTransactionWork& work, const std::string& task,
                                  std::vector<std::string>& triggers)
{
    // The opposite direction of ServerTaskGetUuidsForTrigger. Its rows hold only a uuid, so the
    // shared list reader is enough.
    UuidList(work, AutomationCalls::kServerTriggerGetUuidsForTask, task, triggers);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
