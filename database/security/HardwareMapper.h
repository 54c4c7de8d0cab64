#pragma once

#include <string>
#include <vector>

#include "database/security/AuthenticationEntities.h"
#include "database/security/RecordLoadType.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// The hardware that agents report, one row per machine keyed by its uuid
/// and found again by the BIOS identifiers of its fingerprint. Every
/// operation runs on the connection of the caller's transaction and commits
/// nothing; writes also bring the hardware status of the computers that run
/// on the hardware in line with its reliability.
class IHardwareMapper
{
public:
    virtual ~IHardwareMapper() = default;

    /// Stores the hardware (overwriting a stored uuid's row); a hardware
    /// without uuid gets a new one. `uuid` receives the stored uuid.
    virtual void Insert(const Brix::Common::Services::Authentication::Hardware& hardware, std::string& uuid,
                        otl_connect& connection) = 0;
    /// Rewrites the row of the hardware's uuid; a missing row stays missing.
    virtual void Update(const Brix::Common::Services::Authentication::Hardware& hardware,
                        otl_connect& connection) = 0;
    virtual void Remove(const std::string& uuid, otl_connect& connection) = 0;
    /// Deletes day-old reliable or undetected hardware that no device and no
    /// cloning ticket names, and the hashes and salts of missing hardware.
    virtual void CleanupOrphanedHardwares(otl_connect& connection) = 0;
    /// True and `hardware` filled when the uuid is stored; else `hardware`
    /// stays as it was.
    virtual bool Load(const std::string& uuid, Brix::Common::Services::Authentication::Hardware& hardware,
                      otl_connect& connection, RecordLoadType loadType) = 0;
    /// The hardware whose BIOS serial number and manufacturer are these
    /// (at most 1000 when `top`), each with its uuid and fingerprint only.
    virtual void GetByPrimaryIdentifiers(const std::string& serialNumber, const std::string& manufacturer,
                                         std::vector<Brix::Common::Services::Authentication::Hardware>& found,
                                         bool top, otl_connect& connection, RecordLoadType loadType) = 0;
    /// The same for BIOS serial number, manufacturer and BIOS uuid, unlimited.
    virtual void GetBySecondaryIdentifiers(
        const std::string& serialNumber, const std::string& manufacturer, const std::string& biosUuid,
        std::vector<Brix::Common::Services::Authentication::Hardware>& found, otl_connect& connection,
        RecordLoadType loadType) = 0;
    virtual void GetAllUuids(std::vector<std::string>& uuids, otl_connect& connection) = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
