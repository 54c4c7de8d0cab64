// The device storage's marks and moves: master images, malformed and
// unreliable hardware, and the re-attachment of a device to other hardware.
#include <spdlog/spdlog.h>

#include <stdexcept>

#include "database/mappers/authentication/DeviceStorage.h"
#include "database/security/CloningValidationMapper.h"
#include "database/security/DeviceMapper.h"
#include "database/security/HardwareMapper.h"
#include "database/security/RecordNotFoundException.h"
#include "database/transactions/DatabaseRetryException.h"
#include "database/transactions/Transaction.h"
#include "kernel/module/InterModuleException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

using Brix::Common::DataDefinition::Authentication::CloningTicketAnswer;
using Brix::Common::Services::Authentication::HardwareDetectionReliability;

namespace
{

// The localized text of a master image on hardware that is not reliable.
constexpr std::uint64_t kHardwareNotReliable = 0x40000002F;

/// Runs the step; an error of type TError (a retry request excepted) is
/// logged at error level with the text and the operation goes on.
template <class TError, class TStep>
void LogFailureAndGoOn(spdlog::logger& logger, const char* text, TStep step)
{
    // Errors of other types than TError pass through and end the operation, so the type chosen by
    // the caller decides how much is tolerated.
    try
    {
        step();
    }
    catch (const CDatabaseRetryException&)
    {
        // Swallowing a retry request would let the body go on to its commit instead of being
        // repeated by Framed; it is therefore caught ahead of TError, whatever that type is.
        throw;
    }
    catch (const TError& error)
    {
        // The text arrives as a parameter and not as a constant, hence fmt::runtime; it needs one
        // placeholder for the error's message.
        logger.error(fmt::runtime(text), error.what());
    }
}

}  // namespace

void CDeviceStorage::AuthorizeReadWrite(const std::string& userUuid, const std::string& deviceUuid)
{
    // There is no result to test: a refusal has to leave as an exception, which ends the caller's
    // body before its commit. Callers run this before they load or change a row, and again on each
    // repeated attempt.
    m_hierarchy->AuthorizeUser(userUuid, deviceUuid, true, false, true);
}

// Does the work inside the caller's transaction, with neither an authorization nor a commit; the
// public overload adds both.
void CDeviceStorage::MarkDeviceAsMasterImage(const std::string& deviceUuid,
                                             const ComputerMasterSettings& settings, otl_connect& connection)
{
    DeviceEntity device = LoadDeviceForChange(
        deviceUuid, "CDeviceStorage::MarkDeviceAsMasterImage: device does not exist.", connection);
    const Hardware hardware = LoadHardwareForChange(
        device.hw_uuid().uuid(), "CDeviceStorage::MarkDeviceAsMasterImage: hardware does not exist.",
        connection);
    // Tested before the first write, so a refusal leaves the device and its tickets as they were.
    // Any reliability other than RELIABLE is refused, including NO_INFORMATION and
    // DETECTION_DISABLED. The localized exception carries a text identifier besides the message.
    if (hardware.reliability() != HardwareDetectionReliability::RELIABLE)
        throw Brix::Common::Module::CLocalizedException(
            "CDeviceStorage::MarkDeviceAsMasterImage: hardware is not reliable.", kHardwareNotReliable);
    // The device's own flag is set here, while the settings replace the stored ones completely,
    // including the flag they hold themselves.
    device.set_is_master(true);
    *device.mutable_master_settings() = settings;
    SaveDevice(device, connection);
    // Only a record that was not found is tolerated, and the device then still becomes a master
    // image. Any other failure of the ticket update ends the operation before the commit.
    LogFailureAndGoOn<Brix::Database::Common::Dal::OdbcOtl::Server::CRecordNotFoundException>(
        *m_logger, "DeviceStorage::MarkDeviceAsMasterImage: Unable to update clonning validation tickets: {}",
        [&]
        {
            m_cloningValidationMapper->SetDeviceAnswer(deviceUuid, CloningTicketAnswer::IS_MASTER,
                                                       std::nullopt, connection);
        });
}

