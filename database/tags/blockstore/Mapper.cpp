/*
 * Stores and loads the tag tables through OTL streams: frames, attributes, metadata, data blocks
 * and the active/passive header. Each database operation is a lambda handed to Run, which passes
 * it to RunRetriedAttempts together with the connection pool and the choice of commit or
 * roll-back. An attempt may run more than once, so the lambdas that load rows reset or overwrite
 * what an earlier attempt left behind. Replacing stored rows is done by a delete followed by an
 * insert inside one attempt.
 */
#include "database/tags/blockstore/Mapper.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dal/TemporaryTableBatch.h"
#include "database/mappers/KeyValuePairs.h"
#include "database/tags/blockstore/MapperStatements.h"
#include "database/transactions/RetriedAttempts.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/logging/Stopwatch.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace Tags = Brix::Common::DataDefinition::Tags;
namespace Statements = TagsStatements;
using Brix::Common::Database::ITagsMapper;
using Brix::Common::TraceLog::CStopwatch;

namespace
{
// The long-value size of the stream on which StoreFrame deletes a frame's old rows.
constexpr int kKeyValueMaxLongSize = 32768;

// One hook for the whole file, so it is shared by all CMapper objects: SetAttemptHook sets it and
// Run hands it to the retry loop.
CAttemptHook g_attemptHook;

// The rows of the batch inserts, each written as the statement's column types say.
struct FrameRow
{
    // Points to the one name that all rows of a StoreFrame call share; the string must outlive the
    // insert.
    const std::string* frame;
    std::int32_t index;
    std::int64_t word;
};
// The order must follow the column list the insert is built with, and the casts give the int and
// long long types that OTL streams take.
otl_nocommit_stream& operator<<(otl_nocommit_stream& stream, const FrameRow& row)
{
    stream << *row.frame;
    stream << static_cast<int>(row.index) << static_cast<long long>(row.word);
    return stream;
}

struct AttributeRow
{
    // Points into the caller's vector, which must stay unchanged until the rows are inserted.
    const ITagsMapper::AttributeEntry* entry;
    std::int64_t epoch;
};
otl_nocommit_stream& operator<<(otl_nocommit_stream& stream, const AttributeRow& row)
{
    stream << row.entry->name;
    stream << static_cast<int>(row.entry->columnId) << static_cast<long long>(row.epoch);
    return stream;
}

// The same row with the removed flag as a fourth column, 1 or 0, for the statement that sets it
// explicitly.
struct RemovedAttributeRow
{
    const ITagsMapper::AttributeEntry* entry;
    std::int64_t epoch;
    int removed;
};
otl_nocommit_stream& operator<<(otl_nocommit_stream& stream, const RemovedAttributeRow& row)
{
    stream << row.entry->name;
    stream << static_cast<int>(row.entry->columnId) << static_cast<long long>(row.epoch) << row.removed;
    return stream;
}

// Keeps the 64 bits and changes only the type, as the epoch is bound as a signed 64-bit column: 5
// stays 5, and 2^64 - 1 becomes -1.
std::int64_t Signed(std::uint64_t epoch)
{
    return static_cast<std::int64_t>(epoch);
}

// The long-value size of a read or write of `size` bytes: one more than the
// value, within what the driver takes.
int LongSizeFor(std::uint64_t size)
{
    // A size of 100 gives 101; 2^31 - 1 would give 2^31, which an int cannot hold, so it stays
    // 2^31 - 1. The sum is made in 64 bits, so a 32-bit size does not wrap before the limit is
    // applied.
    return static_cast<int>(std::min<std::uint64_t>(size + 1, std::numeric_limits<int>::max()));
}

// Row can be any struct here with its own operator<<; the batch gets kRowsPerInsert as its batch
// size, and the values a row streams must match columns in number and order.
template <class Row>
void InsertRows(otl_connect& connection, DatabaseType type, const std::vector<Row>& rows,
                const std::string& prefix, const std::vector<std::string>& columns)
{
    CTemporaryTableBatch(connection, type, Statements::kRowsPerInsert)
        .InsertRows(rows, rows.size(), prefix, columns);
}

// Deletes nothing beforehand, unlike UpdateAttributeRows, and passes no removed flag. It therefore
// suits column ids that have no row at this epoch yet.
void InsertAttributeRows(otl_connect& connection, DatabaseType type,
                         const std::vector<ITagsMapper::AttributeEntry>& entries, std::uint64_t epoch)
{
    std::vector<AttributeRow> rows;
    rows.reserve(entries.size());
    for (const auto& entry : entries)
        rows.push_back({&entry, Signed(epoch)});
    InsertRows(connection, type, rows, Statements::kInsertAttributesPrefix,
               Statements::kInsertAttributeColumns);
}

// Leaves each entry's column id exactly one row at the epoch: deletes the
// rows of the ids at that epoch, then inserts the entries with the flag.
void UpdateAttributeRows(otl_connect& connection, DatabaseType type,
                         const std::vector<ITagsMapper::AttributeEntry>& entries, std::uint64_t epoch,
                         bool removed)
{
    if (entries.empty())
        return;
    {
        // The deletes have their own scope and are closed before the inserts begin. The new rows
        // carry the same ids and epoch, so a delete that ran later would take them away again. As
        // all deletes come first, an id listed twice in entries would also be inserted twice.
        otl_nocommit_stream remove(static_cast<int>(Statements::kRowsPerInsert),
                                   Statements::kDeleteAttributeOfEpoch, connection);
        for (const auto& entry : entries)
            remove << static_cast<int>(entry.columnId) << static_cast<long long>(Signed(epoch));
        remove.close();
    }
    std::vector<RemovedAttributeRow> rows;
    rows.reserve(entries.size());
    for (const auto& entry : entries)
        rows.push_back({&entry, Signed(epoch), removed ? 1 : 0});
    InsertRows(connection, type, rows, Statements::kInsertAttributesRemovedPrefix,
               Statements::kInsertAttributeRemovedColumns);
}

// Reads the long binary column the stream stands on into the buffer; false
// when the value is longer than the buffer. A NULL reads as empty.
bool ReadIntoBuffer(COtlNocommitLobStream& stream, std::uint8_t* buffer, std::uint64_t size, int& length)
{
    otl_lob_stream lob;
    stream >> lob;
    // Wraps the caller's buffer without owning it, so the bytes land there directly. The capacity
    // is an int, hence the limit.
    otl_long_string piece(buffer,
                          static_cast<int>(std::min<std::uint64_t>(size, std::numeric_limits<int>::max())));
    lob >> piece;
    length = piece.len();
    // One piece is read, so the end is reached only if the whole value fitted. With a 1024-byte
    // buffer, a 1500-byte value leaves bytes behind and yields false.
    const bool complete = lob.eof();
    // The long value has to be closed before the stream can go on to the next column, as
    // LoadMetadata does with the epoch.
    lob.close();
    return complete;
}
}  // namespace

