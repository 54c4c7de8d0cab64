// The device enrolment of a computer that presents the credential of a known
// device from other hardware: the cloning validation ticket that asks an
// administrator, and the enrolment that acts on the answer.
#include <spdlog/spdlog.h>

#include <stdexcept>
#include <string>

#include "database/security/DeviceStorage.h"
#include "security/authentication/DeviceEnrollmentHandler.h"
#include "security/authentication/EnrollmentResponses.h"
#include "security/authentication/interfaces/IEventPublisher.h"

namespace Brix::Authentication::Server
{

using namespace Brix::Common::Services::Authentication;
using Brix::Common::DataDefinition::Authentication::CloningTicketAnswer;

namespace
{

/// Answers that make the device a master image (or keep it one): the master
/// settings decide, not the ticket.
bool IsMasterImageAnswer(CloningTicketAnswer answer)
{
    // The switch in DoDeviceClonningValidation lists the same three answers, so a new master
    // answer has to be added in both places. Added here alone, it would reach the default case
    // there and throw for a device that is no master.
    return answer == CloningTicketAnswer::SET_MASTER_WITH_HW_COLLISION_CREATE_NEW ||
           answer == CloningTicketAnswer::SET_MASTER_WITH_HW_COLLISION_RECOVER ||
           answer == CloningTicketAnswer::IS_MASTER;
}

/// Stores the ticket again under the computer's current name, without its
/// answer when asked to, so that the administrator is asked (again).
void KeepTicketOpen(Brix::Common::Database::IDeviceStorage& devices, CloningValidation ticket,
                    const DeviceFingerprint& fingerprint, bool withoutAnswer)
{
    // The ticket was passed by value, so these edits touch a copy, and the ticket held by the
    // caller keeps its answer and name.
    if (withoutAnswer)
        ticket.clear_answer();
    ticket.set_target_device_name(fingerprint.fqdn());
    devices.UpdateValidation(ticket);
}

}  // namespace

// Returns false when the ticket does not decide this enrolment; nothing has then been stored or
// written to the response, and the caller has to go on. Returns true when the enrolment ends here,
// with success, a suspension, a request for a salt or, in one case, an untouched response. An
// answer outside the known values throws.
bool CDeviceEnrollmentHandler::DoDeviceClonningValidation(
    const DeviceEntity& entity, const Credential& credential, const std::string& hwUuid,
    const EnrollmentDeviceRequest& deviceRequest, const CloningValidation& ticket,
    const Connection& connection, RPCEnrollmentResponse& response)
{
    const DeviceFingerprint& fingerprint = deviceRequest.fingerprint();
    const AgentFingerprint& agent = deviceRequest.agent_fingerprint();
    const std::string& ticketId = ticket.uuid().uuid();
    const bool hasMasterImage = m_masterImageEntity.has_value();
    m_logger->debug(
        "DoDeviceClonningValidation: executing clonning validation for enrolling device with "
        "identifier=[{}], source HW identifier=[{}], clonning validation=[{}], device is master=[{}], "
        "reference do master=[{}].",
        entity.uuid().uuid(), hwUuid, EnrollmentText(ticket), entity.is_master(), hasMasterImage);

    // A computer that refers to a master image is treated like a master itself. With no answer or
    // a master answer, such a computer leaves here with false. With
    // CLONING_PERFORMED_CREATE_COMPUTER it goes on to the switch like any other device.
    const bool master = entity.is_master() || hasMasterImage;
    if (master && (!ticket.has_answer() || IsMasterImageAnswer(ticket.answer())))
    {
        m_logger->debug(
            "DoDeviceClonningValidation: clonning validation with identifier=[{}] has answer: 'master image "
            "or no answer' => cloning validation not handled.",
            ticketId);
        return false;
    }
    // Masters without an answer have already left above, so just ordinary devices wait here for
    // the administrator. The ticket stays the same on each attempt; its computer name is
    // refreshed, and the response carries its identifier again.
    if (!ticket.has_answer())
    {
        m_logger->debug(
            "DoDeviceClonningValidation: clonning validation with identifier=[{}] has no answer => "
            "enrollment failed, device enrollment suspended.",
            ticketId);
        KeepTicketOpen(*m_deviceStorage, ticket, fingerprint, false);
        SetCreationSuspendedResponse(response, ticketId);
        return true;
    }

    switch (ticket.answer())
    {
        case CloningTicketAnswer::CLONING_PERFORMED_CREATE_COMPUTER:
        {
            m_logger->debug(
                "DoDeviceClonningValidation: clonning validation with identifier=[{}] has answer: 'clonning "
                "valid' => handling new device registration (new device identifier generated).",
                ticketId);
            const std::string newUuid = GenerateUniqueDeviceUuid();
            // The new uuid is passed on in place of the known device's, so the enrolling computer
            // becomes a device of its own. The ticket identifier goes along so that the enrolment
            // stays tied to the question it settles.
            DoNewDeviceWithHardwareReliabilityCheck(newUuid, agent.initial_static_group(), fingerprint, agent,
                                                    response, ticketId, connection);
            break;
        }
        case CloningTicketAnswer::NO_CLONING_SET_HW_UNRELIABLE:
            // The salt is what sets this computer apart from others with the same fingerprint, so
            // the device can be moved off the shared hardware record just when one was sent.
            if (!fingerprint.salt().empty())
            {
                m_logger->debug(
                    "DoDeviceClonningValidation: clonning validation with identifier=[{}] has answer: "
                    "'clonning not valid' => salt provided, mapping device to 'salted' hardware.",
                    ticketId);
                m_deviceStorage->ReattachFromUnreliableHardware(hwUuid, fingerprint, entity.uuid().uuid(),
                                                                ticketId);
                // The device keeps its uuid and merely changes hardware, so the response returns
                // the credential given to this method instead of a new one.
                SetSuccessResponse(response, credential, DeviceEnrollmentSuccessContext::OK);
            }
            else
            {
                m_logger->debug(
                    "DoDeviceClonningValidation: clonning validation with identifier=[{}] has answer: "
                    "'clonning not valid' => enrollment failed, salt missing.",
                    ticketId);
                // The answer is kept on purpose. The next attempt that brings a salt then takes
                // the branch above at once, whereas clearing the answer would put the same
                // question to the administrator again.
                KeepTicketOpen(*m_deviceStorage, ticket, fingerprint, false);
                SetSaltRequiredResponse(response, ticketId);
            }
            break;
        case CloningTicketAnswer::NO_CLONING_REMAP_HW:
            if (m_deviceStorage->IsFingerprintMalformed(fingerprint))
            {
                std::string hardwareUuid;
                // The hardware record has to be established first, because this call fills in the
                // identifier that the reattachment below needs.
                m_deviceStorage->EstablishFingerprint(fingerprint, hardwareUuid);
                m_deviceStorage->ReattachToMalformedHardware(entity.uuid().uuid(), hardwareUuid, ticketId);
                SetSuccessResponse(response, credential, DeviceEnrollmentSuccessContext::MALFORMED);
            }
            else
            {
                // A well-formed fingerprint can describe hardware of its own, so it is handed over
                // directly and no identifier is looked up beforehand.
                m_deviceStorage->ReattachToNewHardware(fingerprint, entity.uuid().uuid(), ticketId);
                SetSuccessResponse(response, credential, DeviceEnrollmentSuccessContext::OK);
            }
            break;
        case CloningTicketAnswer::SET_MASTER_WITH_HW_COLLISION_CREATE_NEW:
        case CloningTicketAnswer::SET_MASTER_WITH_HW_COLLISION_RECOVER:
        case CloningTicketAnswer::IS_MASTER:
            // A master-image answer for a device that is no master and refers
            // to none: the ticket is asked again, and this request ends
            // without a result.
            m_logger->debug(
                "DoDeviceClonningValidation: clonning validation with identifier=[{}] has answer: 'master "
                "image, but device is not a master' => cloning validation set to 'no answer'.",
                ticketId);
            // With the answer cleared, the next attempt with this ticket finds none and is
            // suspended, or returns false if the device has become a master by then.
            KeepTicketOpen(*m_deviceStorage, ticket, fingerprint, true);
            break;
        default:
            // Read from the database as a number that no answer has.
            throw std::runtime_error("Unknown type of cloning validation answer, type=[" +
                                     std::to_string(static_cast<int>(ticket.answer())) + "]");
    }
    return true;
}

// Opens the question that DoDeviceClonningValidation later acts on. The ticket is stored with
// `established`, the hardware of the cloned device, while `hwUuid`, that of the enrolling
// computer, goes just to the event and the log.
void CDeviceEnrollmentHandler::DoDeviceClonning(const std::string& deviceUuid, const std::string& hwUuid,
                                                const std::string& established,
                                                const DeviceFingerprint& fingerprint,
                                                RPCEnrollmentResponse& response)
{
    const std::string ticketId =
        m_deviceStorage->AddCloningValidationQuestion(deviceUuid, established, fingerprint.fqdn());
    SetCreationSuspendedResponse(response, ticketId);
    // The event follows the storing of the ticket, so whoever receives it can already look the
    // ticket up by its identifier. The response is filled before that and does not depend on the
    // publishing.
    m_eventPublisher->PublishCloningTicketCreated(ticketId, deviceUuid, hwUuid, fingerprint);
    m_logger->debug(
        "DoDeviceClonning: executing device clonning for device with identifier=[{}], HW (HW of enrolling "
        "device) with identifier=[{}], HW (HW of the cloned device) with identifier=[{}], clonning "
        "validation with identifier=[{}] created => enrollment failed, device enrollment suspended, ",
        deviceUuid, hwUuid, established, ticketId);
}

}  // namespace Brix::Authentication::Server
