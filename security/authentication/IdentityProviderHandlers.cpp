// Identity proofing between the module's own services: the identity
// verifier asks the identity provider over the bus which authenticators an
// entity presents and whether the submitted ones are right.
#include <utility>

#include "messages/catalogue/Authentication.h"
#include "security/authentication/AuthenticationModule.h"
#include "security/authentication/interfaces/IIdentityProviderServerService.h"

namespace Brix::Authentication::Server
{

namespace Msg = Brix::Common::Message::Authentication;

std::shared_ptr<Msg::CProofIdentityResponse> CAuthenticationModule::ProofIdentity(
    const std::shared_ptr<Msg::CProofIdentityRequest>& request)
{
    auto response = std::make_shared<Msg::CProofIdentityResponse>();
    response->SetResponse(m_identityProviderService->ProofIdentity(std::as_const(*request).GetRequest()));
    response->SetReadOnly();
    return response;
}

std::shared_ptr<Msg::CValidateAuthenticatorsResponse> CAuthenticationModule::ValidateAuthenticators(
    const std::shared_ptr<Msg::CValidateAuthenticatorsRequest>& request)
{
    auto response = std::make_shared<Msg::CValidateAuthenticatorsResponse>();
    response->SetResponse(
        m_identityProviderService->ValidateAuthenticators(std::as_const(*request).GetRequest()));
    response->SetReadOnly();
    return response;
}

}  // namespace Brix::Authentication::Server