CMapper::CMapper(DatabaseType type, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool)
    : m_type(type),
      m_pool(std::move(pool)),
      m_logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Tags))
{
}

std::int32_t CMapper::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::TagsMapper);
}

void CMapper::SetAttemptHook(std::function<void(const std::string& operation)> hook)
{
    g_attemptHook.Set(std::move(hook));
}

// Turns End into the commit flag of the retry loop. Since attempt can be called again after a
// failure, it must not build on results of its previous call. retryText is passed through for
// callers that want to know about failed tries.
template <class Attempt>
void CMapper::Run(const char* operation, const Attempt& attempt, End end, std::string* retryText)
{
    RunRetriedAttempts(m_type, m_pool, kConnectionName, g_attemptHook, operation, attempt, end == End::Commit,
                       retryText);
}

void CMapper::StoreFrame(const std::string& frame, const std::vector<FrameWord>& words,
                         const std::string& table)
{
    // The SQL texts and rows are built once, before Run, so each attempt sends the same data and
    // only the database work is repeated.
    const std::string remove = Statements::DeleteFrame(table);
    const std::string prefix = Statements::InsertFramePrefix(table);
    std::vector<FrameRow> rows;
    rows.reserve(words.size());
    // The word position is stored as the 32-bit blockindex, so the removal
    // marker's 0xFFFFFFFF reads back as -1.
    for (const FrameWord& word : words)
        rows.push_back(
            {&frame, static_cast<std::int32_t>(static_cast<std::uint32_t>(word.index)), word.word});
    Run("CMapper::StoreFrame",
        [&](otl_connect& connection)
        {
            {
                // Removes the frame's old rows first, so the frame ends up with just the given
                // words. The inner scope ends this stream before the insert uses the connection.
                COtlNocommitLobStream stream(1, remove.c_str(), connection, false, kKeyValueMaxLongSize);
                stream << frame;
                stream.flush();
            }
            InsertRows(connection, m_type, rows, prefix, Statements::kFrameColumns);
        });
}

