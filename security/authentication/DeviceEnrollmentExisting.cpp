// A device the server knows presents its credential: check the credential,
// find the master image of the request, repair hardware records, detect
// clones and answer the re-enrolment.
#include <spdlog/logger.h>

#include <algorithm>
#include <cctype>

#include "database/security/DeviceStorage.h"
#include "messages/catalogue/Logs.h"
#include "security/authentication/DeviceEnrollmentHandler.h"
#include "security/authentication/EnrollmentResponses.h"
#include "security/authentication/MessageChannel.h"
#include "security/authentication/interfaces/ICloneDeviceHwfCache.h"
#include "security/authentication/interfaces/IReportDataRetriever.h"
#include "security/authentication/interfaces/ISettingsLoader.h"
#include "security/authentication/interfaces/IStaticGroupsStorage.h"

namespace Brix::Authentication::Server
{

namespace Auth = Brix::Common::Services::Authentication;
using ErrorType = Auth::DeviceEnrollmentFailureResult;

namespace
{

// Takes a device found in storage from its credential check to one final answer, through a chain
// of checks in which the first that applies writes the response and returns. The order matters:
// the credential comes first, then the master image and the hardware record, and only then the
// comparison of the reported fingerprint with that hardware. SelectMasterImage leaves its result
// in m_masterImageEntity, which must be empty when the request starts and which decides between
// master image clone detection and the plain hardware comparison. Clones of master images pass
// through HandleMasterImageClone, which settles the static group and any postponement before
// choosing a mechanism.
std::string Lower(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF: where char is signed, byte 0xC4 would arrive as -60. Bytes are converted one at a
    // time, so multi-byte characters are not case-folded as a whole.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// An absent fingerprint reads as the default message with an empty salt, so such hardware counts
// as unsalted.
bool HasSalt(const Auth::Hardware& hardware)
{
    return !hardware.device_fingerprint().salt().empty();
}

}  // namespace

// Each early return must leave a response behind, written here or by the method called just before
// it. Steps that only repair records fall through to the later checks.
void CDeviceEnrollmentHandler::HandleExistingDevice(const DeviceEntity& entity, const Credential& credential,
                                                    const EnrollmentDeviceRequest& deviceRequest,
                                                    const Connection& connection,
                                                    const std::string& enrollmentId,
                                                    RPCEnrollmentResponse& response)
{
    const DeviceFingerprint& fp = deviceRequest.fingerprint();
    const AgentFingerprint& agent = deviceRequest.agent_fingerprint();
    // devUuid below refers into this copy, so the copy has to stay alive and unchanged to the end
    // of the method.
    const DeviceEntity dev = entity;
    const std::string& devUuid = dev.uuid().uuid();
    const std::string& requestedNewUuid = deviceRequest.new_device_uuid().uuid();

    // Failing here ends the known-device flow before the master image is selected or hardware is
    // touched; the computer is registered as a new device and the existing record is left alone.
    if (!ValidateCredential(credential))
    {
        m_logger->debug(
            "HandleExistingDevice: Credential of device with identifier=[{}] are not valid. Creating a new "
            "device.",
            devUuid);
        // The requested id is used only when it differs from the current one, since the new record
        // must not take the id whose credential just failed. For device A, a request for B gives
        // B, while a request for A or an empty one gives a generated id.
        const std::string newUuid = !requestedNewUuid.empty() && requestedNewUuid != devUuid
                                        ? requestedNewUuid
                                        : GenerateUniqueDeviceUuid();
        DoNewDeviceWithHardwareReliabilityCheck(newUuid, agent.initial_static_group(), fp, agent, response,
                                                {}, connection);
        return;
    }
    m_logger->debug("HandleExistingDevice: Credential of device with identifier=[{}] are valid.", devUuid);

    // Has to run before the clone detection below, which takes an empty m_masterImageEntity to
    // mean that no master image is involved.
    SelectMasterImage(entity);

    Hardware hw;
    if (!m_deviceStorage->GetHardware(dev.hw_uuid().uuid(), hw))
    {
        m_logger->debug(
            "HandleExistingDevice: Hardware of device with identifier=[{}]and hardware identifier=[{}] was "
            "not "
            "found => resolving incorrect device attachment to a non-existing hardware.",
            devUuid, dev.hw_uuid().uuid());
        // From here on hw is the resolved record, so the comparisons below work with it and not
        // with the id the device carried before. This repair runs even when device enrolment is
        // disabled, because that setting is tested later.
        hw = m_deviceStorage->ResolveNonExistingHardware(dev, fp,
                                                         m_settingsLoader->IsDeviceEnrollmentEnabled());
    }
    // A reference into hw, so hw must not be reassigned after this point.
    const std::string& hwUuid = hw.uuid().uuid();

    // Fingerprint version 0 takes the same exit as disabled enrolment: the valid credential is
    // confirmed, and cloning tickets, a requested new id and hardware differences are not looked
    // at.
    if (!m_settingsLoader->IsDeviceEnrollmentEnabled() || fp.version() == 0)
    {
        m_logger->debug(
            "HandleExistingDevice: Device enrollment is disabled => enrollment of know device with valid "
            "credential "
            "ends.");
        SetSuccessResponse(response, credential, Auth::DeviceEnrollmentSuccessContext::OK);
        return;
    }

    // A false result means the ticket did not decide the request, and the ordinary checks go on as
    // if none had been named.
    if (deviceRequest.has_clonning_validation() &&
        HandleNamedCloningValidation(entity, credential, hwUuid, deviceRequest, connection, response))
        return;

    if (!requestedNewUuid.empty())
    {
        m_logger->debug(
            "HandleExistingDevice: enrolling device with identifier=[{}] has assigned new device "
            "identifier=[{}] => "
            "handling new device registration (device identifier from request used).",
            devUuid, requestedNewUuid);
        DeviceEntity existing;
        // An id that is already stored is not registered again; the request goes on as a
        // re-enrolment of the current device.
        if (m_deviceStorage->GetDevice(requestedNewUuid, existing))
        {
            m_logger->debug(
                "HandleExistingDevice: enrolling device with identifier=[{}], device with new dentifier=[{}] "
                "already "
                "exists => skipping the new device registration.",
                devUuid, requestedNewUuid);
        }
        else
        {
            // A remembered group wins over the one the agent reports, even when the remembered
            // text is empty, because only the presence of the optional is tested.
            const std::optional<std::string> remembered =
                m_staticGroupsStorage->FindInitialStaticGroup(requestedNewUuid);
            DoNewDeviceWithHardwareReliabilityCheck(requestedNewUuid,
                                                    remembered ? *remembered : agent.initial_static_group(),
                                                    fp, agent, response, {}, connection);
            return;
        }
    }

    // Tested before EstablishFingerprint so that a malformed fingerprint is not matched to
    // hardware. The answer is still a success, with the status telling the agent about the
    // malformed state.
    if (m_deviceStorage->IsFingerprintMalformed(fp))
    {
        // The check spares a storage write when the device already carries the mark.
        if (!dev.is_hardware_malformed())
            m_deviceStorage->MarkDeviceAsHardwareMalformed(devUuid);
        SetSuccessResponse(response, credential, Auth::DeviceEnrollmentSuccessContext::MALFORMED);
        return;
    }

    std::string established;
    // Puts into established the id of the hardware this fingerprint leads to. Equality with hwUuid
    // means the device still runs on its recorded hardware; a difference is what the clone checks
    // below work from.
    m_deviceStorage->EstablishFingerprint(fp, hwUuid, established);

    // The device is marked malformed but now sends a well-formed fingerprint, so the mark can be
    // resolved. What happens depends on whether the attached hardware record is malformed as well.
    if (dev.is_hardware_malformed())
    {
        if (hw.is_malformed())
        {
            // An unreliable fingerprint is not enough to move the device to other hardware, so a
            // salt is asked for first and the malformed mark stays until a later request.
            if (!m_deviceStorage->IsFingerprintReliable(fp))
            {
                SetSaltRequiredResponse(response, {}, {});
                return;
            }
            // Moves the device from the malformed record to the hardware just established; the
            // clone checks are skipped because the old record gives nothing to compare with.
            m_deviceStorage->ReattachFromMalformedHardware(devUuid, established);
            SetSuccessResponse(response, credential, Auth::DeviceEnrollmentSuccessContext::FIXED);
            return;
        }
        // Only the device's mark was stale here. It is removed in storage, while dev keeps the old
        // value, so code further down must not rely on dev for it.
        m_deviceStorage->UnmarkDeviceAsHardwareMalformed(devUuid);
        // On the same hardware the repair is complete. On different hardware the flow continues,
        // since the device could still be a clone.
        if (established == hwUuid)
        {
            SetSuccessResponse(response, credential, Auth::DeviceEnrollmentSuccessContext::FIXED);
            return;
        }
        // The agent reports its state again for the hardware it now runs on;
        // the answer carries nothing the enrolment needs.
        auto refresh = std::make_shared<Brix::Common::Message::Logs::CRefreshAgentStateRequest>();
        refresh->GetComputerUuid().set_uuid(devUuid);
        m_channel->SendRequest(refresh);
    }

    if (m_masterImageEntity)
    {
        const ComputerMasterSettings& cms = m_masterImageEntity->master_settings();
        const bool byFqdn = cms.disable_clone_hardware_detection();
        // By name, a clone is a computer whose FQDN differs from the reported one, ignoring case:
        // PC1.corp and pc1.CORP are the same. By hardware, the ids must differ and the recorded
        // hardware must be RELIABLE. With recorded H1, established H2 and H1 unreliable, this is
        // false and the flow goes on to the salt check at the end.
        const bool clone =
            byFqdn ? Lower(fp.fqdn()) != Lower(m_reportDataRetriever->GetDeviceFQDNByUuid(devUuid))
                   : established != hwUuid && hw.reliability() == Auth::RELIABLE;
        if (clone)
        {
            HandleMasterImageClone(dev, hw, established, byFqdn, deviceRequest, enrollmentId, connection,
                                   response);
            return;
        }
    }
    else if (established != hwUuid)
    {
        // A mismatch against unreliable, unsalted hardware does not prove a copy, so the device
        // keeps its id and credential and is mapped to other hardware instead of being treated as
        // a clone.
        if (hw.reliability() == Auth::UNRELIABLE && !HasSalt(hw))
        {
            const Hardware remapped = m_deviceStorage->ResolveNonExistingHardware(
                dev, fp, m_settingsLoader->IsDeviceEnrollmentEnabled());
            m_logger->debug(
                "HandleExistingDevice: existing device with identifier=[{}], previously mapped to unreliable "
                "HW with "
                "identifier=[{}], remapped to the new salted HW with identifier=[{}]",
                devUuid, hwUuid, remapped.uuid().uuid());
            SetSuccessResponse(response, credential, Auth::DeviceEnrollmentSuccessContext::OK);
            return;
        }
        // With detection disabled on the recorded hardware, a differing fingerprint leads to a
        // separate new device under a generated id, and no cloning step is involved.
        if (hw.reliability() == Auth::DETECTION_DISABLED)
        {
            const std::string newUuid = GenerateUniqueDeviceUuid();
            m_logger->debug(
                "HandleExistingDevice: Existing device with uuid=[{}] is attached to unreliable hardware "
                "with "
                "uuid=[{}] => creating new device with uuid=[{}] and salted hardware.",
                devUuid, hwUuid, newUuid);
            DoNewDeviceFromUnreliableHardware(newUuid, agent.initial_static_group(), fp, agent, response, {},
                                              connection);
            return;
        }
        // Salted unreliable hardware, hardware without information and
        // reliable hardware: the computer may be a copy of the device.
        m_logger->debug(
            "HandleExistingDevice: provided device fingerprint is not part of the existing HW with "
            "identifier=[{}], "
            "the erolling device with identifier=[{}] is tagged as 'non master image' => handling new device "
            "registration with manual clonning validation (new device identifier generated).",
            hwUuid, devUuid);
        DoDeviceClonning(devUuid, hwUuid, established, fp, response);
        return;
    }

    // Reached when the fingerprint matches the recorded hardware, or when a master image is
    // selected and no clone was detected. Unsalted unreliable hardware gets a salt request before
    // the re-enrolment can be confirmed.
    if (hw.reliability() == Auth::UNRELIABLE && !HasSalt(hw))
    {
        m_logger->debug(
            "HandleExistingDevice: Existing device with uuid=[{}] is attached to unreliable hardware with "
            "uuid=[{}] "
            "=> recovering to existing device with uuid=[{}] and salted hardware.",
            devUuid, hwUuid, devUuid);
        SetSaltRequiredResponse(response, {}, {});
        return;
    }
    m_logger->debug(
        "HandleExistingDevice: Device (uuid=[{}]) with valid credential and hardware fingerprint that "
        "belongs to the "
        "hardware the device is attached to => re-enrollment.",
        devUuid);
    SetSuccessResponse(response, credential, Auth::DeviceEnrollmentSuccessContext::OK);
}

// Leaves m_masterImageEntity untouched when nothing suitable is found, so it relies on the reset
// in HandleEnrollment. A device that is a master with settings stands for itself, and its own
// master reference is then not followed.
void CDeviceEnrollmentHandler::SelectMasterImage(const DeviceEntity& entity)
{
    if (entity.is_master() && entity.has_master_settings())
    {
        m_masterImageEntity = entity;
        return;
    }
    if (!entity.has_master_uuid() || entity.master_uuid().uuid().empty())
        return;
    DeviceEntity master;
    // The reference counts only if the device it names can be loaded, is still a master and has
    // settings. The load comes first in the condition because the other two tests read what it
    // fills in.
    if (m_deviceStorage->GetDevice(entity.master_uuid().uuid(), master) && master.is_master() &&
        master.has_master_settings())
        m_masterImageEntity = std::move(master);
}

bool CDeviceEnrollmentHandler::HandleNamedCloningValidation(const DeviceEntity& entity,
                                                            const Credential& credential,
                                                            const std::string& hwUuid,
                                                            const EnrollmentDeviceRequest& deviceRequest,
                                                            const Connection& connection,
                                                            RPCEnrollmentResponse& response)
{
    const std::string& ticketUuid = deviceRequest.clonning_validation().uuid().uuid();
    // The ticket cannot be answered while this enrolment acts on it.
    m_deviceStorage->SetCloningTicketInProcess(ticketUuid);
    // Clears the in-process mark on every way out of the method, exceptions included; otherwise an
    // error in the ticket step would leave the ticket blocked. It is created after the mark is
    // set, so a failure to set it triggers no clearing.
    struct ClearOnExit
    {
        Brix::Common::Database::IDeviceStorage& storage;
        ~ClearOnExit() { storage.ClearCloningTicketInProcess(); }
    } clear{*m_deviceStorage};

    CloningValidation ticket;
    // An id with no stored ticket is not an error: the request is handled as though it had no
    // ticket.
    if (!m_deviceStorage->GetValidation(ticketUuid, ticket))
        return false;
    m_logger->debug(
        "HandleExistingDevice: clonning validation with identifier=[{}] for device with identifier=[{}] "
        "detected => "
        "handling clonning validation.",
        ticket.uuid().uuid(), entity.uuid().uuid());
    return DoDeviceClonningValidation(entity, credential, hwUuid, deviceRequest, ticket, connection,
                                      response);
}

// Requires m_masterImageEntity to hold a value, which the caller has checked. Either a
// postponement is written as a failure response, or the chosen clone mechanism takes over with the
// group and ticket gathered here.
void CDeviceEnrollmentHandler::HandleMasterImageClone(const DeviceEntity& dev, const Hardware& hw,
                                                      const std::string& established, bool byFqdn,
                                                      const EnrollmentDeviceRequest& deviceRequest,
                                                      const std::string& enrollmentId,
                                                      const Connection& connection,
                                                      RPCEnrollmentResponse& response)
{
    const DeviceFingerprint& fp = deviceRequest.fingerprint();
    const AgentFingerprint& agent = deviceRequest.agent_fingerprint();
    const std::string& devUuid = dev.uuid().uuid();
    const ComputerMasterSettings cms = m_masterImageEntity->master_settings();
    m_logger->debug(
        "HandleExistingDevice: Existing device with uuid=[{}] is master image[{}], has reference to master "
        "image[{}], selected cloning mechanism=[{}], master image settings=[{}]",
        devUuid, dev.is_master(), m_masterImageEntity->uuid().uuid(), byFqdn ? "FQDN" : "HWF",
        EnrollmentText(cms));

    // A ticket can still be named here when it did not decide the request earlier. If it cannot be
    // loaded it is cleared, so the mechanism gets an empty ticket and not a partly filled one.
    CloningValidation ticket;
    if (deviceRequest.has_clonning_validation() &&
        !m_deviceStorage->GetValidation(deviceRequest.clonning_validation().uuid().uuid(), ticket))
        ticket.Clear();

    // selectedGroup always has a value, while patternGroup stays empty unless a matching pattern
    // names a group. A pattern with group G sets both to G; a group M from the device's own
    // settings sets only selectedGroup.
    std::string selectedGroup = kDefaultSelectedStaticGroup;
    std::string patternGroup;

    ICloneDeviceHwfCache::NamingPattern matched;
    if (m_cloneHwfCache->FindMatchingPattern(fp.os_data().hostname(), cms.clone_naming_pattens(), matched))
    {
        if (!matched.monitored_static_group_uuid().uuid().empty())
        {
            selectedGroup = patternGroup = matched.monitored_static_group_uuid().uuid();
            m_logger->info(
                "HandleExistingDevice: Existing device with uuid=[{}], selected static group from naming "
                "pattern=[{}]",
                devUuid, selectedGroup);
        }
        if (cms.delayed_hardware_fingerprint())
        {
            // The reset is demanded before the fingerprint cache is asked, because that cache is
            // queried by enrolment id and the id presented so far is not accepted for the clone.
            if (!agent.enrollment_reset())
            {
                m_logger->info(
                    "Invalid enrolment id: cloned computer with uuid=[{}], HWF=[{}] and enrollmentId=[{}] "
                    "provided "
                    "invalid enrolment id; therefore, computer enrolment is postponed till new enrolment id "
                    "is "
                    "received.",
                    devUuid, EnrollmentText(fp), enrollmentId);
                SetFailureResponse(response, "Enrollment reset required.",
                                   ErrorType::ENROLLMENT_RESET_REQUIRED);
                return;
            }
            // The monotonic clock's count has an arbitrary starting point, so it is useful only
            // for measuring elapsed time and is not a calendar time.
            const auto now =
                std::chrono::duration_cast<std::chrono::nanoseconds>(m_monotonicClock().time_since_epoch())
                    .count();
            // While the cache does not report a change, the clone is turned away as temporarily
            // unavailable, so no identity is assigned to hardware that customisation may still
            // alter.
            if (!m_cloneHwfCache->HasFingerprintChanged(enrollmentId, fp, now))
            {
                m_logger->info(
                    " Ongoing customization process: customization of cloned computer with uuid=[{}], "
                    "HWF=[{}] and "
                    "enrollmentId=[{}] has yet to finish; therefore, computer enrolment is postponed till "
                    "the "
                    "customization end is detected.",
                    devUuid, EnrollmentText(fp), enrollmentId);
                SetFailureResponse(
                    response,
                    "Cloned machine's customization process has yet to finish; therefore, computer "
                    "enrolment is postponed till the customization end is detected.",
                    ErrorType::TEMPORARILY_UNAVAILABLE);
                return;
            }
        }
    }
    else
    {
        // Without a matching pattern the enrolling device record's own
        // settings decide, not those of the master image.
        const ComputerMasterSettings& own = dev.master_settings();
        // With a delayed fingerprint and no matching name, the request ends here whatever the
        // fingerprint is; only a hostname that matches a pattern leads to the change check above.
        if (own.delayed_hardware_fingerprint())
        {
            m_logger->info(
                "Mismatch with hostname naming pattern: hostname of cloned computer with uuid=[{}], HWF=[{}] "
                "and "
                "enrollmentId=[{}] does not match naming pattern therefore, computer enrolment is postponed "
                "till the "
                "hostname and naming patter match.",
                devUuid, EnrollmentText(fp), enrollmentId);
            SetFailureResponse(response,
                               "Cloned machine's hostname does not match hostname naming pattern; therefore, "
                               "computer enrolment is postponed till the hostname and naming patter match.",
                               ErrorType::TEMPORARILY_UNAVAILABLE);
            return;
        }
        if (!own.monitored_static_group_uuid().uuid().empty())
        {
            selectedGroup = own.monitored_static_group_uuid().uuid();
            m_logger->info(
                "HandleExistingDevice: Existing device with uuid = [{}]selected static group = [{}]", devUuid,
                selectedGroup);
        }
    }

    // Both mechanisms get the same values; byFqdn is the choice made during detection, so a clone
    // is handled by the same criterion that found it.
    if (byFqdn)
        HandleClonedMasterImageByFQDN(dev, cms, established, hw.uuid().uuid(), selectedGroup, patternGroup,
                                      ticket, deviceRequest, response, connection);
    else
        HandleClonedMasterImageByHWF(dev, cms, established, hw.uuid().uuid(), selectedGroup, patternGroup,
                                     ticket, deviceRequest, response, connection);
}

}  // namespace Brix::Authentication::Server
