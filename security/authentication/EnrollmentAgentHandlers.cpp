// Agents' enrolment requests forwarded by the agent-facing server, answered
// by the enrolment agent service. Each handler fills a new response and
// seals it; the binding adds the request's identifier and sends it.
#include "messages/catalogue/Authentication.h"
#include "security/authentication/AuthenticationModule.h"
#include "security/authentication/interfaces/IEnrollmentAgentService.h"

namespace Brix::Authentication::Server
{

namespace Msg = Brix::Common::Message::Authentication;

std::shared_ptr<Msg::CRpcEnrollmentResponse> CAuthenticationModule::EnrollEntity(
    const std::shared_ptr<Msg::CRpcEnrollmentRequest>& request)
{
    auto response = std::make_shared<Msg::CRpcEnrollmentResponse>();
    response->SetResponse(m_enrollmentAgentService->Enroll(request->GetRequest(), request->GetConnection(),
                                                           request->GetReceivedTime()));
    response->SetReadOnly();
    return response;
}

std::shared_ptr<Msg::CRpcGenerateDeviceFingerprintSaltResponse>
CAuthenticationModule::GenerateDeviceFingerprintSalt(
    const std::shared_ptr<Msg::CRpcGenerateDeviceFingerprintSaltRequest>&)
{
    auto response = std::make_shared<Msg::CRpcGenerateDeviceFingerprintSaltResponse>();
    response->SetResponse(m_enrollmentAgentService->GenerateDeviceFingerprintSalt());
    response->SetReadOnly();
    return response;
}

}  // namespace Brix::Authentication::Server
