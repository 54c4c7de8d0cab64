// Identity recovery: a clone of a master image takes over the device that
// last ran on the hardware its fingerprint belongs to, within the static
// group that the master settings watch.
#include <spdlog/spdlog.h>

#include <optional>
#include <string>

#include "database/security/DeviceStorage.h"
#include "security/authentication/CloneEnrollmentSteps.h"
#include "security/authentication/DeviceEnrollmentHandler.h"
#include "security/authentication/interfaces/IEventPublisher.h"

namespace Brix::Authentication::Server
{

using namespace Brix::Common::Services::Authentication;

// Ends in one of two ways: the clone takes over the device found, or it is registered as a new
// computer. deviceUuid and hwUuid serve the trace and the event only and have no influence on the
// search.
void CDeviceEnrollmentHandler::DoDeviceRecovery(const std::string& deviceUuid, const std::string& hwUuid,
                                                const std::string& selectedGroup,
                                                const DeviceFingerprint& fingerprint,
                                                const AgentFingerprint& agent,
                                                RPCEnrollmentResponse& response,
                                                const CloningValidation& ticket, const Connection& connection)
{
    m_logger->debug(
        "DoDeviceRecovery: executing device identity recovery for device with identifier=[{}], HW "
        "identifier=[{}], agent fingerpint=[{}].",
        deviceUuid, hwUuid, EnrollmentText(agent));

    // A malformed fingerprint cannot be recognised: search by the fingerprint
    // stored for the hardware the ticket was raised on.
    const bool malformed = m_deviceStorage->IsFingerprintMalformed(fingerprint);
    // A copy, because the fingerprint as sent is still needed below for establishing the hardware
    // and for a new registration. If the ticket's hardware is not found, the search goes ahead
    // with the malformed fingerprint itself.
    DeviceFingerprint search = fingerprint;
    if (malformed)
    {
        Hardware ticketHardware;
        if (m_deviceStorage->GetHardware(ticket.hardware_uuid().uuid(), ticketHardware))
            search = ticketHardware.device_fingerprint();
    }

    Hardware foundHardware;
    DeviceEntity target;
    // The second lookup needs the uuid found by the first. If hardware h1 ran d1 and later d2 in
    // selectedGroup, d2 is the target; if its devices are all in other groups, the clone is
    // registered as new.
    if (m_deviceStorage->FindHardware(search, foundHardware) &&
        m_deviceStorage->GetNewestDeviceByHardware(foundHardware.uuid().uuid(), selectedGroup, target))
    {
        m_logger->debug(
            "DoDeviceRecovery: executing device identity recovery for device with identifier=[{}], HW "
            "identifier=[{}]; device for idedntity recovery found => device enrolled with identifier=[{}].",
            deviceUuid, hwUuid, target.uuid().uuid());
        std::optional<std::string> hardware;
        // In the malformed case the hardware was found through the ticket, so the fingerprint that
        // was really sent is established now and its hardware id given to the takeover. Otherwise
        // the optional stays empty.
        if (malformed)
        {
            std::string established;
            m_deviceStorage->EstablishFingerprint(fingerprint, established);
            hardware = established;
        }
        TakeOverDeviceIdentity(
            *m_deviceStorage, *m_credentialStorage, target, hardware, m_masterImageEntity,
            malformed ? DeviceEnrollmentSuccessContext::MALFORMED : DeviceEnrollmentSuccessContext::OK,
            response);
        // The event names the hardware the search found, also when another one was established
        // above.
        m_eventPublisher->PublishComputerIdentityRecovered(deviceUuid, hwUuid, target.uuid().uuid(),
                                                           foundHardware.uuid().uuid(), true);
        // Removed only after the takeover, so an exception there leaves the ticket in place.
        if (!ticket.uuid().uuid().empty())
            m_deviceStorage->RemoveValidation(ticket.uuid().uuid());
        return;
    }

    m_logger->debug(
        "DoDeviceRecovery: executing device identity recovery for device with identifier=[{}], HW "
        "identifier=[{}]; device for idedntity recovery not found => handling new device registering (new "
        "device identifier generated).",
        deviceUuid, hwUuid);
    const std::string group = InitialStaticGroupToken(*m_staticGroupsStorage, selectedGroup);
    const std::string newUuid = GenerateUniqueDeviceUuid();
    // Passes on the fingerprint as sent, not the one used for the search, so the clone is not
    // registered under the ticket's hardware data. The ticket's id goes along because DoNewDevice
    // settles the validation.
    DoNewDeviceWithHardwareReliabilityCheck(newUuid, group, fingerprint, agent, response,
                                            ticket.uuid().uuid(), connection);
}

}  // namespace Brix::Authentication::Server
