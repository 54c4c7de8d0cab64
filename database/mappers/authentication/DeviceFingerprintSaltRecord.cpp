#include "database/mappers/authentication/DeviceFingerprintSaltRecord.h"

#include "database/mappers/authentication/RecordStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

bool CDeviceFingerprintSaltRecord::ReadFirstRow(COtlNocommitLobStream& stream)
{
    if (stream.eof())
        return false;
    hardwareUuid = ReadUuid(stream);
    stream >> salt;
    lastSeen = ReadDateTime(stream);
    return true;
}

void CDeviceFingerprintSaltRecord::Store(otl_connect& connection, DatabaseType type)
{
    CRoutineCall call(connection, type, "usp_authentication_device_fingerprint_salt_store",
                      ":p1<raw[16]>, :p2<raw[16]>, :p3<timestamp>", false);
    WriteUuid(call, hardwareUuid);
    call << salt << lastSeen;
    call.close();
}

bool CDeviceFingerprintSaltRecord::LoadByHardware(otl_connect& connection, DatabaseType type,
                                                  const std::string& key)
{
    CRoutineCall call(connection, type, "usp_authentication_device_fingerprint_salt_load_by_hardware",
                      ":p1<raw[16]>", true);
    WriteUuid(call, key);
    return ReadFirstRow(call);
}

bool CDeviceFingerprintSaltRecord::LoadBySalt(otl_connect& connection, DatabaseType type,
                                              const std::string& key, RecordLoadType loadType)
{
    CRoutineCall call(connection, type, "usp_authentication_device_fingerprint_salt_load_by_salt",
                      ":p1<raw[16]>, :p2<int>", true);
    call << key << static_cast<int>(loadType);
    return ReadFirstRow(call);
}

void CDeviceFingerprintSaltRecord::RemoveByHardware(otl_connect& connection, DatabaseType type,
                                                    const std::string& key)
{
    CRoutineCall call(connection, type, "usp_authentication_device_fingerprint_salt_remove_by_hardware",
                      ":p1<raw[16]>", false);
    WriteUuid(call, key);
    call.close();
}

void CDeviceFingerprintSaltRecord::RemoveBySalt(otl_connect& connection, DatabaseType type,
                                                const std::string& key)
{
    CRoutineCall call(connection, type, "usp_authentication_device_fingerprint_salt_remove_by_salt",
                      ":p1<raw[16]>", false);
    call << key;
    call.close();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
