/*
 * Stores, finds, removes and lists fingerprint hash rows through four stored routines. Both
 * reading paths share ReadRow, so the load and by-hardware routines must return the same columns
 * in the same order. The hash is bound as the bytes it holds, whereas the hardware uuid goes
 * through the uuid helpers.
 */
#include "database/mappers/authentication/DeviceFingerprintHashRecord.h"

#include "database/mappers/authentication/AuthenticationRecord.h"
#include "database/mappers/authentication/RecordStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

namespace
{
// The bind list fixes the order of the writes in Store; the row's hashId is not among the
// parameters.
constexpr ProcedureCall kStore{"usp_authentication_device_fingerprint_hash_store",
                               ":p1<raw[32]>, :p2<int>, :p3<raw[16]>, :p4<timestamp>"};
constexpr ProcedureCall kLoad{"usp_authentication_device_fingerprint_hash_load", ":p1<raw[32]>, :p2<int>"};
constexpr ProcedureCall kRemove{"usp_authentication_device_fingerprint_hash_remove", ":p1<raw[32]>"};
constexpr ProcedureCall kByHardware{"usp_authentication_device_fingerprint_hash_get_by_hardware",
                                    ":p1<raw[16]>"};
}  // namespace

std::vector<ProcedureCall> CDeviceFingerprintHashRecord::Routines()
{
    // A routine added above has to be listed here too, or users of this list would not learn of
    // it.
    return {kStore, kLoad, kRemove, kByHardware};
}

void CDeviceFingerprintHashRecord::ReadRow(COtlNocommitLobStream& stream)
{
    // A result row has five columns, one more than Store sends, because it starts with hashId.
    stream >> hashId >> hash >> hardwareId;
    hardwareUuid = ReadUuidColumn(stream);
    lastSeen = ReadDateTime(stream);
}

void CDeviceFingerprintHashRecord::Store(otl_connect& connection, DatabaseType type)
{
    CRoutineCall call(connection, type, kStore, false);
    call << hash << hardwareId;
    WriteUuid(call, hardwareUuid);
    call << lastSeen;
    call.close();
}

bool CDeviceFingerprintHashRecord::Load(otl_connect& connection, DatabaseType type, const std::string& key,
                                        RecordLoadType loadType)
{
    CRoutineCall call(connection, type, kLoad, true);
    // The load type travels as the integer value of the enum, matching the int of :p2.
    call << key << static_cast<int>(loadType);
    // At most one row is read; with none, the record stays as it was.
    if (call.eof())
        return false;
    ReadRow(call);
    return true;
}

void CDeviceFingerprintHashRecord::Remove(otl_connect& connection, DatabaseType type, const std::string& key)
{
    CRoutineCall call(connection, type, kRemove, false);
    call << key;
    call.close();
}

void CDeviceFingerprintHashRecord::GetByHardware(otl_connect& connection, DatabaseType type,
                                                 const std::string& hardwareUuid,
                                                 std::vector<CDeviceFingerprintHashRecord>& hashes)
{
    CRoutineCall call(connection, type, kByHardware, true);
    WriteUuid(call, hardwareUuid);
    while (!call.eof())
    {
        // A fresh record per row keeps values from leaking between rows. The list is appended to,
        // not cleared, so earlier elements remain.
        CDeviceFingerprintHashRecord record;
        record.ReadRow(call);
        hashes.push_back(std::move(record));
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
