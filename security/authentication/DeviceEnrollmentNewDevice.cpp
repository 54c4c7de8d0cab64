// Registration of a new device in two rounds: the first enrolment announces
// the computer to the static groups and answers pending; once the computer
// exists there, the next one stores the device, its credential and its
// hardware. Hardware that cannot be told apart from other machines must
// bring a salt first.
#include <spdlog/logger.h>

#include <array>
#include <cstdint>
#include <stdexcept>

#include "database/security/CredentialStorage.h"
#include "database/security/DeviceStorage.h"
#include "database/security/StoredCredential.h"
#include "infrastructure/utilities/RandomGenerator.h"
#include "security/authentication/DeviceEnrollmentHandler.h"
#include "security/authentication/EnrollmentResponses.h"
#include "security/authentication/interfaces/IEventPublisher.h"
#include "security/authentication/interfaces/ISettingsLoader.h"
#include "security/authentication/interfaces/IStaticGroupsStorage.h"

namespace Brix::Authentication::Server
{

namespace Auth = Brix::Common::Services::Authentication;

namespace
{

// Bounds the search in GenerateUniqueDeviceUuid, so ids that keep turning out to be taken end in
// an exception instead of an endless loop.
constexpr int kUuidAttempts = 10;

/// The fingerprint registered when full fingerprints are switched off or the
/// agent sent no hardware data: platform type, name and salt only.
Auth::DeviceFingerprint ReducedFingerprint(const Auth::DeviceFingerprint& fingerprint)
{
    Auth::DeviceFingerprint reduced;
    // Version 0 is the value that DoNewDeviceWithHardwareReliabilityCheck takes as "no hardware
    // data", so the reduced form is recognised as such if it is ever checked again.
    reduced.set_version(0);
    reduced.set_device_platform_type(fingerprint.device_platform_type());
    reduced.set_fqdn(fingerprint.fqdn());
    // The salt must survive the reduction: DoNewDeviceFromUnreliableHardware receives the reduced
    // form and would otherwise ask for a salt again and again.
    reduced.set_salt(fingerprint.salt());
    return reduced;
}

/// The first trace line of a step that creates a new device.
void LogNewDeviceStep(spdlog::logger& logger, const char* step, const std::string& uuid,
                      const Auth::DeviceFingerprint& fingerprint, const Auth::AgentFingerprint& agent,
                      const char* hardware)
{
    // The fingerprint texts are arguments of an ordinary call, so they are built even when debug
    // output is switched off.
    logger.debug(
        "{}: creating new device with identifier=[{}], fingerprint = [{}], agent fingerprint=[{}], {}.", step,
        uuid, EnrollmentText(fingerprint), EnrollmentText(agent), hardware);
}

// Writes 16 bytes as 32 lowercase hex digits and four hyphens, the 36 characters reserved below.
std::string UuidText(const std::array<std::uint8_t, 16>& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        // A hyphen before bytes 4, 6, 8 and 10 gives the usual groups of 8-4-4-4-12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        // High half first: for 0xa3 the shift gives 10, digit 'a', and the mask on the next line
        // gives 3, so the byte reads "a3".
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0f];
    }
    return text;
}

}  // namespace

void CDeviceEnrollmentHandler::HandleNewDevice(const std::string& uuid,
                                               const EnrollmentDeviceRequest& deviceRequest,
                                               const Connection& connection, RPCEnrollmentResponse& response)
{
    const DeviceFingerprint& fp = deviceRequest.fingerprint();
    m_logger->debug(
        "HandleNewDevice: Start of device enrollment for device with uuid=[{}] and fingerprint=[{}].", uuid,
        EnrollmentText(fp));
    // An id carried by the request wins over the one from the caller. The choice matters because
    // DoNewDevice looks the computer up by exactly this id; a different id in the next round would
    // start with a pending answer again. Both operands are strings that outlive the call, so id
    // can be a reference.
    const std::string& requested = deviceRequest.new_device_uuid().uuid();
    const std::string& id = requested.empty() ? uuid : requested;
    const AgentFingerprint& agent = deviceRequest.agent_fingerprint();
    // The empty braces are the validationId: this enrolment has no cloning ticket, so DoNewDevice
    // will not remove a validation.
    DoNewDeviceWithHardwareReliabilityCheck(id, agent.initial_static_group(), fp, agent, response, {},
                                            connection);
}

