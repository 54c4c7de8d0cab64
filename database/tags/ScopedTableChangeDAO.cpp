/*
 * Reads and appends rows of the change log through OTL streams, keeping each change's object ids
 * as one serialised Roaring bitmap. Each method opens its own stream on the borrowed connection
 * and picks the SQL text by dialect. Insert turns ids into a bitmap and then into bytes, and
 * GetLatestChange runs the same path backwards. No method issues a commit itself, so ending the
 * transaction is left to the code that owns the connection.
 */
#include "database/tags/ScopedTableChangeDAO.h"

#include <algorithm>
#include <ctime>
#include <roaring/roaring.hh>
#include <stdexcept>
#include <string>

#include "database/connection/OtlNocommitLobStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TableChanges
{
namespace
{

// The MySQL texts carry blanks where the SQL Server texts name the schema.
constexpr const char* kInsertMsSql =
    "INSERT INTO dbo.tbl_changes(change_id, log_type, created_at, objects_count, objects_blob) "
    "VALUES(:p0<bigint>, :p1<int>, :p2<timestamp>, :p3<int>, :p4<raw_long>)";
constexpr const char* kInsertMySql =
    "INSERT INTO     tbl_changes(change_id, log_type, created_at, objects_count, objects_blob) "
    "VALUES(:p0<bigint>, :p1<int>, :p2<timestamp>, :p3<int>, :p4<raw_long>)";
constexpr const char* kExistsMsSql = "SELECT change_id FROM dbo.tbl_changes WHERE change_id = :p<bigint>";
constexpr const char* kExistsMySql = "SELECT change_id FROM tbl_changes WHERE change_id = :p<bigint>";
constexpr const char* kLatestIdMsSql = "SELECT MAX(change_id) AS max_id FROM dbo.tbl_changes";
constexpr const char* kLatestIdMySql = "SELECT MAX(change_id) AS max_id FROM     tbl_changes";
// On an empty table MAX gives NULL, and a comparison with NULL matches no row, so the query
// returns nothing instead of a row of NULLs.
constexpr const char* kLatestMsSql =
    "SELECT change_id, log_type, objects_blob FROM dbo.tbl_changes WHERE change_id = (Select MAX(change_id) "
    "AS max_id FROM dbo.tbl_changes)";
constexpr const char* kLatestMySql =
    "SELECT change_id, log_type, objects_blob FROM     tbl_changes WHERE change_id = (Select MAX(change_id) "
    "AS max_id FROM     tbl_changes)";

constexpr int kLatestChangeMaxLongSize = 32768;

/// The current time in UTC, whole seconds.
otl_datetime UtcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // gmtime_r fills the caller's own buffer, so concurrent calls do not overwrite each other as
    // they could with gmtime.
    if (gmtime_r(&now, &utc) == nullptr)
        throw std::runtime_error("could not convert calendar time to UTC time");
    // tm counts years from 1900 and months from 0: March 2024 is held as 124 and 2 and becomes
    // 2024 and 3.
    return otl_datetime(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

}  // namespace

ScopedTableChangeDAO::ScopedTableChangeDAO(otl_connect* connection, const DatabaseType& type)
    : m_connection(connection), m_type(type)
{
}

std::shared_ptr<roaring::Roaring> ScopedTableChangeDAO::Insert(std::int32_t logType,
                                                               const std::vector<std::uint32_t>& ids,
                                                               std::int64_t changeId)
{
    // Sorted ids build the bitmap in one pass.
    std::vector<std::uint32_t> sorted(ids);
    std::sort(sorted.begin(), sorted.end());
    auto objects = std::make_shared<roaring::Roaring>();
    objects->addMany(sorted.size(), sorted.data());

    // The flag true selects the portable format, which readSafe in GetLatestChange expects, so
    // size, write and read must agree on it. An empty id list still serialises to a small header,
    // so the stored bytes are not empty.
    std::vector<std::uint8_t> bytes(objects->getSizeInBytes(true));
    bytes.resize(objects->write(reinterpret_cast<char*>(bytes.data()), true));
    const otl_datetime now = UtcNow();

    // The last argument sizes the stream's blob limit to exactly this bitmap, so the bytes have to
    // be ready before the stream is opened.
    COtlNocommitLobStream stream(1, IsMySql() ? kInsertMySql : kInsertMsSql, *m_connection, false,
                                 static_cast<int>(bytes.size()));
    // Values bind in the order of the placeholders :p0 to :p4, so this chain must change together
    // with both INSERT texts.
    stream << static_cast<long long>(changeId) << static_cast<int>(logType) << now
           << static_cast<int>(ids.size()) << bytes;
    stream.flush();
    stream.close();
    return objects;
}

bool ScopedTableChangeDAO::Exists(std::int64_t changeId)
{
    otl_nocommit_stream stream(1, IsMySql() ? kExistsMySql : kExistsMsSql, *m_connection);
    stream << static_cast<long long>(changeId);
    // End of data straight after binding the id means that no row matched.
    if (stream.eof())
        return false;
    long long found = 0;
    // The row has to be consumed before eof() can tell whether a second one follows.
    stream >> found;
    if (!stream.eof())
        throw std::runtime_error(
            "ScopedTableChangeDAO::Exists(): more than one change found for given id = " +
            std::to_string(changeId) + " !");
    return true;
}

std::int64_t ScopedTableChangeDAO::GetLatestChangeId()
{
    otl_nocommit_stream stream(1, IsMySql() ? kLatestIdMySql : kLatestIdMsSql, *m_connection);
    long long latest = 0;
    // MAX without grouping yields one row even for an empty table. The NULL in it becomes 0, so
    // callers see 0 when there is no change yet.
    if (!stream.eof())
    {
        stream >> latest;
        // An empty table answers NULL.
        if (stream.is_null())
            latest = 0;
    }
    if (!stream.eof())
        throw std::runtime_error(
            "ScopedTableChangeDAO::GetLatestChangeId(): more than one MAX(change_id) record found!");
    return latest;
}

std::optional<TableChange> ScopedTableChangeDAO::GetLatestChange()
{
    long long changeId = 0;
    int logType = 0;
    std::vector<std::uint8_t> bytes;
    {
        COtlNocommitLobStream stream(1, IsMySql() ? kLatestMySql : kLatestMsSql, *m_connection, true,
                                     kLatestChangeMaxLongSize);
        if (stream.eof())
            return std::nullopt;
        // The targets follow the column order of the SELECT, which differs from the member order
        // of TableChange used in the return below.
        stream >> changeId >> logType >> bytes;
        if (!stream.eof())
            throw std::runtime_error(
                "TableLatestChangeDAO::GetLatestChange(): more than one change found for head change!");
    }
    // Empty bytes are no serialisation at all.
    if (bytes.empty())
        throw std::runtime_error("failed alloc while reading");
    // readSafe is given the byte count so that it stops at the end of the buffer and throws on a
    // truncated bitmap.
    auto objects = std::make_shared<roaring::Roaring>(
        roaring::Roaring::readSafe(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return TableChange{changeId, std::move(objects), logType};
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TableChanges
