#pragma once
// The agent-facing half of device authentication: an agent asks which
// authenticators to present, submits them and receives a signed ID token.
#include <memory>

#include "security/authentication/interfaces/IAuthenticationService.h"

namespace Brix::Common::Services::Authentication
{
class RPCExecuteAuthenticationRequest;
class RPCExecuteAuthenticationResponse;
class RPCSubmitAuthenticatorsRequest;
class RPCSubmitAuthenticatorsResponse;
}  // namespace Brix::Common::Services::Authentication

namespace Brix::Common::DataDefinition::Common
{
class UTCTime;
}

namespace Brix::Common::Message::Authentication
{
class CGetPublicKeyRequest;
class CGetPublicKeyResponse;
}  // namespace Brix::Common::Message::Authentication

namespace Brix::Authentication::Server
{

/// Called on the module's message-processing threads, several at once. Each
/// step asks the identity provider over the bus and blocks its thread for the
/// answer, so the provider's requests must run on other threads.
class IIdentityVerifierAgentService : public virtual IAuthenticationService
{
public:
    ~IIdentityVerifierAgentService() override = default;

    /// Checks the agent's authentication request and answers the provider's
    /// authenticators request with a fresh state parameter. `received` is when
    /// the bus request reached the server. Refusals and standard exceptions
    /// become failure answers.
    virtual Brix::Common::Services::Authentication::RPCExecuteAuthenticationResponse ExecuteAuthentication(
        const Brix::Common::Services::Authentication::RPCExecuteAuthenticationRequest& request,
        const Brix::Common::DataDefinition::Common::UTCTime& received) = 0;
    /// Has the provider validate the submitted authenticators of the session
    /// named by the request's state and answers a signed ID token; a session
    /// serves one submission. Refusals and standard exceptions become failure
    /// answers.
    virtual Brix::Common::Services::Authentication::RPCSubmitAuthenticatorsResponse SubmitAuthenticators(
        const Brix::Common::Services::Authentication::RPCSubmitAuthenticatorsRequest& request,
        const Brix::Common::DataDefinition::Common::UTCTime& received) = 0;
    /// The key with which ID tokens are signed, as read by Start; empty before.
    virtual std::shared_ptr<Brix::Common::Message::Authentication::CGetPublicKeyResponse> GetPublicKey(
        const std::shared_ptr<Brix::Common::Message::Authentication::CGetPublicKeyRequest>& request) = 0;
};

using IIdentityVerifierAgentServicePtr = std::shared_ptr<IIdentityVerifierAgentService>;

}  // namespace Brix::Authentication::Server
