/*
 * Stores the audit details of an object as a compressed protobuf payload, one row per object, and
 * reads them back. Update takes the object's type from the change log, serializes and compresses
 * the details, then replaces the row. Get goes the other way and also accepts rows that hold the
 * bare payload. Both work on the caller's connection and run inside GuardDetails, which logs
 * ordinary failures and lets those through that require the transaction to be repeated.
 */
#include "database/mappers/AuditEventDetails.h"

#include <spdlog/spdlog.h>
#include <zlib.h>

#include <cstdint>
#include <stdexcept>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dal/UuidText.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/DatabaseRecord.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/odbc/OtlTypes.h"
#include "database/transactions/DatabaseRetryException.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using AuditHistories = CAuditEventDetails::AuditHistories;

// These numbers are compared with the type the change log reports, so they must match the values
// recorded there. Only kPolicy also changes the stored form.
constexpr std::int32_t kClientTask = 50;
constexpr std::int32_t kDynamicGroup = 70;
constexpr std::int32_t kDynamicGroupTemplate = 71;
constexpr std::int32_t kPolicy = 80;

/// Stored rows are read in pieces of this size, as long as they are.
constexpr int kReadPieceSize = 32768;
/// The largest payload a stored row may inflate to: room for the largest
/// policy the policies store accepts.
constexpr std::size_t kMaxPayloadSize = 64 * 1024 * 1024;
// The size limit is tested between chunks, so the output can pass kMaxPayloadSize by at most one
// chunk before the loop stops.
constexpr std::size_t kInflateChunk = 64 * 1024;

std::string Table(CTransactionWork& work)
{
    return work.GetDatabaseType() == DatabaseType::MSSQL ? "dbo.tbl_audit_event_details"
                                                         : "tbl_audit_event_details";
}

/// The object's type from the change log; the details of other types have no
/// stored form.
std::int32_t DetailsObjectType(CTransactionWork& work, const std::string& objectUuid)
{
    // Zero is none of the supported types, so if the lookup leaves it unchanged, the switch below
    // throws. The operation is fetched only because the call returns it too.
    std::int32_t objectType = 0;
    std::int32_t operation = 0;
    CDatabaseRecord::ChangesMapperOf(work).GetObjectType(work, objectUuid, objectType, operation);
    switch (objectType)
    {
        case kClientTask:
        case kDynamicGroup:
        case kDynamicGroupTemplate:
        case kPolicy:
            return objectType;
        default:
            throw std::runtime_error("unsupported object type from audit_event_details");
    }
}

std::string Compress(const std::string& payload)
{
    // compressBound gives the worst-case size, so compress2 cannot run out of room. The call then
    // overwrites size with the real length, to which the string is cut below.
    uLongf size = compressBound(static_cast<uLong>(payload.size()));
    std::string compressed(size, '\0');
    const int code = compress2(reinterpret_cast<Bytef*>(compressed.data()), &size,
                               reinterpret_cast<const Bytef*>(payload.data()),
                               static_cast<uLong>(payload.size()), Z_DEFAULT_COMPRESSION);
    if (code != Z_OK)
        throw std::runtime_error("zlib compress2 failed with error " + std::to_string(code));
    compressed.resize(size);
    return compressed;
}

/// The inflated bytes; empty when they are no complete zlib stream. The
/// stored row is outside this process's control, so the output grows chunk
/// by chunk instead of trusting a size, and more than kMaxPayloadSize throws.
std::optional<std::string> Inflate(const std::string& stored)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        throw std::runtime_error("zlib inflateInit failed");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data()));
    stream.avail_in = static_cast<uInt>(stored.size());
    std::string payload;
    int code = Z_OK;
    // Z_OK means that more may follow. The loop ends with Z_STREAM_END on a complete stream, or
    // with an error code on bytes that are not zlib data or are cut short; empty input ends it in
    // the first pass.
    while (code == Z_OK && payload.size() <= kMaxPayloadSize)
    {
        const std::size_t used = payload.size();
        payload.resize(used + kInflateChunk);
        stream.next_out = reinterpret_cast<Bytef*>(payload.data() + used);
        stream.avail_out = static_cast<uInt>(kInflateChunk);
        code = inflate(&stream, Z_NO_FLUSH);
        // Cuts the string to the bytes really produced. For a payload of 100,000 bytes, the first
        // pass fills 65,536; the second leaves 31,072 of its chunk free, and 65,536 + 65,536 -
        // 31,072 gives 100,000.
        payload.resize(used + kInflateChunk - stream.avail_out);
    }
    // Releases zlib's state before the checks below, which may throw or return early.
    inflateEnd(&stream);
    if (payload.size() > kMaxPayloadSize)
        throw std::runtime_error("the stored details inflate beyond " + std::to_string(kMaxPayloadSize) +
                                 " bytes");
    // Bytes left over after the end of the stream also count as no match, so a bare payload that
    // merely begins like a zlib stream is not cut short.
    if (code != Z_STREAM_END || stream.avail_in != 0)
        return std::nullopt;
    return payload;
}