// Works on a device that is no master image as well, writing the same false flags again.
// MarkDeviceHardwareAsUnreliable relies on this when it runs it over all devices of a hardware.
void CDeviceStorage::UnmarkDeviceAsMasterImage(const std::string& deviceUuid, otl_connect& connection)
{
    DeviceEntity device = LoadDeviceForChange(
        deviceUuid, "CDeviceStorage::UnmarkDeviceAsMasterImage : device does not exist.", connection);
    device.set_is_master(false);
    // The mark exists twice, on the device and in its settings, and both have to be cleared. The
    // remaining settings stay stored.
    device.mutable_master_settings()->set_is_master(false);
    SaveDevice(device, connection);
    // The answers that made the device a master image no longer hold.
    LogFailureAndGoOn<std::runtime_error>(
        *m_logger,
        "DeviceStorage::UnmarkDeviceAsMasterImage: Unable to update clonning validation tickets: {}",
        [&]
        {
            // The update names the three answers it concerns and gives no new one, while marking
            // passes an answer and no list. Failures are tolerated more widely than there: any
            // runtime error except a retry request is logged and the device stays unmarked.
            m_cloningValidationMapper->SetDeviceAnswer(
                deviceUuid, std::nullopt,
                std::vector<CloningTicketAnswer>{CloningTicketAnswer::SET_MASTER_WITH_HW_COLLISION_CREATE_NEW,
                                                 CloningTicketAnswer::SET_MASTER_WITH_HW_COLLISION_RECOVER,
                                                 CloningTicketAnswer::IS_MASTER},
                connection);
        });
}

// Lowers the hardware of the given device and takes the master mark from every device on it, since
// a master image requires reliable hardware. The uuids of the devices that were unmarked are
// appended to the list; clearing it before a repeated attempt is up to the caller.
void CDeviceStorage::MarkDeviceHardwareAsUnreliable(const std::string& userUuid,
                                                    const std::string& deviceUuid,
                                                    std::vector<std::string>& changedDevices,
                                                    otl_connect& connection)
{
    AuthorizeReadWrite(userUuid, deviceUuid);
    const DeviceEntity device = LoadDeviceForChange(
        deviceUuid, "CDeviceStorage::MarkDeviceHardwareAsUnreliable: device with given uuid does not exist.",
        connection);
    Hardware hardware = LoadHardwareForChange(
        device.hw_uuid().uuid(),
        "CDeviceStorage::MarkDeviceHardwareAsUnreliable: hardware with given uuid does not exist.",
        connection);
    // Hardware in these two states is left as it is and the list stays empty. The public overload
    // still commits, passes the empty list to its callback and returns true.
    if (hardware.reliability() == HardwareDetectionReliability::NO_INFORMATION ||
        hardware.reliability() == HardwareDetectionReliability::DETECTION_DISABLED)
        return;
    // Hardware without fingerprint data keeps its reliability.
    if (hardware.device_fingerprint().version() != 0)
        MarkHardwareUnreliable(hardware, connection);
    // The devices are unmarked even if the hardware kept its reliability for lack of fingerprint
    // data. The device named by the caller is among them, as it refers to this hardware.
    std::vector<DeviceEntity> devices;
    m_deviceMapper->GetDevicesByHardware(hardware.uuid().uuid(), devices, connection);
    for (const DeviceEntity& onHardware : devices)
        LogFailureAndGoOn<std::runtime_error>(
            *m_logger, "DeviceStorage::MarkDeviceHardwareAsUnreliable: Unable to update device: {}",
            [&]
            {
                // A uuid is listed only after its device was saved. If the second of three devices
                // fails with a runtime error, the list holds the first and the third and the
                // transaction goes on.
                UnmarkDeviceAsMasterImage(onHardware.uuid().uuid(), connection);
                changedDevices.push_back(onHardware.uuid().uuid());
            });
}

void CDeviceStorage::MarkDeviceAsMasterImage(const std::string& userUuid, const std::string& deviceUuid,
                                             const ComputerMasterSettings& settings)
{
    Framed("CDeviceStorage::MarkDeviceAsMasterImage",
           [&](CTransaction& transaction)
           {
               // The authorization is repeated with each attempt, so a retry does not rest on an
               // earlier answer.
               AuthorizeReadWrite(userUuid, deviceUuid);
               MarkDeviceAsMasterImage(deviceUuid, settings, transaction.GetConnection());
               transaction.Commit();
           });
}

void CDeviceStorage::UnmarkDeviceAsMasterImage(const std::string& userUuid, const std::string& deviceUuid)
{
    Framed("CDeviceStorage::UnmarkDeviceAsMasterImage",
           [&](CTransaction& transaction)
           {
               AuthorizeReadWrite(userUuid, deviceUuid);
               UnmarkDeviceAsMasterImage(deviceUuid, transaction.GetConnection());
               transaction.Commit();
           });
}

