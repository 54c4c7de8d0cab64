/*
 * Loads the tag rows and replaces sets of them, each operation as a retried attempt on a pooled
 * connection. A write first deletes the stored rows of all given uuids and then inserts the rows
 * that carry a bitmap, so one path serves new, changed and removed rows. Both steps belong to the
 * same attempt, and the streams do not commit by themselves. Reading and writing must agree on the
 * portable bitmap format and on the column order of the statements.
 */
#include "database/tags/g2/TagsG2DataMapper.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include <boost/make_shared.hpp>
#include <boost/uuid/uuid.hpp>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dal/TemporaryTable.h"
#include "database/dal/TemporaryTableBatch.h"
#include "database/tags/g2/TagsG2DataRow.h"
#include "database/tags/g2/TagsG2DataStatements.h"
#include "database/transactions/RetriedAttempts.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/logging/Stopwatch.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
{

using Brix::Common::TraceLog::CStopwatch;
using Brix::Common::TraceLog::StopwatchTimes;

namespace
{
constexpr int kReadMaxLongSize = 32768;
// Room the insert's long-value size keeps above the largest bitmap.
constexpr std::size_t kLongSizeMargin = 64;

// One hook for the whole process: every mapper instance passes it to its attempts.
CAttemptHook g_attemptHook;

// A row uuid of the temporary table, written as its 16 bytes.
struct UuidRow
{
    // Points into the caller's rows instead of copying, so those rows must stay in place until the
    // batch insert has finished.
    const boost::uuids::uuid* uuid;
};
otl_nocommit_stream& operator<<(otl_nocommit_stream& stream, const UuidRow& row)
{
    stream.write_bytes(row.uuid->data, 16);
    return stream;
}

void DeleteInList(otl_connect& connection, const std::vector<TagsG2DataRow>& rows)
{
    // The statement has one placeholder per row, and the loop below must fill exactly that many.
    // The rows must not be empty, since an IN list without members is not valid SQL.
    const std::string sql = Statements::DeleteInList(rows.size());
    otl_nocommit_stream stream(1, sql.c_str(), connection);
    for (const TagsG2DataRow& row : rows)
        stream.write_bytes(row.rowUuid.data, 16);
    stream.close();
}

void DeleteThroughTemporaryTable(otl_connect& connection, DatabaseType type,
                                 const std::vector<TagsG2DataRow>& rows)
{
    CTemporaryTable table(connection, type, Statements::kTemporaryTableBaseName);
    table.Create(Statements::TemporaryTableColumns(type));
    std::vector<UuidRow> uuids;
    uuids.reserve(rows.size());
    for (const TagsG2DataRow& row : rows)
        uuids.push_back({&row.rowUuid});
    CTemporaryTableBatch(connection, type, Statements::kTemporaryRowsPerInsert)
        .InsertRows(uuids, uuids.size(), Statements::TemporaryInsertPrefix(table.GetName()),
                    Statements::TemporaryInsertColumns());
    // Has to follow the inserts: the join deletes just those stored rows whose uuid is already in
    // the temporary table.
    const std::string remove = Statements::JoinedDelete(table.GetName());
    otl_cursor::direct_exec(connection, remove.c_str());
}

// Sizes the stream's long-value buffer by the largest bitmap of this write. Bitmaps of 100 and
// 5000 bytes give 5064; rows without any bitmap give 64. The result is capped at the largest int
// because the stream takes an int.
int LongSizeForInsert(const std::vector<TagsG2DataRow>& rows)
{
    std::size_t largest = 0;
    for (const TagsG2DataRow& row : rows)
    {
        if (row.data)
            largest = std::max(largest, row.data->getSizeInBytes(true));
    }
    return static_cast<int>(
        std::min<std::size_t>(largest + kLongSizeMargin, std::numeric_limits<int>::max()));
}

// Inserts the rows that carry data; returns the bytes of their bitmaps.
std::uint64_t InsertDataRows(otl_connect& connection, const std::vector<TagsG2DataRow>& rows)
{
    const int longSize = LongSizeForInsert(rows);
    COtlNocommitLobStream stream(1, Statements::kInsertRow, connection, false, longSize);
    // One buffer serves all rows; reserving the long size up front keeps the resize for each row
    // from allocating again.
    std::vector<std::uint8_t> buffer;
    buffer.reserve(static_cast<std::size_t>(longSize));
    std::uint64_t total = 0;
    for (const TagsG2DataRow& row : rows)
    {
        // A row without bitmap is a deletion, which the preceding delete has already carried out.
        if (!row.data)
            continue;
        // The flag selects the portable format. It must be the same here, in the write below and
        // in LongSizeForInsert, as the sizes of the two formats can differ.
        const std::size_t size = row.data->getSizeInBytes(true);
        buffer.resize(size);
        if (row.data->write(reinterpret_cast<char*>(buffer.data()), true) != size)
            throw std::runtime_error("TagsG2DataMapper(internal)::InsertDataRows Bitmap size mismatch.");
        // The values go out in the order of the placeholders p1 to p4.
        stream << row.tagName;
        stream << static_cast<int>(row.objectType);
        stream << row.rowUuid;
        stream << buffer;
        total += size;
    }
    stream.flush();
    return total;
}
}  // namespace

TagsG2DataMapper::TagsG2DataMapper(DatabaseType type,
                                   std::shared_ptr<Brix::Database::Common::IConnectionPool> pool)
    : m_type(type),
      m_pool(std::move(pool)),
      m_logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Tags))
{
}

