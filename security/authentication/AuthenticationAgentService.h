#pragma once
// The agents' login service of the authentication module (see
// IAuthenticationAgentService). The ID-token key is fetched from the
// module's identity verifier over the service's channel at start and after
// every issued certificate; it lives in memory only and is never logged.
// The operations run on any of the module's threads at once: the key and the
// error statistics have a mutex each, never held together, and the
// collaborators synchronise themselves.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "security/authentication/AuthenticationSessionData.h"
#include "security/authentication/SuccessResultValidator.h"
#include "security/authentication/interfaces/IAuthenticationAgentService.h"
#include "security/authentication/interfaces/ISessionCache.h"

namespace Brix::Common::Database
{
class ICredentialStorage;
class IDeviceStorage;
class ISessionTokenRegister;
}  // namespace Brix::Common::Database

namespace Brix::Common::Library::Random
{
class IRandomGenerator;
}

namespace Brix::Common::Request
{
class IExpirationHandler;
}

namespace Brix::Authentication::Server
{

class ICloneDeviceHwfCache;
class IEnrollmentResponseCache;
class IIdTokenVerifier;
class IMessageChannel;

class CAuthenticationAgentService : public IAuthenticationAgentService
{
public:
    using SessionCache = ISessionCache<std::string, CAuthenticationSessionData>;
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    /// The failures of one entity's token requests since the last flush.
    struct CErrorMessageGrouping
    {
        std::int32_t count = 0;
        /// The texts of the first kKeptMessages failures, in order.
        std::vector<std::string> messages;
    };

    static constexpr const char* kNilUuid = "00000000-0000-0000-0000-000000000000";
    static constexpr const char* kClientId = "AuthenticationService";
    static constexpr std::size_t kKeptMessages = 6;
    /// Failures that an entity needs before the flush reports it; the
    /// failures without a known session, all counted under the nil uuid,
    /// need more.
    static constexpr std::int32_t kReportThreshold = 5;
    static constexpr std::int32_t kNilReportThreshold = 15;

    /// Performs no bus traffic; the key stays empty until Start. `clock`
    /// gives the time against which ID tokens expire and the validity of
    /// device tokens is reckoned.
    CAuthenticationAgentService(std::shared_ptr<IMessageChannel> channel,
                                std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> random,
                                std::shared_ptr<Brix::Common::Database::IDeviceStorage> devices,
                                std::shared_ptr<Brix::Common::Database::ICredentialStorage> credentials,
                                std::shared_ptr<Brix::Common::Database::ISessionTokenRegister> sessionTokens,
                                boost::shared_ptr<SessionCache> sessions,
                                std::shared_ptr<IEnrollmentResponseCache> enrollmentResponses,
                                std::shared_ptr<Brix::Common::Request::IExpirationHandler> expiration,
                                std::shared_ptr<ICloneDeviceHwfCache> cloneCache,
                                std::shared_ptr<IIdTokenVerifier> verifier,
                                Clock clock = &std::chrono::system_clock::now);

    /// Fetches the ID-token key; throws when the identity verifier gives
    /// none (the previous key stays).
    void Start() override;
    /// Closes the channel; the operations keep answering.
    void Stop() override;

    Brix::Common::Services::Authentication::RPCInitiateAuthenticationResponse InitiateAuthentication(
        const Brix::Common::Services::Authentication::RPCInitiateAuthenticationRequest& request,
        const Brix::Common::DataDefinition::Common::UTCTime& received) override;
    Brix::Common::Services::Authentication::RPCGetSessionTokenResponse GetSessionToken(
        const Brix::Common::Services::Authentication::RPCGetSessionTokenRequest& request,
        const Brix::Common::DataDefinition::Common::UTCTime& received) override;
    Brix::Common::Services::Authentication::GetSessionTokenEntityResponse GetSessionTokenEntity(
        const Brix::Common::Services::Authentication::GetSessionTokenEntityRequest& request) override;
    Brix::Common::Microservices::Authentication::DeviceAuthenticationResponse AuthenticateDevice(
        const Brix::Common::Microservices::Authentication::DeviceAuthenticationRequest& request,
        const Brix::Common::DataDefinition::Common::UTCTime& received) override;
    void OnCertificateIssued() override;
    void RemoveEntitySessionToken(
        const Brix::Common::Services::Authentication::EntityIdentification& entity) override;
    void FlushErrors() override;

    /// True for a uuid text in the lower-case 8-4-4-4-12 form.
    static bool IsValidDeviceUuid(const std::string& text);

private:
    // A copy of the key, taken under the key mutex.
    std::string GetIdTokenKey() const;
    void FetchIdTokenKey();

    // Issues the token for the entity that the valid result's claims name.
    void IssueSessionToken(const Brix::Common::Services::Authentication::AuthenticationResult& result,
                           Brix::Common::Services::Authentication::RPCGetSessionTokenResponse& response);
    // The failure branch of a result that is not a success; counted.
    void AnswerFailureResult(const Brix::Common::Services::Authentication::AuthenticationResult& result,
                             const std::string& entityUuid,
                             Brix::Common::Services::Authentication::RPCGetSessionTokenResponse& response);
    // The uuid text of the entity whose session `state` names, or the nil
    // uuid.
    std::string SessionEntityUuid(const std::string& state);

    // DeviceAuthentication.cpp: whether the device's hardware lets it log in
    // and whether `password` is its one stored shared password.
    bool IsAdmissibleDevice(const std::string& deviceUuid);
    bool IsSharedPassword(const std::string& deviceUuid, const std::string& password);

    // AuthenticationAgentErrors.cpp: one failed token request of the entity.
    void RecordRequestError(const std::string& entityUuid, const std::string& message);

    mutable std::mutex m_keyMutex;
    std::shared_ptr<IMessageChannel> m_channel;
    std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> m_random;
    std::shared_ptr<Brix::Common::Database::IDeviceStorage> m_devices;
    std::shared_ptr<Brix::Common::Database::ICredentialStorage> m_credentials;
    std::shared_ptr<Brix::Common::Database::ISessionTokenRegister> m_sessionTokens;
    boost::shared_ptr<SessionCache> m_sessions;
    std::shared_ptr<IEnrollmentResponseCache> m_enrollmentResponses;
    std::shared_ptr<ICloneDeviceHwfCache> m_cloneCache;
    std::string m_idTokenKey;
    std::shared_ptr<Brix::Common::Request::IExpirationHandler> m_expiration;
    std::shared_ptr<IIdTokenVerifier> m_verifier;
    Clock m_clock;
    CSuccessResultValidator m_validator;
    std::map<std::string, std::shared_ptr<CErrorMessageGrouping>> m_errors;
    std::mutex m_errorsMutex;
};

}  // namespace Brix::Authentication::Server
