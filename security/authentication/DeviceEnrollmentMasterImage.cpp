// The device enrolment of a clone of a master image: the master settings
// decide whether the clone becomes a new computer or takes over the identity
// of an existing one, found by its name or by its hardware.
#include <spdlog/spdlog.h>

#include <locale>
#include <set>
#include <stdexcept>
#include <string>

#include "database/security/DeviceStorage.h"
#include "security/authentication/CloneEnrollmentSteps.h"
#include "security/authentication/DeviceEnrollmentHandler.h"
#include "security/authentication/interfaces/IEventPublisher.h"
#include "security/authentication/interfaces/IReportDataRetriever.h"

namespace Brix::Authentication::Server
{

using namespace Brix::Common::Services::Authentication;
using Brix::Common::DataDefinition::Authentication::ComputerMasterSettings;
using Brix::Common::DataDefinition::Authentication::HardwareCollisionHandling;

namespace
{

// Converts char by char under the global C++ locale in force at the call, so the treatment of
// bytes outside ASCII depends on that locale. The text is taken by value, which leaves the
// caller's string unchanged: "PC-01" comes back as "pc-01", and an empty name stays empty.
std::string LowerCase(std::string text)
{
    const std::locale locale;
    for (char& character : text)
        character = std::tolower(character, locale);
    return text;
}

// Only builds the exception; the default branches of the two clone handlers throw it. The setting
// is printed as its number, so a value without a known name can still be told from the log, for
// example type=[7].
std::runtime_error UnknownCollisionHandling(const ComputerMasterSettings& settings)
{
    return std::runtime_error("Unknown type of master image flag, type=[" +
                              std::to_string(static_cast<int>(settings.hardware_collision_handling())) + "]");
}

/// The initial static group of a clone that becomes a new computer: the
/// group of the matched naming pattern, else the one the master settings
/// watch, else the agent's own, else the selected group.
std::string NewCloneStaticGroup(IStaticGroupsStorage& staticGroups, const ComputerMasterSettings& settings,
                                const AgentFingerprint& agent, const std::string& selectedGroup,
                                const std::string& patternGroup)
{
    // The first non-empty source wins and the later ones are not looked at: with no pattern group
    // and a monitored group g1, the clone gets the token for g1 even if the agent names a group of
    // its own.
    if (!patternGroup.empty())
        return InitialStaticGroupToken(staticGroups, patternGroup);
    if (!settings.monitored_static_group_uuid().uuid().empty())
        return InitialStaticGroupToken(staticGroups, settings.monitored_static_group_uuid().uuid());
    // The agent's value is returned as it came, while the other three sources are group ids that
    // first go through InitialStaticGroupToken. HandleNewDevice passes the agent's value on in the
    // same raw form.
    if (!agent.initial_static_group().empty())
        return agent.initial_static_group();
    // Last resort without a check for empty: an empty selectedGroup is handed to
    // InitialStaticGroupToken like any other value.
    return InitialStaticGroupToken(staticGroups, selectedGroup);
}

}  // namespace

// Shared NEW_COMPUTER ending of the name and the hardware handler. The clone gets a freshly
// generated id, so it does not enrol under the id of the device it was matched with. The ticket's
// id travels along as validationId, which DoNewDevice either passes to AddDevice or removes when
// it answers pending.
void CDeviceEnrollmentHandler::EnrollCloneAsNewComputer(
    const ComputerMasterSettings& cms, const std::string& selectedGroup, const std::string& patternGroup,
    const CloningValidation& ticket, const EnrollmentDeviceRequest& deviceRequest,
    RPCEnrollmentResponse& response, const Connection& connection)
{
    const AgentFingerprint& agent = deviceRequest.agent_fingerprint();
    DoNewDeviceWithHardwareReliabilityCheck(
        GenerateUniqueDeviceUuid(),
        NewCloneStaticGroup(*m_staticGroupsStorage, cms, agent, selectedGroup, patternGroup),
        deviceRequest.fingerprint(), agent, response, ticket.uuid().uuid(), connection);
}

// The clone is resolved by its name. The dev entity is only read, for the trace and the recovery
// event; the clone ends up either as the device found by name or under a new id. Any setting other
// than the two handled ones throws before the response is touched.
void CDeviceEnrollmentHandler::HandleClonedMasterImageByFQDN(
    const DeviceEntity& dev, const ComputerMasterSettings& cms, const std::string& established,
    const std::string& hwUuid, const std::string& selectedGroup, const std::string& patternGroup,
    const CloningValidation& ticket, const EnrollmentDeviceRequest& deviceRequest,
    RPCEnrollmentResponse& response, const Connection& connection)
{
    const DeviceFingerprint& fingerprint = deviceRequest.fingerprint();
    const AgentFingerprint& agent = deviceRequest.agent_fingerprint();
    // The lowered name serves the lookup and the trace only. A clone that is registered as new
    // keeps the spelling in its fingerprint.
    const std::string name = LowerCase(fingerprint.fqdn());
    switch (cms.hardware_collision_handling())
    {
        case HardwareCollisionHandling::NEW_COMPUTER:
            m_logger->debug(
                "HandleExistingDevice - HandleClonedMasterImageByFQDN: provided name=[{}], the erolling "
                "device with identifier=[{}] is tagged as 'master image with automatic clonning' => handling "
                "new device registration (new device identifier generated).",
                name, dev.uuid().uuid());
            EnrollCloneAsNewComputer(cms, selectedGroup, patternGroup, ticket, deviceRequest, response,
                                     connection);
            return;
        // The braces give the locals below their own scope; without them the jump to the default
        // label would cross their initialisation and the switch would not compile.
        case HardwareCollisionHandling::RECOVER_COMPUTER:
        {
            m_logger->debug(
                "HandleExistingDevice - HandleClonedMasterImageByFQDN: provided name=[{}], monitored "
                "SG=[{}], the erolling device with identifier=[{}] is tagged as 'master image with identity "
                "recovery' => handling device recovery.",
                name, selectedGroup, dev.uuid().uuid());
            // Two steps: the name may match several devices within selectedGroup, so the first
            // call fills a set of ids and the second picks one target from it. The order of the &&
            // matters because the second call reads that set. If either fails, control falls
            // through to the registration below.
            std::set<std::string> namedDevices;
            DeviceEntity target;
            if (m_reportDataRetriever->GetDeviceUuidByFQDN(name, selectedGroup, namedDevices) &&
                m_deviceStorage->GetDeviceByUuid(namedDevices, target))
            {
                // Holds a value only when the established hardware differs from hwUuid: with
                // hwUuid h1 and established h2 it carries h2, with h1 for both it stays empty and
                // the takeover is given no hardware id.
                std::optional<std::string> hardware;
                if (established != hwUuid)
                    hardware = established;
                // Runs before the event and the removal of the ticket, so an exception here leaves
                // the ticket in place and no recovery is announced.
                TakeOverDeviceIdentity(*m_deviceStorage, *m_credentialStorage, target, hardware,
                                       m_masterImageEntity, DeviceEnrollmentSuccessContext::OK, response);
                // The first pair of ids is the device the clone was matched with, the second pair
                // the identity it now has.
                m_eventPublisher->PublishComputerIdentityRecovered(dev.uuid().uuid(), dev.hw_uuid().uuid(),
                                                                   target.uuid().uuid(),
                                                                   target.hw_uuid().uuid(), true);
                // This path does not reach DoNewDevice, which would otherwise deal with the
                // validation, so it is removed here. A ticket without an id has nothing to remove.
                if (!ticket.uuid().uuid().empty())
                    m_deviceStorage->RemoveValidation(ticket.uuid().uuid());
                return;
            }
            // No device of that name in the group: the clone becomes a computer
            // of its own there.
            DoNewDeviceWithHardwareReliabilityCheck(
                GenerateUniqueDeviceUuid(), InitialStaticGroupToken(*m_staticGroupsStorage, selectedGroup),
                fingerprint, agent, response, ticket.uuid().uuid(), connection);
            return;
        }
        default:
            throw UnknownCollisionHandling(cms);
    }
}

// Hardware counterpart of HandleClonedMasterImageByFQDN with the same parameter list. It takes the
// same two settings and the same exception for others, but leaves the whole recovery, including
// response, event and ticket, to DoDeviceRecovery.
void CDeviceEnrollmentHandler::HandleClonedMasterImageByHWF(
    const DeviceEntity& dev, const ComputerMasterSettings& cms, const std::string& /*established*/,
    const std::string& hwUuid, const std::string& selectedGroup, const std::string& patternGroup,
    const CloningValidation& ticket, const EnrollmentDeviceRequest& deviceRequest,
    RPCEnrollmentResponse& response, const Connection& connection)
{
    // The recovery looks the hardware of the fingerprint up itself.
    const DeviceFingerprint& fingerprint = deviceRequest.fingerprint();
    const AgentFingerprint& agent = deviceRequest.agent_fingerprint();
    switch (cms.hardware_collision_handling())
    {
        case HardwareCollisionHandling::NEW_COMPUTER:
            m_logger->debug(
                "HandleExistingDevice - HandleClonedMasterImageByHWF: provided device fingerprint is not "
                "part of the existing HW with identifier=[{}], the erolling device with identifier=[{}] is "
                "tagged as 'master image with automatic clonning' => handling new device registration (new "
                "device identifier generated).",
                hwUuid, dev.uuid().uuid());
            EnrollCloneAsNewComputer(cms, selectedGroup, patternGroup, ticket, deviceRequest, response,
                                     connection);
            return;
        case HardwareCollisionHandling::RECOVER_COMPUTER:
            m_logger->debug(
                "HandleExistingDevice - HandleClonedMasterImageByHWF: provided device fingerprint is not "
                "part of the existing HW with identifier=[{}], monitored SG=[{}], the erolling device with "
                "identifier=[{}] is tagged as 'master image with identity recovery' => handling device "
                "recovery.",
                hwUuid, selectedGroup, dev.uuid().uuid());
            // patternGroup is not passed on: in recovery mode selectedGroup alone bounds the
            // search and also supplies the initial group if the clone has to be registered as new.
            DoDeviceRecovery(dev.uuid().uuid(), hwUuid, selectedGroup, fingerprint, agent, response, ticket,
                             connection);
            return;
        default:
            throw UnknownCollisionHandling(cms);
    }
}

}  // namespace Brix::Authentication::Server
