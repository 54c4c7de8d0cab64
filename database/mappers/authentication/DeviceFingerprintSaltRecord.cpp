/*
 * Runs the stored routines for the salt table. Each operation opens a routine call, streams its
 * parameters in the order of the bind list, and then either reads the first row into the record's
 * fields or closes the call. Binds and columns are matched by position only, so the stream order
 * here and the routines' signatures have to change together.
 */
#include "database/mappers/authentication/DeviceFingerprintSaltRecord.h"

#include "database/mappers/authentication/AuthenticationRecord.h"
#include "database/mappers/authentication/RecordStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

namespace
{
// Hardware uuid, salt, last seen. The first two have the same raw type, so swapping them in Store
// would not show up as a type mismatch.
constexpr ProcedureCall kStore{"usp_authentication_device_fingerprint_salt_store",
                               ":p1<raw[16]>, :p2<raw[16]>, :p3<timestamp>"};
constexpr ProcedureCall kLoadByHardware{"usp_authentication_device_fingerprint_salt_load_by_hardware",
                                        ":p1<raw[16]>"};
// The second bind carries the load type; the lookup by hardware has no such parameter.
constexpr ProcedureCall kLoadBySalt{"usp_authentication_device_fingerprint_salt_load_by_salt",
                                    ":p1<raw[16]>, :p2<int>"};
constexpr ProcedureCall kRemoveByHardware{"usp_authentication_device_fingerprint_salt_remove_by_hardware",
                                          ":p1<raw[16]>"};
constexpr ProcedureCall kRemoveBySalt{"usp_authentication_device_fingerprint_salt_remove_by_salt",
                                      ":p1<raw[16]>"};
}  // namespace

std::vector<ProcedureCall> CDeviceFingerprintSaltRecord::Routines()
{
    return {kStore, kLoadByHardware, kLoadBySalt, kRemoveByHardware, kRemoveBySalt};
}

// Takes the columns in the order hardware uuid, salt, last seen. Without a row it returns before
// touching any field, so the record keeps its earlier values.
bool CDeviceFingerprintSaltRecord::ReadFirstRow(COtlNocommitLobStream& stream)
{
    if (stream.eof())
        return false;
    hardwareUuid = ReadUuidColumn(stream);
    stream >> salt;
    lastSeen = ReadDateTime(stream);
    return true;
}

void CDeviceFingerprintSaltRecord::Store(otl_connect& connection, DatabaseType type)
{
    // The last argument is false for routines that return no rows and true for the loads.
    CRoutineCall call(connection, type, kStore, false);
    WriteUuid(call, hardwareUuid);
    // The salt is streamed as it is, while the uuid of the same width goes through WriteUuid.
    call << salt << lastSeen;
    call.close();
}

bool CDeviceFingerprintSaltRecord::LoadByHardware(otl_connect& connection, DatabaseType type,
                                                  const std::string& key)
{
    CRoutineCall call(connection, type, kLoadByHardware, true);
    WriteUuid(call, key);
    // Rows after the first are left unread.
    return ReadFirstRow(call);
}

bool CDeviceFingerprintSaltRecord::LoadBySalt(otl_connect& connection, DatabaseType type,
                                              const std::string& key, RecordLoadType loadType)
{
    CRoutineCall call(connection, type, kLoadBySalt, true);
    // The enum is cast because the bind is declared as an int.
    call << key << static_cast<int>(loadType);
    return ReadFirstRow(call);
}

void CDeviceFingerprintSaltRecord::RemoveByHardware(otl_connect& connection, DatabaseType type,
                                                    const std::string& key)
{
    CRoutineCall call(connection, type, kRemoveByHardware, false);
    WriteUuid(call, key);
    call.close();
}

void CDeviceFingerprintSaltRecord::RemoveBySalt(otl_connect& connection, DatabaseType type,
                                                const std::string& key)
{
    CRoutineCall call(connection, type, kRemoveBySalt, false);
    call << key;
    call.close();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
