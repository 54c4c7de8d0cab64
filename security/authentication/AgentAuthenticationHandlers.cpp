// Agents' login and session tokens, answered by the agent authentication
// service: the authentication requests and session tokens of agents and
// devices, other modules' look-ups and removals of session tokens, and the
// new ID-token key after a certificate has been issued.
#include <utility>

#include "messages/catalogue/Authentication.h"
#include "security/authentication/AuthenticationModule.h"
#include "security/authentication/interfaces/IAuthenticationAgentService.h"

namespace Brix::Authentication::Server
{

namespace Msg = Brix::Common::Message::Authentication;

// The received time goes along because the service answers an expired request with a temporary
// failure. An entity type that the service does not support leaves here as an exception, not as a
// failure response.
std::shared_ptr<Msg::CRpcInitiateAuthenticationResponse> CAuthenticationModule::InitiateAuthentication(
    const std::shared_ptr<Msg::CRpcInitiateAuthenticationRequest>& request)
{
    const auto& sent = std::as_const(*request);
    auto response = std::make_shared<Msg::CRpcInitiateAuthenticationResponse>();
    response->SetResponse(
        m_authenticationAgentService->InitiateAuthentication(sent.GetRequest(), sent.GetReceivedTime()));
    response->SetReadOnly();
    return response;
}

// Unlike InitiateAuthentication, the service turns standard exceptions raised while it handles the
// result into a failure response, so the agent still gets an answer.
std::shared_ptr<Msg::CRpcGetSessionTokenResponse> CAuthenticationModule::GetSessionToken(
    const std::shared_ptr<Msg::CRpcGetSessionTokenRequest>& request)
{
    const auto& sent = std::as_const(*request);
    auto response = std::make_shared<Msg::CRpcGetSessionTokenResponse>();
    response->SetResponse(
        m_authenticationAgentService->GetSessionToken(sent.GetRequest(), sent.GetReceivedTime()));
    // Sealed only after the result has been set, since nothing may be changed afterwards.
    response->SetReadOnly();
    return response;
}

// Carries no received time, as the service makes no expiry check for this look-up. An unknown or
// revoked token is a normal answer with a failure result.
std::shared_ptr<Msg::CGetSessionTokenEntityResponse> CAuthenticationModule::GetSessionTokenEntity(
    const std::shared_ptr<Msg::CGetSessionTokenEntityRequest>& request)
{
    auto response = std::make_shared<Msg::CGetSessionTokenEntityResponse>();
    response->SetResponse(
        m_authenticationAgentService->GetSessionTokenEntity(std::as_const(*request).GetRequest()));
    response->SetReadOnly();
    return response;
}

std::shared_ptr<Msg::CDeviceAuthenticationResponse> CAuthenticationModule::AuthenticateDevice(
    const std::shared_ptr<Msg::CDeviceAuthenticationRequest>& request)
{
    const auto& sent = std::as_const(*request);
    auto response = std::make_shared<Msg::CDeviceAuthenticationResponse>();
    response->SetResponse(
        m_authenticationAgentService->AuthenticateDevice(sent.GetRequest(), sent.GetReceivedTime()));
    response->SetReadOnly();
    return response;
}

// A one-way message: there is no response to report a failure in, so an exception from the service
// passes on to the caller.
void CAuthenticationModule::RemoveEntitySessionToken(
    const std::shared_ptr<Msg::CRemoveEntitySessionTokenMessage>& message)
{
    m_authenticationAgentService->RemoveEntitySessionToken(std::as_const(*message).GetEntity());
}

// The message's content is not used; it only prompts the service to request the public key again,
// and the handler returns when that exchange is over.
void CAuthenticationModule::OnCertificateIssued(const std::shared_ptr<Msg::CCertificateIssuedMessage>&)
{
    m_authenticationAgentService->OnCertificateIssued();
}

}  // namespace Brix::Authentication::Server
