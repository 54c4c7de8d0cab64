#include "database/mappers/authentication/HardwareRecord.h"

#include "Services/Authentication/hardware.pb.h"
#include "database/mappers/authentication/RecordStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

constexpr const char* kWriteBinds =
    ":p1<raw[16]>, :p2<timestamp>, :p3<raw[20]>, :p4<raw[20]>, :p5<int>, :p6<int>, :p7<raw_long>";
// The most rows that the capped search returns.
constexpr std::size_t kSearchReserve = 1000;

void Search(otl_connect& connection, DatabaseType type, const char* routine, const std::string& key,
            RecordLoadType loadType, std::vector<Brix::Common::Services::Authentication::Hardware>& found)
{
    if (found.capacity() < kSearchReserve)
        found.reserve(kSearchReserve);
    CRoutineCall call(connection, type, routine, ":p1<raw[20]>, :p2<int>", true);
    call << key << static_cast<int>(loadType);
    while (!call.eof())
    {
        Brix::Common::Services::Authentication::Hardware hardware;
        hardware.mutable_uuid()->set_uuid(ReadUuid(call));
        std::string blob;
        call >> blob;
        // A blob that does not parse leaves the fingerprint as far as it came.
        static_cast<void>(hardware.mutable_device_fingerprint()->ParseFromString(blob));
        found.push_back(std::move(hardware));
    }
}

}  // namespace

void CHardwareRecord::Write(otl_connect& connection, DatabaseType type, const char* routine)
{
    CRoutineCall call(connection, type, routine, kWriteBinds, false);
    WriteUuid(call, uuid);
    call << createdAt << searchKeyPrimary << searchKeySecondary << reliability << isMalformed
         << fingerprintBlob;
    call.close();
}

void CHardwareRecord::Store(otl_connect& connection, DatabaseType type)
{
    Write(connection, type, "usp_authentication_hardware_store");
}

void CHardwareRecord::Update(otl_connect& connection, DatabaseType type)
{
    Write(connection, type, "usp_authentication_hardware_update");
}

bool CHardwareRecord::Load(otl_connect& connection, DatabaseType type, const std::string& key,
                           RecordLoadType loadType)
{
    CRoutineCall call(connection, type, "usp_authentication_hardware_load", ":p1<raw[16]>, :p2<int>", true);
    WriteUuid(call, key);
    call << static_cast<int>(loadType);
    if (call.eof())
        return false;
    call >> id;
    uuid = ReadUuid(call);
    createdAt = ReadDateTime(call);
    call >> searchKeyPrimary >> searchKeySecondary >> reliability >> isMalformed >> fingerprintBlob;
    return true;
}

void CHardwareRecord::Remove(otl_connect& connection, DatabaseType type, const std::string& key)
{
    CRoutineCall call(connection, type, "usp_authentication_hardware_remove", ":p1<raw[16]>", false);
    WriteUuid(call, key);
    call.close();
}

void CHardwareRecord::LoadAllUuids(otl_connect& connection, DatabaseType type,
                                   std::vector<std::string>& uuids)
{
    uuids.clear();
    // The only column is the 16-byte uuid.
    CRoutineCall call(connection, type, "usp_authentication_hardware_get_all_uuids", "", true, 16);
    while (!call.eof())
        uuids.push_back(ReadUuid(call));
}

void CHardwareRecord::GetByPrimarySearchKey(
    otl_connect& connection, DatabaseType type, const std::string& key, bool top, RecordLoadType loadType,
    std::vector<Brix::Common::Services::Authentication::Hardware>& found)
{
    Search(
        connection, type,
        top ? "usp_authentication_hardware_get_by_primary_top" : "usp_authentication_hardware_get_by_primary",
        key, loadType, found);
}

void CHardwareRecord::GetBySecondarySearchKey(
    otl_connect& connection, DatabaseType type, const std::string& key, RecordLoadType loadType,
    std::vector<Brix::Common::Services::Authentication::Hardware>& found)
{
    Search(connection, type, "usp_authentication_hardware_get_by_secondary", key, loadType, found);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
