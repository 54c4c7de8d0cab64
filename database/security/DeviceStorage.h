#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "database/mappers/types/Mapper.h"
#include "database/security/AuthenticationEntities.h"
#include "database/security/Storage.h"
#include "database/security/StoredCredential.h"

namespace Brix::Common::Services::Authentication
{
class CloningValidation;
class DeviceFingerprint;
}  // namespace Brix::Common::Services::Authentication

namespace Brix::Common::DataDefinition::Authentication
{
class ComputerMasterSettings;
enum CloningTicketAnswer : int;
}  // namespace Brix::Common::DataDefinition::Authentication

namespace Brix::Common::DataDefinition::Common
{
class Uuid;
}

namespace Brix::Common::Database
{

/// What the authentication side knows of enrolled devices: the devices, the
/// hardware they run on with its fingerprint, the fingerprint hashes and
/// salts that recognise the hardware again, the master-image and malformed
/// marks and the cloning validation tickets. Every operation that touches the
/// database runs in a transaction of its own, named after the operation and
/// repeated after a deadlock (at most eleven attempts); identifiers are uuid
/// texts. Any thread.
class IDeviceStorage : public IMapper, public IStorage
{
public:
    using CloningValidation = Brix::Common::Services::Authentication::CloningValidation;
    using CloningTicketAnswer = Brix::Common::DataDefinition::Authentication::CloningTicketAnswer;
    using ComputerMasterSettings = Brix::Common::DataDefinition::Authentication::ComputerMasterSettings;
    using DeviceEntity = Brix::Common::Services::Authentication::DeviceEntity;
    using DeviceFingerprint = Brix::Common::Services::Authentication::DeviceFingerprint;
    using Hardware = Brix::Common::Services::Authentication::Hardware;
    using StoredCredential = Brix::Database::Common::DAL::OdbcOtl::Server::Authentication::CStoredCredential;
    using Uuid = Brix::Common::DataDefinition::Common::Uuid;
    /// Told, after the commit, the devices that lost their master-image mark
    /// (whose session tokens the caller withdraws).
    using DeviceListCallback = std::function<void(const std::vector<std::string>&)>;

    // ---- The ticket being handled ----

    /// Names the ticket that the enrolment is handling: it cannot be answered
    /// meanwhile.
    virtual void SetCloningTicketInProcess(const std::string& ticketUuid) = 0;
    virtual void ClearCloningTicketInProcess() = 0;

    // ---- Hardware recognition ----

    /// Attaches the fingerprint to the hint's hardware when it belongs there,
    /// else to the hardware it is recognised as or to new hardware;
    /// `hardwareUuid` receives the hardware. Throws for a hint that names no
    /// hardware.
    virtual void EstablishFingerprint(const DeviceFingerprint& fingerprint, const std::string& hardwareHint,
                                      std::string& hardwareUuid) = 0;
    /// Recognises the fingerprint's hardware or creates it (under
    /// `hardwareUuid` when that is not empty); `hardwareUuid` receives the
    /// hardware. True when it existed.
    virtual bool EstablishFingerprint(const DeviceFingerprint& fingerprint, std::string& hardwareUuid) = 0;
    /// Attaches a device whose hardware is gone to the hardware of the
    /// fingerprint (its platform, name and salt only, unless the whole
    /// fingerprint may be used); returns that hardware.
    virtual Hardware ResolveNonExistingHardware(const DeviceEntity& device,
                                                const DeviceFingerprint& fingerprint,
                                                bool useFullFingerprint) = 0;
    /// Removes the hardware with its salt and hashes; throws, removing
    /// nothing, while a device uses it.
    virtual void RemoveHardware(const std::string& hardwareUuid) = 0;
    virtual void RemoveOrphanedHardwares() = 0;
    /// Removes every hardware that no device uses; throws after the commit
    /// when some could not be removed.
    virtual void RemoveAllHardwares() = 0;
    /// True and `hardware` filled when the fingerprint belongs to stored
    /// hardware; writes nothing.
    virtual bool FindHardware(const DeviceFingerprint& fingerprint, Hardware& hardware) = 0;
    /// The first device of the set that is stored.
    virtual bool GetDeviceByUuid(const std::set<std::string>& deviceUuids, DeviceEntity& device) = 0;
    /// Whether the fingerprint carries enough identifiers that are on no
    /// blacklist to tell machines apart. No database access.
    virtual bool IsFingerprintReliable(const DeviceFingerprint& fingerprint) = 0;
    /// Whether the fingerprint is too incomplete to be compared. No database
    /// access.
    virtual bool IsFingerprintMalformed(const DeviceFingerprint& fingerprint) = 0;
    virtual bool GetHardware(const std::string& hardwareUuid, Hardware& hardware) = 0;
    /// The hardware of the device; false when either is not stored.
    virtual bool GetHardwareByDevice(const std::string& deviceUuid, Hardware& hardware) = 0;

    // ---- Devices ----

