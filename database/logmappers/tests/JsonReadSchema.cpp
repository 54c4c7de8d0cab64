/*
 * Serves reads from stored JSON selects by sending all five getters through Open, to which each
 * passes its kind and a function that binds its values. Open rebuilds the select, runs the hook,
 * opens the stream, notes its cursor type and binds last. The mutex covers just the list of cursor
 * types, so the selects and the hook have to be set before reads start on other threads.
 */
#include "database/logmappers/tests/JsonReadSchema.h"

#include <json/reader.h>

#include <stdexcept>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/logmappers/SelectObjectSerializable.h"
#include "database/testing/StreamCursor.h"
#include "database/transactions/Transaction.h"

namespace Brix::Testing
{

using namespace Brix::Database::Common::DAL::OdbcOtl;
using Server::LogMappers::CSelectObjectSerializable;

CJsonReadSchema::SelectAndStream CJsonReadSchema::Open(CTransaction& transaction, std::int32_t logType,
                                                       Kind kind, std::vector<LogRow>& rows,
                                                       const Binder& bind, otl_result_mode mode)
{
    const auto found = m_selects.find({logType, kind});
    // The message is the same for each kind, so it does not tell which one was asked for.
    if (found == m_selects.end())
        throw std::runtime_error("Cannot find read data factory for logtype: " + std::to_string(logType));
    Json::Value value;
    Json::Reader().parse(found->second, value);
    // A select appends to the vector it was built with, so each call parses the text anew and
    // makes its own.
    auto select =
        std::make_shared<CSelectObjectSerializable>(CSelectObjectSerializable::AppendingTo(rows), value);
    const std::string sql = select->GetSql(DatabaseType::MySQL);
    // The hook is optional. If it throws, no stream has been opened and no cursor type is
    // recorded.
    if (m_beforeOpen)
        m_beforeOpen();
    auto stream = std::make_shared<COtlNocommitLobStream>(1, sql.c_str(), transaction.GetConnection(), true,
                                                          2 * 1024 * 1024, mode);
    {
        // The lock ends before the values are bound, so threads do not wait for each other's
        // queries.
        std::lock_guard lock(m_mutex);
        m_cursorTypes.push_back(StreamCursorType(*stream));
    }
    // OTL runs a select once its last placeholder has a value, so a query that fails here has
    // already left its cursor type in the list.
    bind(*stream);
    return {select, stream};
}

std::vector<unsigned long> CJsonReadSchema::OpenedCursorTypes() const
{
    // The list is returned as a copy made under the lock, so a caller can go through it while
    // other threads open streams.
    std::lock_guard lock(m_mutex);
    return m_cursorTypes;
}

CJsonReadSchema::SelectAndStream CJsonReadSchema::GetReadSelectObject(CTransaction& transaction,
                                                                      std::int32_t logType, std::int64_t from,
                                                                      std::int64_t to,
                                                                      std::vector<LogRow>& rows,
                                                                      otl_result_mode mode)
{
    // Capturing by reference works because Open calls the function before it returns. The casts
    // pick the stream's long long overload on platforms where std::int64_t is a plain long.
    return Open(
        transaction, logType, Kind::Read, rows,
        [&](COtlNocommitLobStream& stream)
        { stream << static_cast<long long>(from) << static_cast<long long>(to); },
        mode);
}

CJsonReadSchema::SelectAndStream CJsonReadSchema::GetReadRowLengthSelectObject(CTransaction& transaction,
                                                                               std::int32_t logType,
                                                                               std::int64_t from,
                                                                               std::int64_t to,
                                                                               std::vector<LogRow>& rows)
{
    // No mode is passed, so row lengths are read with the cached default.
    return Open(transaction, logType, Kind::RowLength, rows,
                [&](COtlNocommitLobStream& stream)
                { stream << static_cast<long long>(from) << static_cast<long long>(to); });
}

CJsonReadSchema::SelectAndStream CJsonReadSchema::GetReadByPrimarySelectObject(CTransaction& transaction,
                                                                               std::int32_t logType,
                                                                               std::int64_t primaryKey,
                                                                               std::vector<LogRow>& rows)
{
    // Just the key is bound, with no log type even for status types, so the stored select may have
    // no other placeholder.
    return Open(transaction, logType, Kind::ByPrimary, rows,
                [&](COtlNocommitLobStream& stream) { stream << static_cast<long long>(primaryKey); });
}

CJsonReadSchema::SelectAndStream CJsonReadSchema::GetReadStateByUuidSelectObject(CTransaction& transaction,
                                                                                 std::int32_t logType,
                                                                                 const std::string& uuid,
                                                                                 std::vector<LogRow>& rows)
{
    // The text goes to the stream unchecked and unconverted, so the stored select must take a
    // string here, not 16 raw bytes.
    return Open(transaction, logType, Kind::StateByUuid, rows,
                [&](COtlNocommitLobStream& stream) { stream << uuid; });
}

CJsonReadSchema::SelectAndStream CJsonReadSchema::GetTopOffsetSelectObject(CTransaction& transaction,
                                                                           std::int32_t logType,
                                                                           std::vector<LogRow>& rows)
{
    return Open(transaction, logType, Kind::TopOffset, rows, [](COtlNocommitLobStream&) {});
}

}  // namespace Brix::Testing
