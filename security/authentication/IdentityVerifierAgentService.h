#pragma once
// The identity verifier of device authentication: takes the agent's
// authentication request, asks the identity provider over the bus which
// authenticators it must present, has the provider validate them and issues
// the signed ID token.
#include <memory>
#include <mutex>
#include <string>

#include <boost/shared_ptr.hpp>

#include "Services/Authentication/authentication.pb.h"
#include "Services/Authentication/identity_proofing.pb.h"
#include "Services/Authentication/rpc_authentication.pb.h"
#include "security/authentication/interfaces/IIdentityVerifierAgentService.h"
#include "security/authentication/interfaces/ISessionCache.h"

namespace spdlog
{
class logger;
}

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

class IMessageChannel;
class IIdTokenRegister;

class CIdentityVerifierAgentService : public IIdentityVerifierAgentService
{
public:
    using AuthenticationRequestCache =
        ISessionCache<std::string, Brix::Common::Services::Authentication::AuthenticationRequest>;

    /// Logs under the authentication scope, which must be set up.
    CIdentityVerifierAgentService(std::shared_ptr<IMessageChannel> channel,
                                  std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> random,
                                  std::shared_ptr<IIdTokenRegister> idTokens,
                                  boost::shared_ptr<AuthenticationRequestCache> requests,
                                  std::shared_ptr<Brix::Common::Request::IExpirationHandler> expiration);

    /// Reads the token secret (created on first use) as the signing key;
    /// the register's failure passes.
    void Start() override;
    void Stop() override;
    Brix::Common::Services::Authentication::RPCExecuteAuthenticationResponse ExecuteAuthentication(
        const Brix::Common::Services::Authentication::RPCExecuteAuthenticationRequest& request,
        const Brix::Common::DataDefinition::Common::UTCTime& received) override;
    Brix::Common::Services::Authentication::RPCSubmitAuthenticatorsResponse SubmitAuthenticators(
        const Brix::Common::Services::Authentication::RPCSubmitAuthenticatorsRequest& request,
        const Brix::Common::DataDefinition::Common::UTCTime& received) override;
    std::shared_ptr<Brix::Common::Message::Authentication::CGetPublicKeyResponse> GetPublicKey(
        const std::shared_ptr<Brix::Common::Message::Authentication::CGetPublicKeyRequest>& request) override;

private:
    bool ValidateAuthenticationRequest(
        const Brix::Common::Services::Authentication::RPCExecuteAuthenticationRequest& request,
        Brix::Common::Services::Authentication::RPCExecuteAuthenticationResponse& response);
    Brix::Common::Services::Authentication::ProofIdentityResponse SendProofIdentityRequest(
        const Brix::Common::Services::Authentication::AuthenticationRequest& request);
    void ProcessProofIdentityResponse(
        const Brix::Common::Services::Authentication::ProofIdentityResponse& answer,
        Brix::Common::Services::Authentication::RPCExecuteAuthenticationResponse& response,
        const std::string& state);

    /// The cached request of the session named by the request's state, taken
    /// out of the cache; empty when there is none.
    Poco::SharedPtr<Brix::Common::Services::Authentication::AuthenticationRequest> TakeSession(
        const Brix::Common::Services::Authentication::RPCSubmitAuthenticatorsRequest& request);
    Brix::Common::Services::Authentication::ValidateAuthenticatorsResponse SendValidateAuthenticatorsRequest(
        const Brix::Common::Services::Authentication::AuthenticatorsSubmission& submission);
    void ProcessValidateAuthenticatorsResponse(
        const Brix::Common::Services::Authentication::ValidateAuthenticatorsResponse& answer,
        const Brix::Common::Services::Authentication::AuthenticationRequest& session,
        Brix::Common::Services::Authentication::RPCSubmitAuthenticatorsResponse& response);

    std::shared_ptr<IMessageChannel> m_channel;
    std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> m_random;
    std::shared_ptr<IIdTokenRegister> m_idTokens;
    boost::shared_ptr<AuthenticationRequestCache> m_requests;
    std::shared_ptr<Brix::Common::Request::IExpirationHandler> m_expiration;
    std::shared_ptr<spdlog::logger> m_logger;
    mutable std::mutex m_keyMutex;
    std::string m_signingKey;
};

}  // namespace Brix::Authentication::Server
