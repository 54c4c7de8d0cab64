#pragma once

#include <string>
#include <vector>

#include "database/security/AuthenticationEntities.h"
#include "database/security/RecordLoadType.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// The authenticated devices, keyed by the computer's uuid. Inserts and
/// updates also bring the device's row of the aggregated computer table in
/// line (master flag, hardware, hardware status). Every operation runs on the
/// connection of the caller's transaction and commits nothing.
class IDeviceMapper
{
public:
    virtual ~IDeviceMapper() = default;

    /// Stores the device, under a new uuid when it has none; `uuid` receives it.
    virtual void InsertDevice(const Brix::Common::Services::Authentication::DeviceEntity& device,
                              std::string& uuid, otl_connect& connection) = 0;
    virtual void RemoveDevice(const std::string& uuid, otl_connect& connection) = 0;
    /// Locks and rewrites the stored device; throws CRecordNotFoundException
    /// when it is not stored.
    virtual void UpdateDevice(const Brix::Common::Services::Authentication::DeviceEntity& device,
                              otl_connect& connection) = 0;
    /// Rewrites the device's row without looking for it first.
    virtual void UpdateDeviceWithoutCheck(const Brix::Common::Services::Authentication::DeviceEntity& device,
                                          otl_connect& connection) = 0;
    /// True and `device` filled when the uuid is stored.
    virtual bool GetDevice(const std::string& uuid,
                           Brix::Common::Services::Authentication::DeviceEntity& device,
                           otl_connect& connection, RecordLoadType loadType) = 0;
    virtual void GetDeviceUuids(std::vector<std::string>& uuids, otl_connect& connection) = 0;
    /// The devices on the hardware, most recent login first, never logged in last.
    virtual void GetDevicesByHardware(
        const std::string& hardwareUuid,
        std::vector<Brix::Common::Services::Authentication::DeviceEntity>& devices,
        otl_connect& connection) = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