// Chooses between three endings: the path for unreliable hardware, a plain request for a salt, or
// DoNewDevice. What storage already knows about the hardware is judged first, the blacklist
// second.
void CDeviceEnrollmentHandler::DoNewDeviceWithHardwareReliabilityCheck(
    const std::string& uuid, const std::string& initialStaticGroup, const DeviceFingerprint& fingerprint,
    const AgentFingerprint& agentFingerprint, RPCEnrollmentResponse& response,
    const std::string& validationId, const Connection& connection)
{
    LogNewDeviceStep(*m_logger, "DoNewDeviceWithHardwareReliabilityCheck", uuid, fingerprint,
                     agentFingerprint, "hardware reliability is checked");
    // With enrolment enabled and version 2 the full fingerprint is registered; with version 0, or
    // with the setting off, the reduced one is. It is a separate object because the checks below
    // still need the fingerprint as sent.
    const DeviceFingerprint registered =
        m_settingsLoader->IsDeviceEnrollmentEnabled() && fingerprint.version() != 0
            ? fingerprint
            : ReducedFingerprint(fingerprint);

    Hardware hardware;
    // FindHardware fills the hardware object, so it has to come first in the condition. Unreliable
    // hardware that is stored with a salt does not enter this branch, and neither does hardware
    // that storage does not find.
    if (m_deviceStorage->FindHardware(registered, hardware) && hardware.reliability() == Auth::UNRELIABLE &&
        hardware.device_fingerprint().salt().empty())
    {
        m_logger->debug(
            "DoNewDeviceWithHardwareReliabilityCheck: creating new device with identifier=[{}], hardware is "
            "not "
            "reliable => handling new device creation with unreliable HW.",
            uuid);
        DoNewDeviceFromUnreliableHardware(uuid, initialStaticGroup, registered, agentFingerprint, response,
                                          validationId, connection);
        return;
    }

    // The blacklist judges the fingerprint the agent sent, not the reduced
    // one; a malformed fingerprint cannot be judged and is registered.
    if (!m_deviceStorage->IsFingerprintMalformed(fingerprint) &&
        !m_deviceStorage->IsFingerprintReliable(fingerprint) && fingerprint.salt().empty())
    {
        m_logger->debug(
            "DoNewDeviceWithHardwareReliabilityCheck: creating new device with identifier=[{}], fingerprint "
            "is "
            "blacklisted => salt required.",
            uuid);
        // The uuid is not handed back, and nothing is stored or published.
        // DoNewDeviceFromUnreliableHardware differs here: it returns the id under which it
        // announced the computer.
        SetSaltRequiredResponse(response, {}, {});
        return;
    }

    m_logger->debug(
        "DoNewDeviceWithHardwareReliabilityCheck: creating new device with identifier=[{}], hardware is "
        "reliable => "
        "handling new device creation with reliable HW.",
        uuid);
    // Also reached by hardware that storage does not know yet, by a malformed fingerprint and by a
    // blacklisted one that brought a salt.
    DoNewDevice(uuid, initialStaticGroup, registered, agentFingerprint, response, validationId, connection);
}

void CDeviceEnrollmentHandler::DoNewDeviceFromUnreliableHardware(
    const std::string& uuid, const std::string& initialStaticGroup, const DeviceFingerprint& fingerprint,
    const AgentFingerprint& agentFingerprint, RPCEnrollmentResponse& response,
    const std::string& validationId, const Connection& connection)
{
    LogNewDeviceStep(*m_logger, "DoNewDeviceFromUnreliableHardware", uuid, fingerprint, agentFingerprint,
                     "hardware is not reliable");
    // The salt tested here is the one the agent sent now, whereas the caller tested the salt of
    // the stored hardware. An agent that returns with a salt therefore still passes through here
    // and goes on to DoNewDevice.
    if (!fingerprint.salt().empty())
    {
        m_logger->debug(
            "DoNewDeviceFromUnreliableHardware: creating new device with identifier=[{}], salt provided => "
            "handling "
            "new device creation with 'salted hardware'.",
            uuid);
        DoNewDevice(uuid, initialStaticGroup, fingerprint, agentFingerprint, response, validationId,
                    connection);
        return;
    }
    m_logger->debug(
        "DoNewDeviceFromUnreliableHardware: creating new device with identifier=[{}], salt missing => "
        "enrollment "
        "failed, salt requested.",
        uuid);
    // An agent may ask several times before it sends a salt; once the computer exists it is not
    // announced again. The validation is not touched on this path.
    if (!m_staticGroupsStorage->ComputerExists(uuid))
        m_eventPublisher->PublishNewComputerDetected(uuid, fingerprint.fqdn(), connection.host(),
                                                     initialStaticGroup);
    // The agent comes back under this id with a salt in its fingerprint.
    SetSaltRequiredResponse(response, {}, uuid);
}

