/*
 * Maps device messages to rows of the device table and keeps the matching aggregated computer row
 * in step. Inserts and checked updates go through the generic base, the unchecked update goes
 * straight to the record, and all three then call UpdateAggregatedRecord on the same connection.
 * That step reads the hardware row to derive the status it writes. The order matters: the
 * aggregated row is only touched once the device write has returned without an exception.
 */
#include "database/mappers/authentication/DeviceMapper.h"

#include <spdlog/spdlog.h>
#include <stdexcept>

#include "Services/Authentication/hardware.pb.h"
#include "database/mappers/authentication/ComputerAggregatedRecord.h"
#include "database/mappers/authentication/HardwareRecord.h"
#include "database/mappers/authentication/RecordTimes.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

using Brix::Common::Services::Authentication::DeviceEntity;

namespace
{
// The hardware status of NO_INFORMATION, also written for a device whose
// hardware is not stored.
constexpr std::int64_t kNoHardwareInformation = 0x71000000000078C;
}  // namespace

CDeviceMapper::CDeviceMapper(DatabaseType type, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                             std::shared_ptr<spdlog::logger> logger)
    : Generic(type, std::move(pool)), m_logger(std::move(logger))
{
}

// The status is the base identifier plus the enum value, so 0 gives 0x71000000000078C and 2 gives
// 0x71000000000078E. Values such as -1 or 4 throw, as the sum would otherwise name an unrelated
// text.
std::int64_t CDeviceMapper::HardwareDetectionReliabilityToHardwareStatus(std::int32_t reliability)
{
    if (reliability < 0 || reliability > 3)
        throw std::runtime_error(
            "CDeviceMapper::HardwareDetectionReliabilityToHardwareStatus : unknown enum value.");
    // NO_INFORMATION, RELIABLE, UNRELIABLE and DETECTION_DISABLED have consecutive texts.
    return kNoHardwareInformation + reliability;
}

void CDeviceMapper::FillRecord(const DeviceEntity& device, CDeviceRecord& record)
{
    record.uuid = device.uuid().uuid();
    record.hardwareUuid = device.hw_uuid().uuid();
    record.createdAt = ToOtlDateTimeOrDefault(device.has_created_at(), device.created_at());
    record.isMaster = device.is_master();
    // Absent settings become an empty string. A present message with no fields set also serialises
    // to an empty string, so the two look the same when read back.
    record.masterSettings =
        device.has_master_settings() ? device.master_settings().SerializeAsString() : std::string();
    // The flag decides whether the time counts; ToOtlDateTime is called only for a login that is
    // present.
    record.lastLoginIsNull = !device.has_last_login();
    record.lastLogin = record.lastLoginIsNull ? otl_datetime() : ToOtlDateTime(device.last_login());
    record.isHardwareMalformed = device.is_hardware_malformed();
    record.masterDeviceUuid = device.master_uuid().uuid();
}

void CDeviceMapper::FillEntity(const CDeviceRecord& record, DeviceEntity& device)
{
    device.mutable_uuid()->set_uuid(record.uuid);
    // The uuid submessages are created even for empty strings, so readers should test the uuid
    // text and not the presence of the field.
    device.mutable_hw_uuid()->set_uuid(record.hardwareUuid);
    *device.mutable_created_at() = ToUtcTime(record.createdAt);
    device.set_is_master(record.isMaster);
    // Settings that do not parse leave the message as far as it came.
    if (!record.masterSettings.empty())
        static_cast<void>(device.mutable_master_settings()->ParseFromString(record.masterSettings));
    // Clearing matters when the caller reuses a message, which would otherwise keep the login of
    // an earlier device.
    if (record.lastLoginIsNull)
        device.clear_last_login();
    else
        *device.mutable_last_login() = ToUtcTime(record.lastLogin);
    device.set_is_hardware_malformed(record.isHardwareMalformed);
    device.mutable_master_uuid()->set_uuid(record.masterDeviceUuid);
}

// The aggregated row is looked up by the `uuid` argument as it stands after the insert, not by the
// uuid inside the device message.
void CDeviceMapper::InsertDevice(const DeviceEntity& device, std::string& uuid, otl_connect& connection)
{
    Generic::Insert(device, uuid, connection);
    UpdateAggregatedRecord(device, uuid, connection);
}

