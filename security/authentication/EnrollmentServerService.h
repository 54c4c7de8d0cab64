#pragma once
// The console's operations on enrolled computers. Most go to the device
// configuration facade; master settings are read and hardware records
// removed through the device storage. Holds only shared references that it
// never changes: any thread.
#include <memory>

#include "security/authentication/interfaces/IEnrollmentServerService.h"

namespace Brix::Common::Database
{
class IDeviceStorage;
}

namespace Brix::Authentication::Common
{
class IAuthenticationModule;
}

namespace Brix::Authentication::Server
{

class IDeviceConfigFacade;
class IMessageChannel;

class CEnrollmentServerService : public IEnrollmentServerService
{
public:
    CEnrollmentServerService(std::shared_ptr<IMessageChannel> channel,
                             std::shared_ptr<Brix::Authentication::Common::IAuthenticationModule> module,
                             std::shared_ptr<Brix::Common::Database::IDeviceStorage> devices,
                             std::shared_ptr<IDeviceConfigFacade> facade);

    void Start() override;
    void Stop() override;

    Results StoreCloningAnswer(
        const std::shared_ptr<Brix::Common::Message::Authentication::CStoreCloningAnswerRequest>& request)
        override;
    void AutoAnswerCloningTickets(std::int32_t days, std::int32_t answer) override;
    void AutoCleanUpCloningTickets(std::int32_t days) override;
    Results SetComputerMasterSettings(
        const std::shared_ptr<Brix::Common::Message::Authentication::CSetComputerMasterSettingsRequest>&
            request) override;
    bool GetComputerMasterSettings(
        const std::shared_ptr<Brix::Common::Message::Authentication::CGetComputerMasterSettingsRequest>&
            request,
        Brix::Common::DataDefinition::Authentication::ComputerMasterSettings& settings) override;
    /// Marking hardware unreliable is for the server product only: elsewhere
    /// it throws "Unexpected application execution" and changes nothing.
    Results SetComputerHardwareDetectionReliability(
        const std::shared_ptr<
            Brix::Common::Message::Authentication::CSetComputerHardwareDetectionReliabilityRequest>& request)
        override;
    std::shared_ptr<Brix::Common::Message::Authentication::CResetAuthenticationResponse> ResetAuthentication(
        const std::shared_ptr<Brix::Common::Message::Authentication::CResetAuthenticationRequest>& request)
        override;

private:
    std::shared_ptr<IMessageChannel> m_channel;
    std::shared_ptr<Brix::Authentication::Common::IAuthenticationModule> m_module;
    std::shared_ptr<Brix::Common::Database::IDeviceStorage> m_devices;
    std::shared_ptr<IDeviceConfigFacade> m_facade;
};

}  // namespace Brix::Authentication::Server