// ComputerExists alone decides the round. An id that the static groups do not know gets the
// pending answer, and the agent must enrol again under the same id to be stored and given a
// credential.
void CDeviceEnrollmentHandler::DoNewDevice(const std::string& uuid, const std::string& initialStaticGroup,
                                           const DeviceFingerprint& fingerprint, const AgentFingerprint&,
                                           RPCEnrollmentResponse& response, const std::string& validationId,
                                           const Connection& connection)
{
    if (m_staticGroupsStorage->ComputerExists(uuid))
    {
        Auth::EntityIdentification entityId;
        entityId.set_type(Auth::DEVICE);
        entityId.mutable_uuid()->set_uuid(uuid);
        Credential credential;
        Hardware hardware;
        DeviceEntity device;
        device.mutable_uuid()->set_uuid(uuid);
        // The link to the master image has to be set before AddDevice, which receives the entity.
        // Without a master image the field stays unset.
        if (m_masterImageEntity)
            *device.mutable_master_uuid() = m_masterImageEntity->uuid();

        // Produces two results: the credential for the agent, which goes into the response, and
        // the stored form, which AddDevice needs; hence this order.
        const auto stored = m_credentialStorage->GenerateCredentials(entityId, credential);
        // The hardware object is empty up to this call; its uuid, malformed flag and reliability
        // are read only afterwards.
        m_deviceStorage->AddDevice(device, hardware, fingerprint, validationId, stored);
        m_logger->debug("DoNewDevice: New device with identification=[{}] successfully enrolled.",
                        EnrollmentText(entityId));
        m_logger->debug(
            "DoNewDevice: New device with fingerprint = [{}], hardware uuid=[{}] successfully enrolled.",
            EnrollmentText(fingerprint), hardware.uuid().uuid());
        // Malformed hardware still counts as a success: the device is stored and the credential
        // delivered, only the context in the response differs.
        SetSuccessResponse(response, credential,
                           hardware.is_malformed() ? Auth::DeviceEnrollmentSuccessContext::MALFORMED
                                                   : Auth::DeviceEnrollmentSuccessContext::OK);
        // Comes last, so an exception in the steps above leaves no enrolment announced.
        m_eventPublisher->PublishNewComputerEnrolled(uuid, hardware.uuid().uuid(),
                                                     hardware.reliability() == Auth::RELIABLE);
    }
    else
    {
        m_logger->debug(
            "DoNewDevice: device enrollment for device with uuid=[{}]; device is not yet created => "
            "enrollment "
            "failed, device reqistration is pending, waiting for registration.",
            uuid);
        // Recorded before the event goes out, so whoever reacts to the event can already find the
        // group for this uuid.
        m_staticGroupsStorage->RememberInitialStaticGroup(uuid, initialStaticGroup);
        // The ticket is spent with the pending answer already, not when the device is stored
        // later. An empty id means the request had none.
        if (!validationId.empty())
            m_deviceStorage->RemoveValidation(validationId);
        m_eventPublisher->PublishNewComputerDetected(uuid, fingerprint.fqdn(), connection.host(),
                                                     initialStaticGroup);
        // The uuid must go back to the agent: for a clone it was generated during this request,
        // and the next round has to present it.
        SetRegistrationPendingResponse(response, uuid);
    }
    m_logger->debug("DoNewDevice: End of device enrollment for device with uuid=[{}]", uuid);
}

// Returns the first random id that device storage does not know. It does not ask the static groups
// and reserves nothing.
std::string CDeviceEnrollmentHandler::GenerateUniqueDeviceUuid()
{
    for (int attempt = 0; attempt < kUuidAttempts; ++attempt)
    {
        const std::string uuid = UuidText(m_random->GenerateUuid());
        // Needed only as the output argument of the lookup; its content is ignored.
        DeviceEntity existing;
        if (!m_deviceStorage->GetDevice(uuid, existing))
            return uuid;
    }
    throw std::runtime_error("Unable to generate unique UUID for new device.");
}

}  // namespace Brix::Authentication::Server