void CMapper::InsertAttributes(const std::vector<AttributeEntry>& entries, std::uint64_t epoch)
{
    const CStopwatch stopwatch;
    Run("CMapper::InsertAttributes",
        [&](otl_connect& connection) { InsertAttributeRows(connection, m_type, entries, epoch); });
    m_logger->trace("Inserting {} attribute(s) takes {}.", entries.size(), stopwatch);
}

void CMapper::UpdateAttributes(const std::vector<AttributeEntry>& entries, std::uint64_t epoch, bool removed)
{
    Run("CMapper::UpdateAttributes",
        [&](otl_connect& connection) { UpdateAttributeRows(connection, m_type, entries, epoch, removed); });
}

// Both steps share one attempt and one connection. The order matters if a column id is in both
// lists: the update deletes the row just added at this epoch and leaves the one from changed.
void CMapper::InsertAndUpdateAttributes(const std::vector<AttributeEntry>& added,
                                        const std::vector<AttributeEntry>& changed, std::uint64_t epoch,
                                        bool removed)
{
    const CStopwatch stopwatch;
    Run("CMapper::InsertAndUpdateAttributes",
        [&](otl_connect& connection)
        {
            InsertAttributeRows(connection, m_type, added, epoch);
            UpdateAttributeRows(connection, m_type, changed, epoch, removed);
        });
    m_logger->trace("Inserting {} and updating {} attribute(s) takes {}.", added.size(), changed.size(),
                    stopwatch);
}

void CMapper::DeleteAttributesOfEpoch(std::uint64_t epoch)
{
    Run("CMapper::DeleteAttributesOfEpoch",
        [&](otl_connect& connection)
        {
            // Binds the epoch alone and so needs one parameter set, while UpdateAttributeRows
            // deletes by column id and epoch.
            otl_nocommit_stream stream(1, Statements::kDeleteAttributesOfEpoch, connection);
            stream << static_cast<long long>(Signed(epoch));
            stream.close();
        });
}

// Groups the rows into one entry list per frame name. The rows of a frame must arrive together:
// keep assigns to frames[current], so a frame that came back after another would replace its
// earlier list. That assignment also lets a repeated attempt overwrite the frames it reads again,
// and marked, being a set, absorbs repeats.
void CMapper::LoadFrames(Frames& frames, std::set<std::string>& marked, const std::string& table)
{
    const std::string select = Statements::SelectFrames(table);
    std::size_t count = 0;
    Run("CMapper::LoadFrames",
        [&](otl_connect& connection)
        {
            count = 0;
            otl_nocommit_stream stream(Statements::kRowsPerFetch, select.c_str(), connection);
            std::string current;
            std::vector<FrameEntry> entries;
            const auto keep = [&]
            {
                if (!entries.empty())
                    frames[current] = std::move(entries);
                // A moved-from vector has no guaranteed content, so it is cleared before the next
                // frame fills it.
                entries.clear();
            };
            while (!stream.eof())
            {
                std::string frame;
                int blockIndex = 0;
                long long blockData = 0;
                stream >> frame >> blockIndex >> blockData;
                ++count;
                // Only the pair -1, -1 is the removal marker. A word with all 64 bits set also
                // reads as -1, but at block index 3 it is kept as the entry 3, -1. The marker is
                // handled before the name comparison, so it neither starts a frame nor splits one;
                // a frame with nothing but a marker appears in marked and gets no list in frames.
                if (blockIndex == -1 && blockData == -1)
                {
                    marked.insert(frame);
                    continue;
                }
                if (frame != current)
                {
                    keep();
                    current = frame;
                }
                entries.push_back({blockIndex, blockData});
            }
            // The loop stores a frame when the next one begins, so the last frame has to be stored
            // here. With no rows, entries is empty and nothing is added.
            keep();
        });
    m_logger->trace("#rows: {}", count);
}

