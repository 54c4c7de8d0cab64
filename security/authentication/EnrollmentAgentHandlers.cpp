// Agents' enrolment requests forwarded by the agent-facing server, answered
// by the enrolment agent service.
#include "messages/catalogue/Authentication.h"
#include "security/authentication/AuthenticationModule.h"
#include "security/authentication/NotImplemented.h"

namespace Brix::Authentication::Server
{

namespace Msg = Brix::Common::Message::Authentication;

std::shared_ptr<Msg::CRpcEnrollmentResponse> CAuthenticationModule::EnrollEntity(
    const std::shared_ptr<Msg::CRpcEnrollmentRequest>&)
{
    ThrowNotImplemented("CAuthenticationModule::EnrollEntity");
}

std::shared_ptr<Msg::CRpcGenerateDeviceFingerprintSaltResponse>
CAuthenticationModule::GenerateDeviceFingerprintSalt(
    const std::shared_ptr<Msg::CRpcGenerateDeviceFingerprintSaltRequest>&)
{
    ThrowNotImplemented("CAuthenticationModule::GenerateDeviceFingerprintSalt");
}

}  // namespace Brix::Authentication::Server