bool CDeviceStorage::MarkDeviceHardwareAsUnreliable(const std::string& userUuid,
                                                    const std::string& deviceUuid,
                                                    const DeviceListCallback& changedDevices)
{
    std::vector<std::string> changed;
    Framed("CDeviceStorage::MarkDeviceHardwareAsUnreliable",
           [&](CTransaction& transaction)
           {
               // Drops the uuids collected by an attempt that was rolled back, which would
               // otherwise be reported twice.
               changed.clear();
               MarkDeviceHardwareAsUnreliable(userUuid, deviceUuid, changed, transaction.GetConnection());
               transaction.Commit();
           });
    // Called after Framed has returned, so it reports changes that are already committed, and an
    // exception from it cannot undo them. If Framed throws, it is not called at all.
    changedDevices(changed);
    return true;
}

// Shared by the two methods below. The operation serves both as the transaction's name and as the
// start of the error text. Only the device's flag changes; the mark on the hardware row is set and
// cleared by the two re-attachments to and from malformed hardware.
void CDeviceStorage::SetDeviceMalformedMark(const char* operation, const std::string& deviceUuid,
                                            bool malformed)
{
    Framed(operation,
           [&](CTransaction& transaction)
           {
               otl_connect& connection = transaction.GetConnection();
               DeviceEntity device = LoadDeviceForChange(
                   deviceUuid, std::string(operation) + " : device does not exist.", connection);
               device.set_is_hardware_malformed(malformed);
               SaveDevice(device, connection);
               transaction.Commit();
           });
}

void CDeviceStorage::MarkDeviceAsHardwareMalformed(const std::string& deviceUuid)
{
    SetDeviceMalformedMark("CDeviceStorage::MarkDeviceAsHardwareMalformed", deviceUuid, true);
}

void CDeviceStorage::UnmarkDeviceAsHardwareMalformed(const std::string& deviceUuid)
{
    SetDeviceMalformedMark("CDeviceStorage::UnmarkDeviceAsHardwareMalformed", deviceUuid, false);
}

void CDeviceStorage::ReattachToMalformedHardware(const std::string& deviceUuid,
                                                 const std::string& hardwareUuid,
                                                 const std::string& ticketUuid)
{
    Framed("CDeviceStorage::ReattachToMalformedHardware",
           [&](CTransaction& transaction)
           {
               otl_connect& connection = transaction.GetConnection();
               // Removing the ticket first is harmless to a failed attempt: if the device or the
               // hardware is missing, the exception skips the commit and the ticket's removal with
               // it.
               m_cloningValidationMapper->RemoveValidation(ticketUuid, connection);
               DeviceEntity device = LoadDeviceForChange(
                   deviceUuid, "CDeviceStorage::ReattachToMalformedHardware : device does not exist.",
                   connection);
               // The device is pointed at the hardware and flagged before the hardware is known to
               // exist. The load that follows makes the check, and its exception keeps the
               // device's change from being committed.
               device.mutable_hw_uuid()->set_uuid(hardwareUuid);
               device.set_is_hardware_malformed(true);
               SaveDevice(device, connection);
               Hardware hardware = LoadHardwareForChange(
                   hardwareUuid, "CDeviceStorage::ReattachToMalformedHardware : hardware does not exist.",
                   connection);
               // Device and hardware are marked in one transaction so that the two flags agree.
               // Candidates marked malformed are skipped by SelectBestCandidate, so this also
               // takes the hardware out of that search.
               hardware.set_is_malformed(true);
               m_hardwareMapper->Update(hardware, connection);
               transaction.Commit();
           });
}

void CDeviceStorage::ReattachFromMalformedHardware(const std::string& deviceUuid,
                                                   const std::string& hardwareUuid)
{
    Framed("CDeviceStorage::ReattachFromMalformedHardware",
           [&](CTransaction& transaction)
           {
               otl_connect& connection = transaction.GetConnection();
               DeviceEntity device = LoadDeviceForChange(
                   deviceUuid,
                   "CDeviceStorage::ReattachFromMalformedHardware : Device with uuid: " + deviceUuid +
                       " doesnt exist.",
                   connection);
               // The given uuid is the hardware the device ends up on. The flags of the device and
               // of that hardware are cleared, while the hardware the device leaves is neither
               // read nor changed.
               device.mutable_hw_uuid()->set_uuid(hardwareUuid);
               device.set_is_hardware_malformed(false);
               SaveDevice(device, connection);
               Hardware hardware = LoadHardwareForChange(
                   hardwareUuid,
                   "CDeviceStorage::ReattachFromMalformedHardware : hardware with uuid " + hardwareUuid +
                       " does not exist.",
                   connection);
               hardware.set_is_malformed(false);
               m_hardwareMapper->Update(hardware, connection);
               transaction.Commit();
           });
}