void CMapper::LoadAttributes(std::vector<AttributeRow>& rows)
{
    // Rows the caller already had are kept; the new ones are appended after them.
    const std::size_t before = rows.size();
    std::size_t count = 0;
    Run("CMapper::LoadAttributes",
        [&](otl_connect& connection)
        {
            // Each attempt reads afresh: a failed one's rows are dropped.
            rows.resize(before);
            count = 0;
            otl_nocommit_stream stream(Statements::kRowsPerFetch, Statements::kSelectAttributes, connection);
            while (!stream.eof())
            {
                // This is the row type of the class scope, which hides the AttributeRow of the
                // unnamed namespace above: it holds its own name and a removed flag in place of a
                // pointer.
                AttributeRow row;
                int columnId = 0;
                long long epoch = 0;
                int removed = 0;
                stream >> row.name >> columnId >> epoch >> removed;
                row.columnId = columnId;
                row.epoch = epoch;
                // Just the value 1 counts as removed; 0 and other numbers read as false.
                row.removed = removed == 1;
                rows.push_back(std::move(row));
                ++count;
            }
        });
    m_logger->trace("#column-attrs: {}", count);
}

// Adds a row and deletes none, so records of several epochs can stand side by side until
// DeleteMetadataUpToEpoch is called.
void CMapper::StoreMetadata(std::uint32_t size, const std::uint8_t* bytes, std::uint64_t epoch)
{
    Run("CMapper::StoreMetadata",
        [&](otl_connect& connection)
        {
            COtlNocommitLobStream stream(1, Statements::kInsertMetadata, connection, false,
                                         LongSizeFor(size));
            // The caller's bytes are only read.
            const otl_long_string value(const_cast<std::uint8_t*>(bytes), static_cast<int>(size),
                                        static_cast<int>(size));
            // The value is bound before the epoch, while StoreData binds its id first; each order
            // follows the placeholders of its own statement.
            stream << value << static_cast<long long>(Signed(epoch));
            stream.flush();
        });
}

// Appends one parsed header per stored row. buffer must hold maximum bytes and is only working
// space: each row overwrites it, so a row is parsed before the next is read, and afterwards it
// holds the last value read.
void CMapper::LoadMetadata(std::uint64_t maximum, std::uint8_t* buffer,
                           std::vector<Tags::MetadataHeader>& headers)
{
    const std::size_t before = headers.size();
    Run("CMapper::LoadMetadata",
        [&](otl_connect& connection)
        {
            // Drops the headers a failed attempt added but keeps those the caller passed in.
            headers.resize(before);
            COtlNocommitLobStream stream(1, Statements::kSelectMetadata, connection, true,
                                         LongSizeFor(maximum));
            while (!stream.eof())
            {
                int length = 0;
                const bool complete = ReadIntoBuffer(stream, buffer, maximum, length);
                long long epoch = 0;
                // Read before the checks below because the parse error names the epoch.
                stream >> epoch;
                if (!complete)
                    throw std::runtime_error("stored data are larger than allocated blob.");
                Tags::MetadataHeader header;
                if (!header.ParseFromArray(buffer, length))
                    throw std::runtime_error(fmt::format(
                        "CMapper::LoadMetadata: the metadata record of epoch {} cannot be parsed.", epoch));
                headers.push_back(std::move(header));
            }
        });
}

void CMapper::DeleteMetadataUpToEpoch(std::uint64_t epoch)
{
    Run("CMapper::DeleteMetadataUpToEpoch",
        [&](otl_connect& connection)
        {
            otl_nocommit_stream stream(1, Statements::kDeleteMetadataUpToEpoch, connection);
            stream << static_cast<long long>(Signed(epoch));
            stream.close();
        });
}

// Replaces the block stored under id. The delete and the insert run in one attempt on streams that
// do not commit by themselves, and an id without a row simply has nothing to delete.
void CMapper::StoreData(std::uint32_t size, std::int32_t id, const std::uint8_t* bytes)
{
    Run("CMapper::StoreData",
        [&](otl_connect& connection)
        {
            {
                otl_nocommit_stream remove(1, Statements::kDeleteData, connection);
                remove << static_cast<int>(id);
                remove.close();
            }
            COtlNocommitLobStream stream(1, Statements::kInsertData, connection, false, LongSizeFor(size));
            const otl_long_string value(const_cast<std::uint8_t*>(bytes), static_cast<int>(size),
                                        static_cast<int>(size));
            stream << static_cast<int>(id) << value;
            stream.flush();
        });
}

