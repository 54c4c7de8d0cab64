/*
 * Runs the stored routines of the session token table and maps their parameters and result columns
 * to the fields of a record. Each operation builds a CRoutineCall from one of the header's call
 * constants, then streams the parameters in the order of that constant's bind list. Reading
 * operations take the result from the same call object, through ReadRow for one row or ReadAll for
 * many. Store and Update differ only in the routine they hand to Write.
 */
#include "database/mappers/authentication/SessionTokenRecord.h"

#include "database/dialect/SqlHelpers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

namespace
{

constexpr const char* kWriteBinds =
    ":p1<raw[16]>, :p2<raw>, :p3<timestamp>, :p4<timestamp>, :p5<int>, "
    ":p6<raw[16]>, :p7<int>";

}  // namespace

void CSessionTokenRecord::Write(otl_connect& connection, DatabaseType type,
                                const ProcedureCall& routine) const
{
    // The last argument is false for the calls here that read no rows, and true for those that go
    // on to read a result.
    CRoutineCall call(connection, type, routine, false);
    // The values must follow the bind list :p1 to :p7 exactly, since they are matched by position.
    // Uuids go out in binary form for the raw[16] binds, and the flag as an integer, 1 for
    // revoked.
    call << UuidToBinary(uuid) << tokenValue << issuedAt << expirationDate << static_cast<int>(isRevoked)
         << UuidToBinary(entityUuid) << static_cast<int>(entityType);
}

void CSessionTokenRecord::Store(otl_connect& connection, DatabaseType type)
{
    Write(connection, type, kStoreCall);
}

void CSessionTokenRecord::Update(otl_connect& connection, DatabaseType type)
{
    Write(connection, type, kUpdateCall);
}

void CSessionTokenRecord::ReadRow(COtlNocommitLobStream& stream)
{
    // The flag and the type are read into plain int variables and converted to the field types
    // once the row is complete.
    int revoked = 0;
    int readType = 0;
    stream >> id;
    uuid = ReadUuidColumn(stream);
    stream >> issuedAt >> expirationDate >> revoked;
    entityUuid = ReadUuidColumn(stream);
    stream >> readType >> tokenValue;
    // Any nonzero number counts as revoked.
    isRevoked = revoked != 0;
    entityType = readType;
}

void CSessionTokenRecord::ReadAll(COtlNocommitLobStream& stream, std::vector<CSessionTokenRecord>& records)
{
    // The end is tested before each read, so an empty result adds nothing to the list.
    while (!stream.eof())
    {
        CSessionTokenRecord record;
        record.ReadRow(stream);
        records.push_back(std::move(record));
    }
}

bool CSessionTokenRecord::Load(otl_connect& connection, DatabaseType type, const std::string& tokenUuid,
                               RecordLoadType)
{
    // The load type is ignored: the token uuid alone selects the row.
    CRoutineCall call(connection, type, kLoadCall, true);
    call << UuidToBinary(tokenUuid);
    // With no row the method returns before any field is written, so the record keeps its former
    // contents.
    if (call.eof())
        return false;
    ReadRow(call);
    return true;
}

void CSessionTokenRecord::Remove(otl_connect& connection, DatabaseType type, const std::string& tokenUuid)
{
    CRoutineCall call(connection, type, kRemoveCall, false);
    // No result is read back, so the caller does not learn whether a row with this uuid existed.
    call << UuidToBinary(tokenUuid);
}

bool CSessionTokenRecord::LoadByValue(otl_connect& connection, DatabaseType type, const std::string& value)
{
    CRoutineCall call(connection, type, kLoadByValueCall, true);
    call << value;
    // Only the first row is read; further rows with the same value would be ignored.
    if (call.eof())
        return false;
    ReadRow(call);
    return true;
}

void CSessionTokenRecord::GetByEntity(otl_connect& connection, DatabaseType type,
                                      const std::string& entityUuid, std::int32_t entityType,
                                      std::vector<CSessionTokenRecord>& records)
{
    CRoutineCall call(connection, type, kGetByEntityCall, true);
    call << UuidToBinary(entityUuid) << static_cast<int>(entityType);
    ReadAll(call, records);
}

void CSessionTokenRecord::GetFirst(otl_connect& connection, DatabaseType type, std::int32_t limit,
                                   std::vector<CSessionTokenRecord>& records)
{
    CRoutineCall call(connection, type, kGetFirstCall, true);
    call << static_cast<int>(limit);
    ReadAll(call, records);
}

void CSessionTokenRecord::RemoveExpiredBefore(otl_connect& connection, DatabaseType type,
                                              const otl_datetime& time)
{
    CRoutineCall call(connection, type, kRemoveExpiredCall, false);
    call << time;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
