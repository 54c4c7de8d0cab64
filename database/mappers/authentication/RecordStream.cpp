/*
 * Adapts uuids and date-times to the column forms that the authentication records bind and read,
 * on a stream whose position the caller keeps.
 */
#include "database/mappers/authentication/RecordStream.h"

#include "database/dialect/SqlHelpers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

void WriteUuid(COtlNocommitLobStream& stream, const std::string& uuid)
{
    stream << UuidToBinary(uuid);
}

void WriteUuidOrNull(COtlNocommitLobStream& stream, const std::string& uuid)
{
    if (uuid.empty())
        stream << otl_null();
    else
        WriteUuid(stream, uuid);
}

otl_datetime ReadDateTime(COtlNocommitLobStream& stream, bool* isNull)
{
    otl_datetime time;
    stream >> time;
    // is_null speaks of the column read last, so it has to be asked before anything else is read.
    const bool null = stream.is_null() != 0;
    if (null)
        time = otl_datetime();
    if (isNull)
        *isNull = null;
    return time;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
