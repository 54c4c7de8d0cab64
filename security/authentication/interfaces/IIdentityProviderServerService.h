#pragma once
// The server-side identity provider: which authenticators an entity must
// present, and whether the submitted ones are those stored for it.
#include <memory>

#include "security/authentication/interfaces/IAuthenticationService.h"

namespace Brix::Common::Services::Authentication
{
class ProofIdentityRequest;
class ProofIdentityResponse;
class ValidateAuthenticatorsRequest;
class ValidateAuthenticatorsResponse;
}  // namespace Brix::Common::Services::Authentication

namespace Brix::Authentication::Server
{

/// Called on the module's message-processing threads, several at once; it
/// sends nothing on the bus. No standard exception leaves an operation: every
/// failure is an answer.
class IIdentityProviderServerService : public virtual IAuthenticationService
{
public:
    ~IIdentityProviderServerService() override = default;

    /// Answers the authenticators an entity of the requested type presents,
    /// under a fresh provider state that it remembers for one validation.
    virtual Brix::Common::Services::Authentication::ProofIdentityResponse ProofIdentity(
        const Brix::Common::Services::Authentication::ProofIdentityRequest& request) = 0;
    /// Compares the submitted authenticators with the stored ones and answers
    /// the entity's claims; the provider state is used up whatever the outcome.
    virtual Brix::Common::Services::Authentication::ValidateAuthenticatorsResponse ValidateAuthenticators(
        const Brix::Common::Services::Authentication::ValidateAuthenticatorsRequest& request) = 0;
};

using IIdentityProviderServerServicePtr = std::shared_ptr<IIdentityProviderServerService>;

}  // namespace Brix::Authentication::Server
