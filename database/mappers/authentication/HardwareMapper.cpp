/*
 * Moves hardware entities to and from their table rows and carries their reliability over to the
 * computers that use them. Writes turn the entity into a record with FillRecord, store it, and
 * then go through the devices of that hardware to refresh each aggregated computer record.
 * Searches hash the BIOS identifiers with the same SearchKey that FillRecord uses, so a lookup
 * matches only while both sides pass the same parts in the same order. Everything runs on the
 * connection handed in by the caller.
 */
#include "database/mappers/authentication/HardwareMapper.h"

#include <spdlog/spdlog.h>

#include "database/mappers/authentication/AuthenticationRecord.h"
#include "database/mappers/authentication/ComputerAggregatedRecord.h"
#include "database/mappers/authentication/DeviceMapper.h"
#include "database/mappers/authentication/DeviceRecord.h"
#include "database/mappers/authentication/RecordStream.h"
#include "database/mappers/authentication/RecordTimes.h"
#include "pki/crypto/Sha1.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

using Brix::Common::Services::Authentication::Hardware;

ProcedureCall CHardwareMapper::CleanupRoutine()
{
    return {"usp_cleanup_orphaned_hardwares", ""};
}

CHardwareMapper::CHardwareMapper(DatabaseType type,
                                 std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                                 std::shared_ptr<spdlog::logger> logger)
    : Generic(type, std::move(pool)), m_logger(std::move(logger))
{
}

// Feeding the parts one after another gives the digest of their concatenation: "12" and "AB" hash
// as "12AB". Changing the order or adding a separator would change every key and leave the rows
// already stored unfindable by these searches.
std::string CHardwareMapper::SearchKey(std::initializer_list<std::string_view> parts)
{
    Brix::Pki::CSha1Context context;
    context.Init();
    for (const std::string_view part : parts)
        context.Update(part.data(), part.size());
    context.Final();
    // The length is given explicitly because the digest is binary and may contain zero bytes.
    return std::string(reinterpret_cast<const char*>(context.GetDigest()), 20);
}

void CHardwareMapper::FillRecord(const Hardware& hardware, CHardwareRecord& record)
{
    record.id = hardware.id();
    record.uuid = hardware.uuid().uuid();
    // Hardware without a creation time is stored with the default time. FillEntity sets the field
    // in every case, so such hardware reads back with 1900-01-01 00:00:00 rather than with the
    // field absent.
    record.createdAt = ToOtlDateTimeOrDefault(hardware.has_created_at(), hardware.created_at());
    const auto& bios = hardware.device_fingerprint().bios_data();
    record.searchKeyPrimary = SearchKey({bios.serial_number(), bios.manufacturer()});
    // Both keys start with the serial number and manufacturer. The secondary one adds the BIOS
    // uuid and so tells apart machines that share the first two.
    record.searchKeySecondary = SearchKey({bios.serial_number(), bios.manufacturer(), bios.uuid()});
    record.reliability = hardware.reliability();
    record.fingerprintBlob = hardware.device_fingerprint().SerializeAsString();
    record.isMalformed = hardware.is_malformed();
}

void CHardwareMapper::FillEntity(const CHardwareRecord& record, Hardware& hardware)
{
    hardware.set_id(record.id);
    hardware.mutable_uuid()->set_uuid(record.uuid);
    *hardware.mutable_created_at() = ToUtcTime(record.createdAt);
    hardware.set_reliability(
        static_cast<Brix::Common::Services::Authentication::HardwareDetectionReliability>(
            record.reliability));
    // A blob that does not parse leaves the fingerprint as far as it came.
    static_cast<void>(hardware.mutable_device_fingerprint()->ParseFromString(record.fingerprintBlob));
    hardware.set_is_malformed(record.isMalformed);
}

void CHardwareMapper::Insert(const Hardware& hardware, std::string& uuid, otl_connect& connection)
{
    Generic::Insert(hardware, uuid, connection);
    StoreComputerRecords(hardware, connection);
}

