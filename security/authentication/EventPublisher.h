#pragma once
// Publishes what device enrolment did: event-log records through the bus to
// the log intake, and newly met computers to the static groups.
#include <memory>
#include <string>

#include "security/authentication/interfaces/IAuthenticationModule.h"
#include "security/authentication/interfaces/IDeviceInfoProvider.h"
#include "security/authentication/interfaces/IEventPublisher.h"

namespace Brix::Common::Logs
{
class CSymbolContainer;
}

namespace Brix::Common::Message::Logs
{
class CEventLogReceived;
}

namespace Brix::Authentication::Server
{

/// Holds no state of its own between calls; each call builds and sends its
/// own message.
class CEventPublisher : public IEventPublisher
{
public:
    CEventPublisher(std::string productInstanceId,
                    std::shared_ptr<Brix::Authentication::Common::IAuthenticationModule> module,
                    std::shared_ptr<IDeviceInfoProvider> deviceInfoProvider);

    void PublishNewComputerEnrolled(const std::string& deviceUuid, const std::string& hardwareUuid,
                                    bool isHardwareReliable) override;
    void PublishComputerIdentityRecovered(const std::string& sourceDeviceUuid,
                                          const std::string& sourceHardwareUuid,
                                          const std::string& targetDeviceUuid,
                                          const std::string& targetHardwareUuid,
                                          bool isSourceMaster) override;
    void PublishCloningTicketCreated(
        const std::string& ticketUuid, const std::string& deviceUuid, const std::string& hardwareUuid,
        const Brix::Common::Services::Authentication::DeviceFingerprint& fingerprint) override;
    /// Until a module takes these messages nobody subscribes to them: the
    /// posting failure is logged and the message dropped.
    void PublishNewComputerDetected(const std::string& deviceUuid, const std::string& fqdn,
                                    const std::string& computerName,
                                    const std::string& initialStaticGroupToken) override;

private:
    // A record of the log message number with its source, time and severity
    // written; the caller adds the event's own symbols.
    std::shared_ptr<Brix::Common::Message::Logs::CEventLogReceived> NewEvent(
        std::int32_t logMessageNumber, std::int32_t sourceUuidSymbol, std::int32_t occurredSymbol,
        std::int32_t severitySymbol) const;
    std::string DeviceName(const std::string& deviceUuid) const;
    void Send(const std::shared_ptr<Brix::Common::Message::Logs::CEventLogReceived>& event) const;

    std::string m_productInstanceId;
    std::shared_ptr<Brix::Authentication::Common::IAuthenticationModule> m_module;
    std::shared_ptr<IDeviceInfoProvider> m_deviceInfoProvider;
};

}  // namespace Brix::Authentication::Server
