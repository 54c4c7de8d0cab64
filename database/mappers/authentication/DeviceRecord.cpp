/*
 * Runs the stored routines for the device table. Store and Update share Write and differ only in
 * the routine; Load and GetByHardware share ReadRow. Values are matched by position, and the order
 * written differs from the order read, so a new column has to be placed separately in the bind
 * list, in Write and in ReadRow.
 */
#include "database/mappers/authentication/DeviceRecord.h"

#include "database/mappers/authentication/RecordStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

namespace
{
// In order: uuid, hardware uuid, creation time, master flag, last login, malformed flag, master
// settings, master device uuid.
constexpr const char* kWriteBinds =
    ":p1<raw[16]>, :p2<raw[16]>, :p3<timestamp>, :p4<int>, :p5<timestamp>, :p6<int>, :p7<raw_long>, "
    ":p8<raw[16]>";
constexpr ProcedureCall kStore{"usp_authentication_device_store", kWriteBinds};
constexpr ProcedureCall kUpdate{"usp_authentication_device_update", kWriteBinds};
constexpr ProcedureCall kLoad{"usp_authentication_device_load", ":p1<raw[16]>, :p2<int>"};
constexpr ProcedureCall kRemove{"usp_authentication_device_remove", ":p1<raw[16]>"};
constexpr ProcedureCall kByHardware{"usp_authentication_device_get_by_hardware", ":p1<raw[16]>"};
// The routine takes no parameters, so its bind list is empty.
constexpr ProcedureCall kAllUuids{"usp_authentication_load_all_device_uuids", ""};
}  // namespace

std::vector<ProcedureCall> CDeviceRecord::Routines()
{
    return {kStore, kUpdate, kLoad, kRemove, kByHardware, kAllUuids};
}

void CDeviceRecord::Write(otl_connect& connection, DatabaseType type, const ProcedureCall& routine)
{
    CRoutineCall call(connection, type, routine, false);
    WriteUuid(call, uuid);
    WriteUuid(call, hardwareUuid);
    call << createdAt << isMaster;
    // The NULL has to be streamed explicitly. Leaving the value out would move the malformed flag
    // into the place of the login time.
    if (lastLoginIsNull)
        call << otl_null();
    else
        call << lastLogin;
    call << isHardwareMalformed << masterSettings;
    // An empty master device uuid is stored as NULL; the device and hardware uuids above have no
    // such form.
    WriteUuidOrNull(call, masterDeviceUuid);
    call.close();
}

void CDeviceRecord::ReadRow(COtlNocommitLobStream& stream)
{
    // The id comes first in the row but is not among the values that Write sends.
    stream >> id;
    uuid = ReadUuidColumn(stream);
    hardwareUuid = ReadUuidColumn(stream);
    createdAt = ReadDateTime(stream);
    stream >> isMaster;
    // Sets the flag together with the time, so a row that is read and written back keeps its NULL
    // login.
    lastLogin = ReadDateTime(stream, &lastLoginIsNull);
    stream >> isHardwareMalformed;
    masterDeviceUuid = ReadUuidColumn(stream);
    // The settings come last when read, although they are written before the master device uuid.
    stream >> masterSettings;
}

void CDeviceRecord::Store(otl_connect& connection, DatabaseType type)
{
    Write(connection, type, kStore);
}

void CDeviceRecord::Update(otl_connect& connection, DatabaseType type)
{
    Write(connection, type, kUpdate);
}

bool CDeviceRecord::Load(otl_connect& connection, DatabaseType type, const std::string& key,
                         RecordLoadType loadType)
{
    CRoutineCall call(connection, type, kLoad, true);
    WriteUuid(call, key);
    call << static_cast<int>(loadType);
    // Without a row the record's fields stay as they were.
    if (call.eof())
        return false;
    ReadRow(call);
    return true;
}

void CDeviceRecord::Remove(otl_connect& connection, DatabaseType type, const std::string& key)
{
    CallWithUuid(connection, type, kRemove, key);
}

void CDeviceRecord::GetByHardware(otl_connect& connection, DatabaseType type, const std::string& hardwareUuid,
                                  std::vector<CDeviceRecord>& devices)
{
    devices.clear();
    CRoutineCall call(connection, type, kByHardware, true);
    WriteUuid(call, hardwareUuid);
    while (!call.eof())
    {
        // A new record for each row keeps values from carrying over, and lets the finished one be
        // moved into the vector.
        CDeviceRecord device;
        device.ReadRow(call);
        devices.push_back(std::move(device));
    }
}

void CDeviceRecord::LoadAllUuids(otl_connect& connection, DatabaseType type, std::vector<std::string>& uuids)
{
    ReadAllUuids(connection, type, kAllUuids, uuids);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