void CDeviceStorage::ReattachToNewHardware(const DeviceFingerprint& fingerprint,
                                           const std::string& deviceUuid, const std::string& ticketUuid)
{
    Framed("CDeviceStorage::ReattachToNewHardware",
           [&](CTransaction& transaction)
           {
               otl_connect& connection = transaction.GetConnection();
               Hardware hardware;
               // The hardware has to be established first, because its uuid is what the device is
               // mapped to. Only the reference moves; the device's malformed flag stays as it was,
               // unlike in AddDevice.
               EstablishHardware(fingerprint, hardware, connection);
               MapDeviceToHardware(deviceUuid, hardware.uuid().uuid(), connection);
               m_cloningValidationMapper->RemoveValidation(ticketUuid, connection);
               transaction.Commit();
           });
}

void CDeviceStorage::ReattachFromUnreliableHardware(const std::string& previousHardwareUuid,
                                                    const DeviceFingerprint& fingerprint,
                                                    const std::string& deviceUuid,
                                                    const std::string& ticketUuid)
{
    Framed("CDeviceStorage::ReattachFromUnreliableHardware",
           [&](CTransaction& transaction)
           {
               otl_connect& connection = transaction.GetConnection();
               // Hardware without fingerprint data has no identifiers to strip.
               const auto stripIdentifiers = [&](const std::string& hardwareUuid)
               {
                   // Missing hardware is passed over without an error, since the re-attachment can
                   // succeed without it. The exclusive load guards the row until the change is
                   // written.
                   Hardware shared;
                   if (m_hardwareMapper->Load(hardwareUuid, shared, connection, RecordLoadType::Exclusive) &&
                       shared.device_fingerprint().version() != 0)
                       MarkHardwareUnreliable(shared, connection);
               };
               // Has to come before the new hardware is established, so that the lookup by
               // fingerprint runs after the previous hardware was marked unreliable. An empty uuid
               // means there is no previous hardware to treat.
               if (!previousHardwareUuid.empty())
                   stripIdentifiers(previousHardwareUuid);
               Hardware hardware;
               EstablishHardware(fingerprint, hardware, connection);
               MapDeviceToHardware(deviceUuid, hardware.uuid().uuid(), connection);
               // The hardware named by the ticket is known only from the ticket, so it must be
               // read before it is removed below. Without a stored ticket this step is skipped and
               // the device is still re-attached.
               CloningValidation ticket;
               if (m_cloningValidationMapper->GetValidation(ticketUuid, ticket, connection,
                                                            RecordLoadType::Plain))
                   stripIdentifiers(ticket.hardware_uuid().uuid());
               m_cloningValidationMapper->RemoveValidation(ticketUuid, connection);
               transaction.Commit();
           });
}

void CDeviceStorage::MapDeviceToHardware(const std::string& deviceUuid,
                                         const std::optional<std::string>& hardwareUuid,
                                         const std::optional<DeviceEntity>& masterDevice)
{
    // With neither value given there is nothing to write, so no transaction is opened and even an
    // unknown device raises no error.
    if (!hardwareUuid && !masterDevice)
        return;
    Framed("CDeviceStorage::ReattachToNewHardware",
           [&](CTransaction& transaction)
           {
               otl_connect& connection = transaction.GetConnection();
               DeviceEntity device = LoadDeviceForChange(
                   deviceUuid,
                   "CDeviceStorage::MapDeviceToHardware : Device with uuid: " + deviceUuid + " doesnt exist.",
                   connection);
               // The two values are independent: with only a master device given, the hardware
               // reference stays as loaded, and the other way round. Of the master device only the
               // uuid is used.
               if (hardwareUuid)
                   device.mutable_hw_uuid()->set_uuid(*hardwareUuid);
               if (masterDevice)
                   *device.mutable_master_uuid() = masterDevice->uuid();
               SaveDevice(device, connection);
               transaction.Commit();
           });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