// Fills buffer with the value stored under id; buffer must hold size bytes. If the id has no row,
// the loop body does not run and buffer keeps its content.
void CMapper::LoadData(const std::uint64_t& size, std::uint8_t* buffer, std::int32_t id)
{
    Run("CMapper::LoadData",
        [&](otl_connect& connection)
        {
            COtlNocommitLobStream stream(1, Statements::kSelectData, connection, true, LongSizeFor(size));
            stream << static_cast<int>(id);
            while (!stream.eof())
            {
                int length = 0;
                ReadIntoBuffer(stream, buffer, size, length);
            }
        });
}

// Each id gets its own Run, so a retry repeats one delete and not the whole list. An exception
// ends the loop and leaves the ids after it untouched; an empty list needs no connection.
void CMapper::DeleteData(const std::vector<std::int32_t>& ids)
{
    for (const std::int32_t id : ids)
    {
        Run("CMapper::DeleteData",
            [&](otl_connect& connection)
            {
                otl_nocommit_stream stream(1, Statements::kDeleteData, connection);
                stream << static_cast<int>(id);
                stream.close();
            });
    }
}

void CMapper::StoreActivePassiveTable(const Tags::ActivePassiveHeader& header)
{
    // Serialised once, so all attempts store the same bytes and the read-back below can compare
    // byte for byte.
    const std::string value = header.SerializeAsString();
    std::string failure;
    Run(
        "CMapper::StoreActivePassiveTable",
        [&](otl_connect& connection)
        { UpsertKeyValue(connection, m_type, Statements::kActivePassiveKey, value); },
        End::Commit, &failure);
    // A non-empty text means an earlier try failed although the value was stored in the end. That
    // is logged as an error, but the call goes on; if Run throws, neither message is logged.
    if (failure.empty())
        m_logger->info("Setting new ActivePassiveHeader {}.", header.ShortDebugString());
    else
        m_logger->error("New ActivePassiveHeader {} is set but not on 1st try. {}.",
                        header.ShortDebugString(), failure);

    std::string readBack;
    // Reads the value in a separate Run after the storing one has ended, so the comparison is made
    // with what the table then holds rather than with the writing attempt's own view.
    Run("CMapper::StoreActivePassiveTable::ReadBack", [&](otl_connect& connection)
        { readBack = ReadKeyValue(connection, m_type, Statements::kActivePassiveKey); });
    if (readBack != value)
        throw std::runtime_error("CMapper::StoreActivePassiveTable: valueReadBack does not match.");
}

void CMapper::LoadActivePassiveTable(Tags::ActivePassiveHeader& header, bool& found)
{
    Run(
        "CMapper::LoadActivePassiveTable",
        [&](otl_connect& connection)
        {
            // Only reads: the transaction ends by roll-back.
            const std::string value = ReadKeyValue(connection, m_type, Statements::kActivePassiveKey);
            // An empty value counts as absent: found becomes false and header is left as it was.
            // found is already true when a value that does not parse throws.
            found = !value.empty();
            if (found && !header.ParseFromString(value))
                throw std::runtime_error("CMapper::LoadActivePassiveTable(): cannot parse from protobuf.");
        },
        End::Rollback);
}

std::vector<std::int32_t> CMapper::LoadDataIds()
{
    std::vector<std::int32_t> ids;
    Run("CMapper::LoadDataIds",
        [&](otl_connect& connection)
        {
            // Starts the list anew, or ids read by a failed attempt would appear twice.
            ids.clear();
            otl_nocommit_stream stream(Statements::kRowsPerFetch, Statements::kSelectDataIds, connection);
            while (!stream.eof())
            {
                int id = 0;
                stream >> id;
                ids.push_back(id);
            }
        });
    m_logger->trace("#rows in blobs: {}", ids.size());
    return ids;
}

void CMapper::NoOperation() {}

// Runs the statement directly, as it has no values to bind; its text is built once, outside the
// attempt.
void CMapper::TruncateTable(const std::string& table)
{
    const std::string sql = Statements::TruncateFrames(table);
    Run("CMapper::TruncateTable",
        [&](otl_connect& connection) { otl_cursor::direct_exec(connection, sql.c_str()); });
}

void CMapper::ClearAll()
{
    Run("CMapper::ClearAll",
        [&](otl_connect& connection)
        {
            // The statements run in the order of the list on one connection. If one throws, the
            // rest of that attempt is skipped, and a new attempt starts again from the first.
            for (const std::string& sql : Statements::ClearAllStatements())
                otl_cursor::direct_exec(connection, sql.c_str());
        });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
