#pragma once
// Decides what happens when a management agent asks to enrol its computer:
// answers known devices, registers new ones in two rounds (announced, then
// created), asks unreliable hardware for a salt, opens cloning tickets and
// acts on their answers, turns clones of master images into computers of
// their own or into the computers whose identity they recover, and repeats
// the last answer given under an enrolment id.
//
// The entry and the known-device flow are in DeviceEnrollmentHandler.cpp and
// DeviceEnrollmentExisting.cpp, new devices in DeviceEnrollmentNewDevice.cpp,
// cloning tickets, master images and identity recovery in
// DeviceEnrollmentCloning.cpp, DeviceEnrollmentMasterImage.cpp and
// DeviceEnrollmentRecovery.cpp.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "DataDefinition/Authentication/computer_master_settings_proto.pb.h"
#include "DataDefinition/Network/connection_proto.pb.h"
#include "Services/Authentication/cloning_validation.pb.h"
#include "Services/Authentication/credential.pb.h"
#include "Services/Authentication/device_enrollment.pb.h"
#include "Services/Authentication/entity.pb.h"
#include "Services/Authentication/fingerprint.pb.h"
#include "Services/Authentication/hardware.pb.h"
#include "Services/Authentication/rpc_enrollment.pb.h"
#include "security/authentication/interfaces/IEntityEnrollmentHandler.h"

namespace spdlog
{
class logger;
}

namespace Brix::Common::Database
{
class ICredentialStorage;
class IDeviceStorage;
}  // namespace Brix::Common::Database

namespace Brix::Common::Library::Random
{
class IRandomGenerator;
}

namespace Brix::Authentication::Server
{

class ICloneDeviceHwfCache;
class IEnrollmentResponseCache;
class IEventPublisher;
class IMessageChannel;
class IReportDataRetriever;
class ISettingsLoader;
class IStaticGroupsStorage;

/// The device member of the enrolment handler chain. One request at a time
/// per object: the master image of the request is kept in a member. The
/// calling service serialises the calls.
class CDeviceEnrollmentHandler : public IEntityEnrollmentHandler
{
public:
    using AgentFingerprint = Brix::Common::Services::Authentication::AgentFingerprint;
    using CloningValidation = Brix::Common::Services::Authentication::CloningValidation;
    using ComputerMasterSettings = Brix::Common::DataDefinition::Authentication::ComputerMasterSettings;
    using Connection = Brix::Common::DataDefinition::Network::Connection;
    using Credential = Brix::Common::Services::Authentication::Credential;
    using DeviceEntity = Brix::Common::Services::Authentication::DeviceEntity;
    using DeviceFingerprint = Brix::Common::Services::Authentication::DeviceFingerprint;
    using EnrollmentDeviceRequest = Brix::Common::Services::Authentication::EnrollmentDeviceRequest;
    using FingerprintStatus =
        Brix::Common::Services::Authentication::DeviceEnrollmentSuccessContext::DeviceFingerprintStatus;
    using Hardware = Brix::Common::Services::Authentication::Hardware;
    using RPCEnrollmentRequest = Brix::Common::Services::Authentication::RPCEnrollmentRequest;
    using RPCEnrollmentResponse = Brix::Common::Services::Authentication::RPCEnrollmentResponse;
    /// The monotonic time handed to the cloned-device fingerprint cache.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    /// The static group a clone of a master image is looked for in when
    /// neither a naming pattern nor the master settings name one.
    static constexpr const char* kDefaultSelectedStaticGroup = "00000000-0000-0000-7001-000000000001";

