#include "database/mappers/authentication/RecordStream.h"

#include "database/dialect/SqlHelpers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CRoutineCall::CRoutineCall(otl_connect& connection, DatabaseType type, const char* routine, const char* binds,
                           bool rows, int maxLongSize)
    : COtlNocommitLobStream(1, GetProcedureCallSql(type, routine, binds).c_str(), connection, rows,
                            maxLongSize)
{
}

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

std::string ReadUuid(COtlNocommitLobStream& stream)
{
    std::string bytes;
    stream >> bytes;
    return stream.is_null() ? std::string() : BinaryToUuid(bytes);
}

otl_datetime ReadDateTime(COtlNocommitLobStream& stream, bool* isNull)
{
    otl_datetime time;
    stream >> time;
    const bool null = stream.is_null() != 0;
    if (null)
        time = otl_datetime();
    if (isNull)
        *isNull = null;
    return time;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
