// The agents' identity verification, forwarded by the agent-facing server,
// and the ID-token key that the agent authentication service asks for.
#include <utility>

#include "messages/catalogue/Authentication.h"
#include "security/authentication/AuthenticationModule.h"
#include "security/authentication/interfaces/IIdentityVerifierAgentService.h"

namespace Brix::Authentication::Server
{

namespace Msg = Brix::Common::Message::Authentication;

std::shared_ptr<Msg::CRpcExecuteAuthenticationResponse> CAuthenticationModule::ExecuteAuthentication(
    const std::shared_ptr<Msg::CRpcExecuteAuthenticationRequest>& request)
{
    const auto& sent = std::as_const(*request);
    auto response = std::make_shared<Msg::CRpcExecuteAuthenticationResponse>();
    response->SetResponse(
        m_identityVerifierService->ExecuteAuthentication(sent.GetRequest(), sent.GetReceivedTime()));
    response->SetReadOnly();
    return response;
}

std::shared_ptr<Msg::CRpcSubmitAuthenticatorsResponse> CAuthenticationModule::SubmitAuthenticators(
    const std::shared_ptr<Msg::CRpcSubmitAuthenticatorsRequest>& request)
{
    const auto& sent = std::as_const(*request);
    auto response = std::make_shared<Msg::CRpcSubmitAuthenticatorsResponse>();
    response->SetResponse(
        m_identityVerifierService->SubmitAuthenticators(sent.GetRequest(), sent.GetReceivedTime()));
    response->SetReadOnly();
    return response;
}

// The service builds the whole response (the key text); it is sealed here
// like every other.
std::shared_ptr<Msg::CGetPublicKeyResponse> CAuthenticationModule::GetPublicKey(
    const std::shared_ptr<Msg::CGetPublicKeyRequest>& request)
{
    auto response = m_identityVerifierService->GetPublicKey(request);
    response->SetReadOnly();
    return response;
}

}  // namespace Brix::Authentication::Server
