#pragma once

// What the authentication records share when they bind and read their
// columns beside the base's routine call: uuids as 16 bytes in text order,
// nullable uuids and times.

#include <string>

#include "database/connection/OtlNocommitLobStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// The uuid text as its 16 bytes (16 bytes 0xFF for a text that is not one).
void WriteUuid(COtlNocommitLobStream& stream, const std::string& uuid);
/// The same, NULL for the empty text.
void WriteUuidOrNull(COtlNocommitLobStream& stream, const std::string& uuid);
/// A date-time column; 1900-01-01 00:00:00 for NULL, `isNull` telling which.
otl_datetime ReadDateTime(COtlNocommitLobStream& stream, bool* isNull = nullptr);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