    /// The random generator gives the ids of new devices and the clock the
    /// monotonic time; both default to the real ones.
    CDeviceEnrollmentHandler(
        std::shared_ptr<IMessageChannel> channel,
        std::shared_ptr<Brix::Common::Database::IDeviceStorage> deviceStorage,
        std::shared_ptr<Brix::Common::Database::ICredentialStorage> credentialStorage,
        std::shared_ptr<IStaticGroupsStorage> staticGroupsStorage,
        std::shared_ptr<ISettingsLoader> settingsLoader, std::shared_ptr<IEventPublisher> eventPublisher,
        std::shared_ptr<IEnrollmentResponseCache> responseCache,
        std::shared_ptr<ICloneDeviceHwfCache> cloneHwfCache,
        std::shared_ptr<IReportDataRetriever> reportDataRetriever,
        std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> random = nullptr,
        Clock monotonicClock = nullptr);
    ~CDeviceEnrollmentHandler() override;

    /// False for a request that holds no device request; otherwise the
    /// response is final (success or failure) and true is returned. Only
    /// errors that are not standard exceptions leave it.
    bool HandleEnrollment(const RPCEnrollmentRequest& request, const Connection& connection,
                          RPCEnrollmentResponse& response) override;

    /// The success form: the credential and the hardware fingerprint status.
    static void SetSuccessResponse(RPCEnrollmentResponse& response, const Credential& credential,
                                   FingerprintStatus status);

private:
    // ---- Entry and known devices (DeviceEnrollmentHandler.cpp, DeviceEnrollmentExisting.cpp) ----

    /// The request's entity found, or not, in the storages: known-device or
    /// new-device flow. Storage errors leave it as exceptions.
    void ProcessValidRequest(const Credential& credential, const EnrollmentDeviceRequest& deviceRequest,
                             const Connection& connection, const std::string& enrollmentId,
                             RPCEnrollmentResponse& response);
    /// True when the presented authenticators are exactly the stored ones of
    /// the entity, byte for byte; false when nothing is stored for it.
    bool ValidateCredential(const Credential& credential);
    void HandleExistingDevice(const DeviceEntity& entity, const Credential& credential,
                              const EnrollmentDeviceRequest& deviceRequest, const Connection& connection,
                              const std::string& enrollmentId, RPCEnrollmentResponse& response);
    /// The master image that the enrolling device is or refers to, into
    /// m_masterImageEntity.
    void SelectMasterImage(const DeviceEntity& entity);
    /// Steps a known device takes when the request names a cloning ticket;
    /// true when the ticket decided the request.
    bool HandleNamedCloningValidation(const DeviceEntity& entity, const Credential& credential,
                                      const std::string& hwUuid, const EnrollmentDeviceRequest& deviceRequest,
                                      const Connection& connection, RPCEnrollmentResponse& response);
    /// Clone of the request's master image: naming patterns, the wait for
    /// the end of customisation and the choice of the mechanism.
    void HandleMasterImageClone(const DeviceEntity& dev, const Hardware& hw, const std::string& established,
                                bool byFqdn, const EnrollmentDeviceRequest& deviceRequest,
                                const std::string& enrollmentId, const Connection& connection,
                                RPCEnrollmentResponse& response);

    // ---- New devices and unreliable hardware (DeviceEnrollmentNewDevice.cpp) ----

    void HandleNewDevice(const std::string& uuid, const EnrollmentDeviceRequest& deviceRequest,
                         const Connection& connection, RPCEnrollmentResponse& response);
    void DoNewDeviceWithHardwareReliabilityCheck(
        const std::string& uuid, const std::string& initialStaticGroup, const DeviceFingerprint& fingerprint,
        const AgentFingerprint& agentFingerprint, RPCEnrollmentResponse& response,
        const std::string& validationId, const Connection& connection);
    void DoNewDeviceFromUnreliableHardware(const std::string& uuid, const std::string& initialStaticGroup,
                                           const DeviceFingerprint& fingerprint,
                                           const AgentFingerprint& agentFingerprint,
                                           RPCEnrollmentResponse& response, const std::string& validationId,
                                           const Connection& connection);
    void DoNewDevice(const std::string& uuid, const std::string& initialStaticGroup,
                     const DeviceFingerprint& fingerprint, const AgentFingerprint& agentFingerprint,
                     RPCEnrollmentResponse& response, const std::string& validationId,
                     const Connection& connection);
    /// A random version-4 UUID text that no stored device has; throws after
    /// ten that all exist.
    std::string GenerateUniqueDeviceUuid();