/// The stored form of the details of an object of the type.
std::string Payload(std::int32_t objectType, const AuditHistories& histories)
{
    // A policy stores only its policydata message, the other types the whole histories message.
    // FromPayload must make the same choice, because the row itself does not record which form it
    // holds.
    return objectType == kPolicy ? histories.policydata().SerializeAsString() : histories.SerializeAsString();
}

AuditHistories FromPayload(std::int32_t objectType, const std::string& payload)
{
    AuditHistories histories;
    const bool parsed = objectType == kPolicy ? histories.mutable_policydata()->ParseFromString(payload)
                                              : histories.ParseFromString(payload);
    // Within Get, this exception ends in the log, and the caller receives no details.
    if (!parsed)
        throw std::runtime_error("the stored details do not parse");
    return histories;
}

/// A deadlock or a retry request has cost the transaction: the caller's frame
/// must repeat it, so these pass on. Everything else is the details' own
/// failure and is logged.
template <class Body>
void GuardDetails(CTransactionWork& work, const char* operation, Body body)
{
    try
    {
        body();
    }
    catch (const CDatabaseRetryException&)
    {
        throw;
    }
    catch (const otl_exception& error)
    {
        // The deadlock code depends on the database type. Any other database error is logged, and
        // the function then returns normally, so the caller's transaction code carries on.
        if (error.code == GetDeadlockedTransactionCode(work.GetDatabaseType()))
            throw;
        Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
            Brix::Common::TraceLog::LoggerScope::Database)
            ->error("CAuditEventDetails::{}() failed: {}", operation, error.what());
    }
    catch (const std::exception& error)
    {
        Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
            Brix::Common::TraceLog::LoggerScope::Database)
            ->error("CAuditEventDetails::{}() failed: {}", operation, error.what());
    }
}

}  // namespace

// An empty result means either that the object has no row or that reading it failed and was
// logged; the caller cannot tell the two apart.
std::optional<AuditHistories> CAuditEventDetails::Get(CTransactionWork& work, const std::string& objectUuid)
{
    std::optional<AuditHistories> details;
    GuardDetails(work, "Get",
                 [&]
                 {
                     const std::string sql =
                         "SELECT event_details FROM " + Table(work) + " WHERE object_uuid = :p1<raw[16]>";
                     COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kReadPieceSize);
                     stream << ParseUuidText(objectUuid);
                     // This leaves only the lambda, with details still empty. The change log is
                     // therefore not asked about objects without a row.
                     if (stream.eof())
                         return;
                     std::string stored;
                     stream >> stored;
                     const std::int32_t objectType = DetailsObjectType(work, objectUuid);
                     // Rows written before details were compressed hold the
                     // payload itself.
                     const std::optional<std::string> payload = Inflate(stored);
                     // Assigned as the last step, so a failure in the type lookup, inflating or
                     // parsing leaves details empty.
                     details = FromPayload(objectType, payload ? *payload : stored);
                 });
    return details;
}

void CAuditEventDetails::Update(CTransactionWork& work, const std::string& objectUuid,
                                const AuditHistories& histories, std::optional<Time> removed)
{
    GuardDetails(
        work, "Update",
        [&]
        {
            // The uuid, the object type and the compressed payload are all worked out before the
            // first write. An unsupported type or a malformed uuid thus fails while the old row is
            // still untouched.
            const auto uuid = ParseUuidText(objectUuid);
            const std::string stored = Compress(Payload(DetailsObjectType(work, objectUuid), histories));
            {
                // Deleting first makes this work for new and existing objects alike; without a
                // row, the delete simply matches nothing.
                const std::string sql = "DELETE FROM " + Table(work) + " WHERE object_uuid = :p1<raw[16]>";
                COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false, 16);
                stream << uuid;
                stream.close();
            }
            const std::string sql = "INSERT INTO " + Table(work) +
                                    " (object_uuid, event_details, removal_time) VALUES (:p1<raw[16]>, "
                                    ":p2<raw_long>, :p3<bigint>)";
            // The last argument grows with the value to be written but never drops below 16: 10
            // stored bytes give 16, and 5,000 give 5,000.
            COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false,
                                         std::max<int>(16, static_cast<int>(stored.size())));
            stream << uuid << stored;
            // The removal time is written as whole seconds since the epoch, with any fraction
            // dropped, or as NULL when none is given. Some value must be streamed in either case,
            // because the statement has three placeholders.
            if (removed)
                stream << static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::seconds>(removed->time_since_epoch()).count());
            else
                stream << otl_null();
            // Closing inside the guarded body lets GuardDetails handle an error raised by the
            // close itself.
            stream.close();
        });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