    /// Stores the credential and the new device, attached to the hardware of
    /// the fingerprint (`device` and `hardware` receive it), and removes the
    /// ticket the enrolment waited on (none when empty).
    virtual void AddDevice(DeviceEntity& device, Hardware& hardware, const DeviceFingerprint& fingerprint,
                           const std::string& ticketUuid, const StoredCredential& credential) = 0;
    /// The master-image mark of a device on reliable hardware; the user needs
    /// read and write on the device.
    virtual void MarkDeviceAsMasterImage(const std::string& userUuid, const std::string& deviceUuid,
                                         const ComputerMasterSettings& settings) = 0;
    virtual void UnmarkDeviceAsMasterImage(const std::string& userUuid, const std::string& deviceUuid) = 0;
    virtual void MarkDeviceAsHardwareMalformed(const std::string& deviceUuid) = 0;
    virtual void UnmarkDeviceAsHardwareMalformed(const std::string& deviceUuid) = 0;
    /// Strips the device's hardware of its salt and hashes and every device on
    /// it of its master-image mark; the user needs read and write on the
    /// device. Always true when it returns.
    virtual bool MarkDeviceHardwareAsUnreliable(const std::string& userUuid, const std::string& deviceUuid,
                                                const DeviceListCallback& changedDevices) = 0;
    virtual void ReattachFromUnreliableHardware(const std::string& previousHardwareUuid,
                                                const DeviceFingerprint& fingerprint,
                                                const std::string& deviceUuid,
                                                const std::string& ticketUuid) = 0;
    virtual void ReattachFromMalformedHardware(const std::string& deviceUuid,
                                               const std::string& hardwareUuid) = 0;
    virtual void ReattachToMalformedHardware(const std::string& deviceUuid, const std::string& hardwareUuid,
                                             const std::string& ticketUuid) = 0;
    /// Moves the device to the hardware of its fingerprint and removes the
    /// ticket (none when empty).
    virtual void ReattachToNewHardware(const DeviceFingerprint& fingerprint, const std::string& deviceUuid,
                                       const std::string& ticketUuid) = 0;
    /// Sets the device's hardware and its master image where given; with
    /// neither nothing is read or written.
    virtual void MapDeviceToHardware(const std::string& deviceUuid,
                                     const std::optional<std::string>& hardwareUuid,
                                     const std::optional<DeviceEntity>& masterDevice) = 0;
    /// Removes the device, its tickets and its credentials.
    virtual void RemoveDevice(const std::string& deviceUuid) = 0;
    virtual bool GetDevice(const std::string& deviceUuid, DeviceEntity& device) = 0;
    /// Replaces the list with every device uuid.
    virtual void GetDeviceUuids(std::vector<std::string>& deviceUuids) = 0;
    /// Replaces the list with the devices on the hardware, most recent login
    /// first.
    virtual void GetDevicesByHardware(const std::string& hardwareUuid,
                                      std::vector<DeviceEntity>& devices) = 0;
    /// The device of the first computer so named (letter case ignored) that
    /// lies in the static group or below it.
    virtual bool FindDeviceByFQDN(const std::string& name, const std::string& staticGroupUuid,
                                  DeviceEntity& device) = 0;
    /// The computer's name in the access hierarchy; empty when it is not there.
    virtual std::string GetDeviceFQDNByUuid(const std::string& deviceUuid) = 0;
    /// The most recently logged-in device on the hardware (inside the static
    /// group or below it, when one is given).
    virtual bool GetNewestDeviceByHardware(const std::string& hardwareUuid,
                                           const std::string& staticGroupUuid, DeviceEntity& device) = 0;

    // ---- Cloning validation tickets ----

    /// Opens an unanswered ticket on the device; returns its uuid.
    virtual std::string AddCloningValidationQuestion(const std::string& deviceUuid,
                                                     const std::string& hardwareUuid,
                                                     const std::string& targetDeviceName) = 0;
    /// Applies a console user's answer (the user needs read and write on the
    /// ticket's device); `settings` serve the answer IS_MASTER. The callback
    /// is told, after the commit, the devices that lost their master-image
    /// mark; the same answer again writes nothing and tells nobody.
    virtual void ResolveCloningValidationAnswer(const std::string& userUuid, const std::string& ticketUuid,
                                                CloningTicketAnswer answer,
                                                const ComputerMasterSettings& settings,
                                                const DeviceListCallback& changedDevices) = 0;
    virtual void InsertValidation(const CloningValidation& ticket) = 0;
    /// Rewrites the ticket with the current time as its update time.
    virtual void UpdateValidation(const CloningValidation& ticket) = 0;
    virtual void RemoveValidation(const std::string& ticketUuid) = 0;
    virtual bool GetValidation(const std::string& ticketUuid, CloningValidation& ticket) = 0;
    /// The unanswered tickets raised more than `days` days ago by the
    /// database's clock, at most `maximum` of them (0: all).
    virtual std::vector<Uuid> GetAllUnansweredCloningTickets(std::int32_t days, std::int32_t maximum) = 0;
    /// The same for every ticket, answered or not.
    virtual std::vector<Uuid> GetAllCloningTickets(std::int32_t days, std::int32_t maximum) = 0;
};

}  // namespace Brix::Common::Database
