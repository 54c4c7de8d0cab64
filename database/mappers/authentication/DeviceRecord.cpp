#include "database/mappers/authentication/DeviceRecord.h"

#include "database/mappers/authentication/RecordStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{
constexpr const char* kWriteBinds =
    ":p1<raw[16]>, :p2<raw[16]>, :p3<timestamp>, :p4<int>, :p5<timestamp>, :p6<int>, :p7<raw_long>, "
    ":p8<raw[16]>";
}

void CDeviceRecord::Write(otl_connect& connection, DatabaseType type, const char* routine)
{
    CRoutineCall call(connection, type, routine, kWriteBinds, false);
    WriteUuid(call, uuid);
    WriteUuid(call, hardwareUuid);
    call << createdAt << isMaster;
    if (lastLoginIsNull)
        call << otl_null();
    else
        call << lastLogin;
    call << isHardwareMalformed << masterSettings;
    WriteUuidOrNull(call, masterDeviceUuid);
    call.close();
}

void CDeviceRecord::ReadRow(COtlNocommitLobStream& stream)
{
    stream >> id;
    uuid = ReadUuid(stream);
    hardwareUuid = ReadUuid(stream);
    createdAt = ReadDateTime(stream);
    stream >> isMaster;
    lastLogin = ReadDateTime(stream, &lastLoginIsNull);
    stream >> isHardwareMalformed;
    masterDeviceUuid = ReadUuid(stream);
    stream >> masterSettings;
}

void CDeviceRecord::Store(otl_connect& connection, DatabaseType type)
{
    Write(connection, type, "usp_authentication_device_store");
}

void CDeviceRecord::Update(otl_connect& connection, DatabaseType type)
{
    Write(connection, type, "usp_authentication_device_update");
}

bool CDeviceRecord::Load(otl_connect& connection, DatabaseType type, const std::string& key,
                         RecordLoadType loadType)
{
    CRoutineCall call(connection, type, "usp_authentication_device_load", ":p1<raw[16]>, :p2<int>", true);
    WriteUuid(call, key);
    call << static_cast<int>(loadType);
    if (call.eof())
        return false;
    ReadRow(call);
    return true;
}

void CDeviceRecord::Remove(otl_connect& connection, DatabaseType type, const std::string& key)
{
    CRoutineCall call(connection, type, "usp_authentication_device_remove", ":p1<raw[16]>", false);
    WriteUuid(call, key);
    call.close();
}

void CDeviceRecord::GetByHardware(otl_connect& connection, DatabaseType type, const std::string& hardwareUuid,
                                  std::vector<CDeviceRecord>& devices)
{
    devices.clear();
    CRoutineCall call(connection, type, "usp_authentication_device_get_by_hardware", ":p1<raw[16]>", true);
    WriteUuid(call, hardwareUuid);
    while (!call.eof())
    {
        CDeviceRecord device;
        device.ReadRow(call);
        devices.push_back(std::move(device));
    }
}

void CDeviceRecord::LoadAllUuids(otl_connect& connection, DatabaseType type, std::vector<std::string>& uuids)
{
    uuids.clear();
    CRoutineCall call(connection, type, "usp_authentication_load_all_device_uuids", "", true);
    while (!call.eof())
        uuids.push_back(ReadUuid(call));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