// Builds the record from the entity alone and writes it directly, without the exclusive load and
// the CRecordNotFoundException of the generic Update.
void CHardwareMapper::Update(const Hardware& hardware, otl_connect& connection)
{
    CHardwareRecord record;
    FillRecord(hardware, record);
    record.Update(connection, m_databaseType);
    StoreComputerRecords(hardware, connection);
}

void CHardwareMapper::Remove(const std::string& uuid, otl_connect& connection)
{
    Generic::Remove(uuid, connection);
}

void CHardwareMapper::CleanupOrphanedHardwares(otl_connect& connection)
{
    // The routine takes no parameters and no rows are read from it, hence the empty bind list and
    // the false flag, as in the record's writes.
    CRoutineCall call(connection, m_databaseType, CleanupRoutine(), false);
    call.close();
}

bool CHardwareMapper::Load(const std::string& uuid, Hardware& hardware, otl_connect& connection,
                           RecordLoadType loadType)
{
    return Generic::Load(uuid, hardware, connection, loadType);
}

void CHardwareMapper::GetByPrimaryIdentifiers(const std::string& serialNumber,
                                              const std::string& manufacturer, std::vector<Hardware>& found,
                                              bool top, otl_connect& connection, RecordLoadType loadType)
{
    // The record's search appends to the vector, so results of an earlier call have to be dropped
    // here.
    found.clear();
    CHardwareRecord::GetByPrimarySearchKey(connection, m_databaseType,
                                           SearchKey({serialNumber, manufacturer}), top, loadType, found);
}

void CHardwareMapper::GetBySecondaryIdentifiers(const std::string& serialNumber,
                                                const std::string& manufacturer, const std::string& biosUuid,
                                                std::vector<Hardware>& found, otl_connect& connection,
                                                RecordLoadType loadType)
{
    found.clear();
    CHardwareRecord::GetBySecondarySearchKey(
        connection, m_databaseType, SearchKey({serialNumber, manufacturer, biosUuid}), loadType, found);
}

void CHardwareMapper::GetAllUuids(std::vector<std::string>& uuids, otl_connect& connection)
{
    CHardwareRecord::LoadAllUuids(connection, m_databaseType, uuids);
}

// Copies the hardware's reliability, converted to a hardware status, into the aggregated record of
// each device found for its uuid. With no devices, nothing is written.
void CHardwareMapper::StoreComputerRecords(const Hardware& hardware, otl_connect& connection)
{
    const std::string& hardwareUuid = hardware.uuid().uuid();
    std::vector<CDeviceRecord> devices;
    CDeviceRecord::GetByHardware(connection, m_databaseType, hardwareUuid, devices);
    m_logger->debug("CHardwareMapper::StoreComputerRecords: found {} device records for hardware UUID {}",
                    devices.size(), hardwareUuid);
    for (const CDeviceRecord& device : devices)
    {
        CComputerAggregatedRecord computer;
        if (!computer.Load(connection, m_databaseType, device.uuid))
        {
            // A device without an aggregated record is logged and skipped, so the remaining
            // devices still get their status.
            m_logger->warn(
                "CHardwareMapper::StoreComputerRecords: missing aggregated record with device UUID {} and "
                "hardware UUID {}",
                device.uuid, hardwareUuid);
            continue;
        }
        const std::int64_t status =
            CDeviceMapper::HardwareDetectionReliabilityToHardwareStatus(hardware.reliability());
        m_logger->debug(
            "CHardwareMapper::StoreComputerRecords: updating aggregated record with device UUID {} with "
            "hardware "
            "UUID {} to reliability resource ID {} (reliability is {})",
            device.uuid, hardwareUuid, status,
            Brix::Common::Services::Authentication::HardwareDetectionReliability_Name(
                hardware.reliability()));
        // Only the status is changed on the record just loaded; its other members go back as they
        // were read.
        computer.hardwareStatus = status;
        computer.Update(connection, m_databaseType);
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
