/*
 * Declares the device mapper, which joins the device interface used by callers with a generic
 * mapper for the record type. The interface methods delegate to the generic base or to the record,
 * and FillRecord and FillEntity supply the conversion between message and row. All database
 * methods take the caller's connection, so the device write and the aggregated write that follows
 * it belong to the same transaction.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Services/Authentication/entity.pb.h"
#include "database/mappers/authentication/DeviceRecord.h"
#include "database/mappers/authentication/GenericMapper.h"
#include "database/mappers/authentication/UniqueKeyPolicy.h"
#include "database/security/DeviceMapper.h"

namespace spdlog
{
class logger;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// The devices of tbl_authentication_device. After every insert and update
/// the device's row of tbl_computers_aggr takes the device's master flag and
/// hardware and the status of that hardware's reliability.
class CDeviceMapper
    : public IDeviceMapper,
      public CGenericMapper<Brix::Common::Services::Authentication::DeviceEntity, CDeviceRecord,
                            CDefaultUniqueKeyPolicy<Brix::Common::Services::Authentication::DeviceEntity>>
{
public:
    // Type and pool go to the generic base; only the logger is kept in this class.
    CDeviceMapper(DatabaseType type, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                  std::shared_ptr<spdlog::logger> logger);

    void InsertDevice(const Brix::Common::Services::Authentication::DeviceEntity& device, std::string& uuid,
                      otl_connect& connection) override;
    void RemoveDevice(const std::string& uuid, otl_connect& connection) override;
    void UpdateDevice(const Brix::Common::Services::Authentication::DeviceEntity& device,
                      otl_connect& connection) override;
    // Skips the generic update but refreshes the aggregated row just as UpdateDevice does.
    void UpdateDeviceWithoutCheck(const Brix::Common::Services::Authentication::DeviceEntity& device,
                                  otl_connect& connection) override;
    // `loadType` is passed on to the load routine and selects the lock under which the row is
    // read.
    bool GetDevice(const std::string& uuid, Brix::Common::Services::Authentication::DeviceEntity& device,
                   otl_connect& connection, RecordLoadType loadType) override;
    void GetDeviceUuids(std::vector<std::string>& uuids, otl_connect& connection) override;
    // `devices` is emptied first, so a hardware without devices gives an empty vector.
    void GetDevicesByHardware(const std::string& hardwareUuid,
                              std::vector<Brix::Common::Services::Authentication::DeviceEntity>& devices,
                              otl_connect& connection) override;

    // Sets every field that the record writes, so a fresh record needs no other preparation before
    // a store or an update.
    void FillRecord(const Brix::Common::Services::Authentication::DeviceEntity& device,
                    CDeviceRecord& record) override;
    // Stored settings that are empty leave the message's master settings alone, so pass a fresh
    // message to get exactly the row's content.
    void FillEntity(const CDeviceRecord& record,
                    Brix::Common::Services::Authentication::DeviceEntity& device) override;

    /// The resource identifier of the reliability's display text, which
    /// tbl_computers_aggr keeps as the hardware status; throws for a value
    /// outside HardwareDetectionReliability.
    static std::int64_t HardwareDetectionReliabilityToHardwareStatus(std::int32_t reliability);

private:
    using Generic =
        CGenericMapper<Brix::Common::Services::Authentication::DeviceEntity, CDeviceRecord,
                       CDefaultUniqueKeyPolicy<Brix::Common::Services::Authentication::DeviceEntity>>;

    // Call it after the device row has been written. `uuid` selects the aggregated row, while the
    // values come from `device`.
    void UpdateAggregatedRecord(const Brix::Common::Services::Authentication::DeviceEntity& device,
                                const std::string& uuid, otl_connect& connection);

    // Used without a null check whenever the aggregated row is refreshed, so it must be set.
    std::shared_ptr<spdlog::logger> m_logger;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
