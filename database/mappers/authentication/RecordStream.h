#pragma once

// What the authentication records share when they bind and read their
// columns: uuids as 16 bytes in text order, nullable uuids and times, and
// the size limit of long values.

#include <string>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/DatabaseType.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The maximum size of long values while a record's statement runs.
inline constexpr int kRecordMaxLongSize = 32768;

/// One call of a stored routine with the engine's call text. A call that
/// reads `rows` reads the routine's result set row by row.
class CRoutineCall : public COtlNocommitLobStream
{
public:
    CRoutineCall(otl_connect& connection, DatabaseType type, const char* routine, const char* binds,
                 bool rows, int maxLongSize = kRecordMaxLongSize);

    using COtlNocommitLobStream::operator<<;
    using COtlNocommitLobStream::operator>>;
};

/// The uuid text as its 16 bytes (16 bytes 0xFF for a text that is not one).
void WriteUuid(COtlNocommitLobStream& stream, const std::string& uuid);
/// The same, NULL for the empty text.
void WriteUuidOrNull(COtlNocommitLobStream& stream, const std::string& uuid);
/// The text of a 16-byte uuid column; empty for NULL.
std::string ReadUuid(COtlNocommitLobStream& stream);
/// A date-time column; 1900-01-01 00:00:00 for NULL, `isNull` telling which.
otl_datetime ReadDateTime(COtlNocommitLobStream& stream, bool* isNull = nullptr);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