void CDeviceMapper::RemoveDevice(const std::string& uuid, otl_connect& connection)
{
    // The aggregated row is not changed by this step.
    Generic::Remove(uuid, connection);
}

void CDeviceMapper::UpdateDevice(const DeviceEntity& device, otl_connect& connection)
{
    Generic::Update(device, connection);
    UpdateAggregatedRecord(device, device.uuid().uuid(), connection);
}

// Writes the record directly and so bypasses whatever Generic::Update does around the write,
// including its key policy. The aggregated row is still refreshed.
void CDeviceMapper::UpdateDeviceWithoutCheck(const DeviceEntity& device, otl_connect& connection)
{
    CDeviceRecord record;
    FillRecord(device, record);
    record.Update(connection, m_databaseType);
    UpdateAggregatedRecord(device, device.uuid().uuid(), connection);
}

bool CDeviceMapper::GetDevice(const std::string& uuid, DeviceEntity& device, otl_connect& connection,
                              RecordLoadType loadType)
{
    return Generic::Load(uuid, device, connection, loadType);
}

void CDeviceMapper::GetDeviceUuids(std::vector<std::string>& uuids, otl_connect& connection)
{
    CDeviceRecord::LoadAllUuids(connection, m_databaseType, uuids);
}

void CDeviceMapper::GetDevicesByHardware(const std::string& hardwareUuid, std::vector<DeviceEntity>& devices,
                                         otl_connect& connection)
{
    devices.clear();
    std::vector<CDeviceRecord> records;
    CDeviceRecord::GetByHardware(connection, m_databaseType, hardwareUuid, records);
    // Reserving first means that adding the messages does not reallocate; they keep the order of
    // the records.
    devices.reserve(records.size());
    for (const CDeviceRecord& record : records)
        FillEntity(record, devices.emplace_back());
}

// Loads the aggregated row first, changes three of its fields and writes it back, so the other
// fields keep the values just read.
void CDeviceMapper::UpdateAggregatedRecord(const DeviceEntity& device, const std::string& uuid,
                                           otl_connect& connection)
{
    CComputerAggregatedRecord computer;
    // A missing row is logged and skipped, not created. The device write made before this call
    // stands and the caller gets no error.
    if (!computer.Load(connection, m_databaseType, uuid))
    {
        m_logger->warn(
            "CDeviceMapper::UpdateAggregatedRecord: missing aggregated record with deviceUuid parameter {} "
            "and "
            "UUID in device entity {}",
            uuid, device.uuid().uuid());
        return;
    }
    computer.isMaster = device.is_master();
    computer.hardwareUuid = device.hw_uuid().uuid();
    CHardwareRecord hardware;
    // Uses the same connection, so hardware written earlier in the caller's transaction is seen
    // here. The key is the hardware uuid just taken from the device, not the one the aggregated
    // row had before.
    if (hardware.Load(connection, m_databaseType, computer.hardwareUuid, RecordLoadType::Plain))
    {
        // A stored reliability outside 0 to 3 throws here, after the device write has already been
        // sent, and the aggregated row is then not updated.
        computer.hardwareStatus = HardwareDetectionReliabilityToHardwareStatus(hardware.reliability);
        m_logger->debug(
            "CDeviceMapper::UpdateAggregatedRecord: updating aggregated record with device UUID {} with "
            "hardware "
            "UUID {} to reliability resource ID {} (reliability is {})",
            uuid, computer.hardwareUuid, computer.hardwareStatus,
            Brix::Common::Services::Authentication::HardwareDetectionReliability_Name(hardware.reliability));
    }
    else
    {
        m_logger->debug(
            "CDeviceMapper::UpdateAggregatedRecord: hardware record not present for device UUID {} and "
            "hardware "
            "UUID {} - setting reliability to 'no hardware info'",
            uuid, computer.hardwareUuid);
        // Equals the status of reliability 0, so unknown hardware and hardware without information
        // cannot be told apart in the aggregated row.
        computer.hardwareStatus = kNoHardwareInformation;
    }
    computer.Update(connection, m_databaseType);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
