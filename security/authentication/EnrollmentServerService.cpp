/*
 * Serves the console's requests on enrolled computers, largely by forwarding. Changes to master
 * settings, hardware reliability and cloning tickets go to the facade, while reading the settings
 * and resetting the hardware go straight to the device storage. The module is asked for the
 * product type, which guards one of the settings. Exceptions are not caught here and reach the
 * caller.
 */
#include "security/authentication/EnrollmentServerService.h"

#include <stdexcept>
#include <utility>

#include "Services/Authentication/entity.pb.h"
#include "database/security/DeviceStorage.h"
#include "kernel/interfaces/InstallConfiguration.h"
#include "messages/catalogue/Authentication.h"
#include "security/authentication/MessageChannel.h"
#include "security/authentication/interfaces/IAuthenticationModule.h"
#include "security/authentication/interfaces/IDeviceConfigFacade.h"

namespace Brix::Authentication::Server
{

namespace Msg = Brix::Common::Message::Authentication;

namespace
{

// The product type of the management server.
constexpr std::int32_t kServerProductType = 3;

}  // namespace

CEnrollmentServerService::CEnrollmentServerService(
    std::shared_ptr<IMessageChannel> channel,
    std::shared_ptr<Brix::Authentication::Common::IAuthenticationModule> module,
    std::shared_ptr<Brix::Common::Database::IDeviceStorage> devices,
    std::shared_ptr<IDeviceConfigFacade> facade)
    : m_channel(std::move(channel)),
      m_module(std::move(module)),
      m_devices(std::move(devices)),
      m_facade(std::move(facade))
{
}

void CEnrollmentServerService::Start() {}

void CEnrollmentServerService::Stop()
{
    // Closing the channel is all that stopping involves; the references to storage, module and
    // facade are held until the service is destroyed.
    m_channel->Close();
}

IEnrollmentServerService::Results CEnrollmentServerService::StoreCloningAnswer(
    const std::shared_ptr<Msg::CStoreCloningAnswerRequest>& request)
{
    return m_facade->StoreCloningAnswer(request);
}

void CEnrollmentServerService::AutoAnswerCloningTickets(std::int32_t days, std::int32_t answer)
{
    m_facade->AutoAnswerCloningTickets(days, answer);
}

void CEnrollmentServerService::AutoCleanUpCloningTickets(std::int32_t days)
{
    m_facade->AutoCleanUpCloningTickets(days);
}

IEnrollmentServerService::Results CEnrollmentServerService::SetComputerMasterSettings(
    const std::shared_ptr<Msg::CSetComputerMasterSettingsRequest>& request)
{
    return m_facade->SetComputerMasterSettings(request);
}

bool CEnrollmentServerService::GetComputerMasterSettings(
    const std::shared_ptr<Msg::CGetComputerMasterSettingsRequest>& request,
    Brix::Common::DataDefinition::Authentication::ComputerMasterSettings& settings)
{
    Brix::Common::Services::Authentication::DeviceEntity device;
    // On false `settings` is left unassigned by this method, and the handler then sends a response
    // without settings.
    if (!m_devices->GetDevice(request->GetComputerUuid().uuid(), device))
        return false;
    // A device without settings answers the empty settings.
    settings = device.master_settings();
    return true;
}

IEnrollmentServerService::Results CEnrollmentServerService::SetComputerHardwareDetectionReliability(
    const std::shared_ptr<Msg::CSetComputerHardwareDetectionReliabilityRequest>& request)
{
    // The product type is asked for only when the value is UNRELIABLE: with product type 2 that
    // value throws, while any other value goes through. The throw comes before the facade call, so
    // a refused request does not reach it.
    if (request->GetReliability() == Brix::Common::DataDefinition::Authentication::UNRELIABLE &&
        m_module->GetInstallConfigurationResource()->GetProductType() != kServerProductType)
        throw std::runtime_error("Unexpected application execution");
    return m_facade->SetComputerHardwareDetectionReliability(request);
}

std::shared_ptr<Msg::CResetAuthenticationResponse> CEnrollmentServerService::ResetAuthentication(
    const std::shared_ptr<Msg::CResetAuthenticationRequest>&)
{
    // The request has no parameter name because nothing in it is consulted: it cannot narrow the
    // removal to some of the devices.
    m_devices->RemoveAllHardwares();
    // Handed back unsealed and not null, as the handler calls `SetReadOnly` on it without a check.
    return std::make_shared<Msg::CResetAuthenticationResponse>();
}

}  // namespace Brix::Authentication::Server
