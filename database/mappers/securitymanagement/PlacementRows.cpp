/*
 * Runs the placement statements on the caller's open transaction. The selects bind one uuid and
 * read the first row or all rows; the changing statements bind their values in placeholder order
 * and flush. Nothing here commits, so the changes stand or fall with the caller's work. The
 * changing functions return no row count, so an update or delete that matches no row passes
 * silently.
 */
#include "database/mappers/securitymanagement/PlacementRows.h"

#include <memory>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/mappers/RecordRows.h"
#include "database/mappers/securitymanagement/PlacementStatements.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

constexpr int kMaxLongSize = 32768;

// Binary columns may come as long values, which the stream reads one row at
// a time.
std::unique_ptr<COtlNocommitLobStream> OpenWithUuid(CTransactionWork& work, const char* sql,
                                                    const std::string& uuid)
{
    // A buffer of one row is what reading long values requires. The fourth argument is true for
    // the selects here and false for the statements that change rows.
    auto stream = std::make_unique<COtlNocommitLobStream>(1, sql, work.GetConnection(), true, kMaxLongSize);
    *stream << uuid;
    // The caller goes on reading after this function ends, so the stream is handed over on the
    // heap and closes with its owner.
    return stream;
}

}  // namespace

std::optional<std::int32_t> SelectFirstInteger(CTransactionWork& work, const char* sql,
                                               const std::string& uuid)
{
    const auto stream = OpenWithUuid(work, sql, uuid);
    // None means that no row came back, which differs from a zero: a count(*) select gives one row
    // even when nothing matches, so its result is 0.
    if (stream->eof())
        return std::nullopt;
    return ReadInt32(*stream);
}

std::optional<std::string> SelectFirstBytes(CTransactionWork& work, const char* sql, const std::string& uuid)
{
    const auto stream = OpenWithUuid(work, sql, uuid);
    if (stream->eof())
        return std::nullopt;
    return ReadText(*stream);
}

std::optional<std::pair<std::int32_t, std::string>> SelectFirstIntegerAndBytes(CTransactionWork& work,
                                                                               const char* sql,
                                                                               const std::string& uuid)
{
    const auto stream = OpenWithUuid(work, sql, uuid);
    if (stream->eof())
        return std::nullopt;
    // Read in a statement of its own because the stream delivers columns in order. With both reads
    // as arguments of make_pair, C++ would leave their order open and the bytes could be read
    // first.
    const std::int32_t integer = ReadInt32(*stream);
    return std::make_pair(integer, ReadText(*stream));
}

std::vector<std::string> SelectAllBytes(CTransactionWork& work, const char* sql, const std::string& uuid)
{
    const auto stream = OpenWithUuid(work, sql, uuid);
    std::vector<std::string> rows;
    while (!stream->eof())
        rows.push_back(ReadText(*stream));
    return rows;
}

void RunWithUuid(CTransactionWork& work, const std::string& sql, const std::string& uuid)
{
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false, kMaxLongSize);
    stream << uuid;
    stream.flush();
}

namespace
{

// Serves both moves, since their statements take the target group's id and uuid first. The
// selector is the former group's uuid or the object's uuid, depending on the statement.
void RunMove(CTransactionWork& work, const std::string& sql, std::int32_t groupId,
             const std::string& groupUuid, const std::string& selector)
{
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false, kMaxLongSize);
    stream << groupId << groupUuid << selector;
    stream.flush();
}

}  // namespace

void InsertPlacement(CTransactionWork& work, std::int32_t objectId, const std::string& objectUuid,
                     std::int32_t objectType, std::int32_t objectSubtype, std::int32_t groupId,
                     const std::string& groupUuid)
{
    const std::string sql = PlacementSql::InsertPlacement(work.GetDatabaseType());
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false, kMaxLongSize);
    // The order must match :p1 to :p6 of the insert. Four of the values are integers, so swapping
    // two of those would compile and store wrong data.
    stream << objectId << objectUuid << objectType << objectSubtype << groupId << groupUuid;
    stream.flush();
}

// The id and uuid must name the same group; both are written as given, with no check here.
void MoveGroupPlacements(CTransactionWork& work, std::int32_t groupId, const std::string& groupUuid,
                         const std::string& formerGroupUuid)
{
    RunMove(work, PlacementSql::MoveObjectsOfGroup(work.GetDatabaseType()), groupId, groupUuid,
            formerGroupUuid);
}

void MovePlacement(CTransactionWork& work, std::int32_t groupId, const std::string& groupUuid,
                   const std::string& objectUuid)
{
    RunMove(work, PlacementSql::MoveObject(work.GetDatabaseType()), groupId, groupUuid, objectUuid);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