std::int32_t TagsG2DataMapper::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::TagsOrlithDataMapper);
}

void TagsG2DataMapper::SetAttemptHook(std::function<void(const std::string& operation)> hook)
{
    g_attemptHook.Set(std::move(hook));
}

// The attempt may run more than once, so it must be repeatable and reset or overwrite whatever it
// leaves in the caller's variables.
template <class Attempt>
void TagsG2DataMapper::Run(const char* operation, const Attempt& attempt)
{
    RunRetriedAttempts(m_type, m_pool, kConnectionName, g_attemptHook, operation, attempt);
}

void TagsG2DataMapper::Write(const std::vector<Row>& rows)
{
    // Assigned rather than added to in the attempt, so after a retry the trace shows the figures
    // of the last attempt alone.
    StopwatchTimes deleteDuration;
    StopwatchTimes insertDuration;
    std::uint64_t totalBlobsSize = 0;
    Run("Write",
        [&](otl_connect& connection)
        {
            CStopwatch stopwatch;
            // The delete comes first because the new rows reuse the uuids of the stored ones; run
            // afterwards, it would remove what was just inserted. Ten rows still go through the
            // in-list, eleven through the temporary table, and no rows at all skip the delete.
            if (rows.size() > Statements::kInListDeleteRows)
                DeleteThroughTemporaryTable(connection, m_type, rows);
            else if (!rows.empty())
                DeleteInList(connection, rows);
            deleteDuration = stopwatch.Restart();
            totalBlobsSize = InsertDataRows(connection, rows);
            insertDuration = stopwatch.Elapsed();
        });
    m_logger->trace(
        "TagsG2DataMapper::Write: RowsCount: {}, DeleteDuration: {:w}, InsertDuration: {:w}, "
        "TotalBlobsSize: {}B",
        static_cast<std::uint64_t>(rows.size()), deleteDuration, insertDuration, totalBlobsSize);
}

void TagsG2DataMapper::Read(std::vector<Row>& out)
{
    const std::size_t before = out.size();
    Run("Read",
        [&](otl_connect& connection)
        {
            // Each attempt reads afresh: a failed one's rows are dropped.
            out.resize(before);
            COtlNocommitLobStream stream(1, Statements::kSelectRows, connection, true, kReadMaxLongSize);
            while (!stream.eof())
            {
                Row row;
                int objectType = 0;
                std::vector<std::uint8_t> bytes;
                // The extraction order follows the column list of the select statement.
                stream >> row.tagName;
                stream >> objectType;
                stream >> row.rowUuid;
                stream >> bytes;
                row.objectType = objectType;
                // The byte count bounds the parsing, so a truncated value makes the read fail
                // instead of running past the buffer. Every row returned therefore has a bitmap,
                // which the index relies on when it dereferences them.
                row.data = boost::make_shared<roaring::Roaring>(
                    roaring::Roaring::readSafe(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
                out.push_back(std::move(row));
            }
        });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