    // ---- Cloning validation, master images and identity recovery ----
    // (DeviceEnrollmentCloning.cpp, DeviceEnrollmentMasterImage.cpp,
    // DeviceEnrollmentRecovery.cpp)

    /// True when the ticket decided the request (a response may or may not
    /// have been written); false when the known-device flow goes on.
    bool DoDeviceClonningValidation(const DeviceEntity& entity, const Credential& credential,
                                    const std::string& hwUuid, const EnrollmentDeviceRequest& deviceRequest,
                                    const CloningValidation& ticket, const Connection& connection,
                                    RPCEnrollmentResponse& response);
    void DoDeviceClonning(const std::string& deviceUuid, const std::string& hwUuid,
                          const std::string& established, const DeviceFingerprint& fingerprint,
                          RPCEnrollmentResponse& response);
    void HandleClonedMasterImageByFQDN(const DeviceEntity& dev, const ComputerMasterSettings& cms,
                                       const std::string& established, const std::string& hwUuid,
                                       const std::string& selectedGroup, const std::string& patternGroup,
                                       const CloningValidation& ticket,
                                       const EnrollmentDeviceRequest& deviceRequest,
                                       RPCEnrollmentResponse& response, const Connection& connection);
    void HandleClonedMasterImageByHWF(const DeviceEntity& dev, const ComputerMasterSettings& cms,
                                      const std::string& established, const std::string& hwUuid,
                                      const std::string& selectedGroup, const std::string& patternGroup,
                                      const CloningValidation& ticket,
                                      const EnrollmentDeviceRequest& deviceRequest,
                                      RPCEnrollmentResponse& response, const Connection& connection);
    /// A clone of a master image registered as a new computer under a new id,
    /// in the group of the matched naming pattern, else the monitored one,
    /// the agent's own or the selected one; the ticket's id is its
    /// validation id.
    void EnrollCloneAsNewComputer(const ComputerMasterSettings& cms, const std::string& selectedGroup,
                                  const std::string& patternGroup, const CloningValidation& ticket,
                                  const EnrollmentDeviceRequest& deviceRequest,
                                  RPCEnrollmentResponse& response, const Connection& connection);
    void DoDeviceRecovery(const std::string& deviceUuid, const std::string& hwUuid,
                          const std::string& selectedGroup, const DeviceFingerprint& fingerprint,
                          const AgentFingerprint& agentFingerprint, RPCEnrollmentResponse& response,
                          const CloningValidation& ticket, const Connection& connection);

    std::shared_ptr<IMessageChannel> m_channel;
    std::shared_ptr<Brix::Common::Database::IDeviceStorage> m_deviceStorage;
    std::shared_ptr<Brix::Common::Database::ICredentialStorage> m_credentialStorage;
    std::shared_ptr<IStaticGroupsStorage> m_staticGroupsStorage;
    std::shared_ptr<ISettingsLoader> m_settingsLoader;
    std::shared_ptr<IEventPublisher> m_eventPublisher;
    std::shared_ptr<IEnrollmentResponseCache> m_responseCache;
    std::shared_ptr<ICloneDeviceHwfCache> m_cloneHwfCache;
    std::shared_ptr<IReportDataRetriever> m_reportDataRetriever;
    std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> m_random;
    Clock m_monotonicClock;
    std::shared_ptr<spdlog::logger> m_logger;

    /// The master image of the request in process: emptied when a request
    /// starts, set by the known-device flow.
    std::optional<DeviceEntity> m_masterImageEntity;
};

/// The one-line rendering of a message used in the enrolment's log lines.
std::string EnrollmentText(const google::protobuf::Message& message);

}  // namespace Brix::Authentication::Server
