/*
 * Reads and replaces one serialized message per object uuid in a single table. Both operations run
 * on the connection of the caller's transaction and do not commit, so a replacement takes effect
 * or is undone together with the caller's other changes.
 */
#include "database/mappers/staticgroups/AuditEventDetails.h"

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dal/UuidText.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

// 16,777,216 bytes, the same buffer limit for reading and writing.
constexpr int kMaxLongSize = 16 * 1024 * 1024;

std::string Table(CTransactionWork& work)
{
    return work.GetDatabaseType() == DatabaseType::MSSQL ? "dbo.tbl_audit_event_details"
                                                         : "tbl_audit_event_details";
}

}  // namespace

// Without a row, histories keeps its former content; with one, it is cleared before parsing.
bool CAuditEventDetails::Get(CTransactionWork& work, const std::string& objectUuid, AuditHistories& histories)
{
    const std::string sql = "SELECT event_details FROM " + Table(work) + " WHERE object_uuid = :p1<raw[16]>";
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kMaxLongSize);
    stream << ParseUuidText(objectUuid);
    if (stream.eof())
        return false;
    std::string bytes;
    stream >> bytes;
    histories.Clear();
    return histories.ParseFromString(bytes);
}

// Deletes and inserts, so it works whether or not a row exists. The uuid is parsed first, so a
// malformed text fails before anything is deleted.
void CAuditEventDetails::Update(CTransactionWork& work, const std::string& objectUuid,
                                const AuditHistories& histories, std::optional<Time> removed)
{
    const auto uuid = ParseUuidText(objectUuid);
    {
        const std::string sql = "DELETE FROM " + Table(work) + " WHERE object_uuid = :p1<raw[16]>";
        COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false, kMaxLongSize);
        stream << uuid;
        stream.close();
    }
    std::string bytes;
    histories.SerializeToString(&bytes);
    const std::string sql = "INSERT INTO " + Table(work) +
                            " (object_uuid, event_details, removal_time) VALUES (:p1<raw[16]>, :p2<raw>, "
                            ":p3<bigint>)";
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false, kMaxLongSize);
    stream << uuid << bytes;
    // Whole seconds since the epoch, with fractions cut off; without a time the third parameter is
    // still bound, as NULL.
    if (removed)
        stream << static_cast<long long>(
            std::chrono::duration_cast<std::chrono::seconds>(removed->time_since_epoch()).count());
    else
        stream << otl_null();
    stream.close();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
