/*
 * Maps a hardware row to stored procedure calls: each operation opens a routine call, streams the
 * inputs in bind order and, for reads, takes the columns in the order the procedure returns them.
 * Store and Update share one bind list and one Write, while the two key searches share Search,
 * which builds entities directly instead of going through a record. The stream matches values by
 * position alone, so bind lists, procedures and stream expressions have to change together.
 */
#include "database/mappers/authentication/HardwareRecord.h"

#include "Services/Authentication/hardware.pb.h"
#include "database/mappers/authentication/RecordStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

namespace
{

// In order: uuid, creation time, primary key, secondary key, reliability, malformed flag,
// fingerprint blob. Write streams its values in exactly this sequence; the row id is not among
// them.
constexpr const char* kWriteBinds =
    ":p1<raw[16]>, :p2<timestamp>, :p3<raw[20]>, :p4<raw[20]>, :p5<int>, :p6<int>, :p7<raw_long>";
constexpr ProcedureCall kStore{"usp_authentication_hardware_store", kWriteBinds};
constexpr ProcedureCall kUpdate{"usp_authentication_hardware_update", kWriteBinds};
constexpr ProcedureCall kLoad{"usp_authentication_hardware_load", ":p1<raw[16]>, :p2<int>"};
constexpr ProcedureCall kRemove{"usp_authentication_hardware_remove", ":p1<raw[16]>"};
constexpr ProcedureCall kAllUuids{"usp_authentication_hardware_get_all_uuids", ""};
constexpr ProcedureCall kByPrimary{"usp_authentication_hardware_get_by_primary", ":p1<raw[20]>, :p2<int>"};
constexpr ProcedureCall kByPrimaryTop{"usp_authentication_hardware_get_by_primary_top",
                                      ":p1<raw[20]>, :p2<int>"};
constexpr ProcedureCall kBySecondary{"usp_authentication_hardware_get_by_secondary",
                                     ":p1<raw[20]>, :p2<int>"};
// The most rows that the capped search returns.
constexpr std::size_t kSearchReserve = 1000;

void Search(otl_connect& connection, DatabaseType type, const ProcedureCall& routine, const std::string& key,
            RecordLoadType loadType, std::vector<Brix::Common::Services::Authentication::Hardware>& found)
{
    // This only saves reallocations and limits nothing: the vector grows past it if a search
    // returns more rows.
    if (found.capacity() < kSearchReserve)
        found.reserve(kSearchReserve);
    CRoutineCall call(connection, type, routine, true);
    // Both inputs go in before eof is asked, because an OTL stream runs its statement once the
    // last input is written.
    call << key << static_cast<int>(loadType);
    while (!call.eof())
    {
        // Each row gives a fresh entity from two columns, uuid then blob. Its id, creation time,
        // reliability and malformed flag stay at their defaults, so a caller that needs them has
        // to load the hardware by uuid.
        Brix::Common::Services::Authentication::Hardware hardware;
        hardware.mutable_uuid()->set_uuid(ReadUuidColumn(call));
        std::string blob;
        call >> blob;
        // A blob that does not parse leaves the fingerprint as far as it came.
        static_cast<void>(hardware.mutable_device_fingerprint()->ParseFromString(blob));
        found.push_back(std::move(hardware));
    }
}

}  // namespace

std::vector<ProcedureCall> CHardwareRecord::Routines()
{
    // Lists each routine declared above; a new one has to be added here as well to be reported.
    return {kStore, kUpdate, kLoad, kRemove, kAllUuids, kByPrimary, kByPrimaryTop, kBySecondary};
}

void CHardwareRecord::Write(otl_connect& connection, DatabaseType type, const ProcedureCall& routine)
{
    CRoutineCall call(connection, type, routine, false);
    WriteUuid(call, uuid);
    // The blob comes last, after the malformed flag, although the members are declared the other
    // way round.
    call << createdAt << searchKeyPrimary << searchKeySecondary << reliability << isMalformed
         << fingerprintBlob;
    call.close();
}

void CHardwareRecord::Store(otl_connect& connection, DatabaseType type)
{
    Write(connection, type, kStore);
}

void CHardwareRecord::Update(otl_connect& connection, DatabaseType type)
{
    Write(connection, type, kUpdate);
}

bool CHardwareRecord::Load(otl_connect& connection, DatabaseType type, const std::string& key,
                           RecordLoadType loadType)
{
    CRoutineCall call(connection, type, kLoad, true);
    WriteUuid(call, key);
    call << static_cast<int>(loadType);
    // With no row the method returns before any member is assigned, so the record keeps its
    // previous values.
    if (call.eof())
        return false;
    // The row starts with the id, which the write binds lack; the remaining columns follow the
    // order of kWriteBinds.
    call >> id;
    uuid = ReadUuidColumn(call);
    createdAt = ReadDateTime(call);
    call >> searchKeyPrimary >> searchKeySecondary >> reliability >> isMalformed >> fingerprintBlob;
    return true;
}

void CHardwareRecord::Remove(otl_connect& connection, DatabaseType type, const std::string& key)
{
    CallWithUuid(connection, type, kRemove, key);
}

void CHardwareRecord::LoadAllUuids(otl_connect& connection, DatabaseType type,
                                   std::vector<std::string>& uuids)
{
    // The only column is the 16-byte uuid.
    ReadAllUuids(connection, type, kAllUuids, uuids, 16);
}

void CHardwareRecord::GetByPrimarySearchKey(
    otl_connect& connection, DatabaseType type, const std::string& key, bool top, RecordLoadType loadType,
    std::vector<Brix::Common::Services::Authentication::Hardware>& found)
{
    // The flag selects a different procedure with the same binds; the limit is applied there, not
    // in Search.
    Search(connection, type, top ? kByPrimaryTop : kByPrimary, key, loadType, found);
}

void CHardwareRecord::GetBySecondarySearchKey(
    otl_connect& connection, DatabaseType type, const std::string& key, RecordLoadType loadType,
    std::vector<Brix::Common::Services::Authentication::Hardware>& found)
{
    Search(connection, type, kBySecondary, key, loadType, found);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
