#pragma once
// What device enrolment tells the rest of the server: event-log records of
// enrolled, recovered and cloned computers, and the computers it met that the
// static groups do not hold yet.
#include <memory>
#include <string>

namespace Brix::Common::Services::Authentication
{
class DeviceFingerprint;
}

namespace Brix::Authentication::Server
{

/// Every operation sends one message and returns once the bus has it; no
/// answer is awaited. UUIDs are texts; a text that is no UUID (the empty text
/// included) throws and nothing is sent. Safe for concurrent use.
class IEventPublisher
{
public:
    virtual ~IEventPublisher() = default;

    /// A device was registered on hardware `hardwareUuid`.
    virtual void PublishNewComputerEnrolled(const std::string& deviceUuid, const std::string& hardwareUuid,
                                            bool isHardwareReliable) = 0;
    /// An enrolling computer took over the identity of an existing device; the
    /// hardware UUIDs are not part of the record.
    virtual void PublishComputerIdentityRecovered(const std::string& sourceDeviceUuid,
                                                  const std::string& sourceHardwareUuid,
                                                  const std::string& targetDeviceUuid,
                                                  const std::string& targetHardwareUuid,
                                                  bool isSourceMaster) = 0;
    /// A cloning validation ticket was created for an enrolling computer; of
    /// the fingerprint only `fqdn` is recorded (as the target's name).
    virtual void PublishCloningTicketCreated(
        const std::string& ticketUuid, const std::string& deviceUuid, const std::string& hardwareUuid,
        const Brix::Common::Services::Authentication::DeviceFingerprint& fingerprint) = 0;
    /// Asks the static groups to create the computer; an empty `fqdn` or
    /// `initialStaticGroupToken` leaves the optional field absent. A posting
    /// failure (nobody subscribes to the message) is logged, not thrown.
    virtual void PublishNewComputerDetected(const std::string& deviceUuid, const std::string& fqdn,
                                            const std::string& computerName,
                                            const std::string& initialStaticGroupToken) = 0;
};

using IEventPublisherPtr = std::shared_ptr<IEventPublisher>;

}  // namespace Brix::Authentication::Server
