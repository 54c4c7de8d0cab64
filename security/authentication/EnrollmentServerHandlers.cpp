// The console's requests on enrolled computers, answered by the enrolment
// server service.
#include "messages/catalogue/Authentication.h"
#include "security/authentication/AuthenticationModule.h"
#include "security/authentication/NotImplemented.h"

namespace Brix::Authentication::Server
{

namespace Msg = Brix::Common::Message::Authentication;

std::shared_ptr<Msg::CSetComputerMasterSettingsResponse> CAuthenticationModule::SetComputerMasterSettings(
    const std::shared_ptr<Msg::CSetComputerMasterSettingsRequest>&)
{
    ThrowNotImplemented("CAuthenticationModule::SetComputerMasterSettings");
}

std::shared_ptr<Msg::CGetComputerMasterSettingsResponse> CAuthenticationModule::GetComputerMasterSettings(
    const std::shared_ptr<Msg::CGetComputerMasterSettingsRequest>&)
{
    ThrowNotImplemented("CAuthenticationModule::GetComputerMasterSettings");
}

std::shared_ptr<Msg::CStoreCloningAnswerResponse> CAuthenticationModule::StoreCloningAnswer(
    const std::shared_ptr<Msg::CStoreCloningAnswerRequest>&)
{
    ThrowNotImplemented("CAuthenticationModule::StoreCloningAnswer");
}

std::shared_ptr<Msg::CSetComputerHardwareDetectionReliabilityResponse>
CAuthenticationModule::SetComputerHardwareDetectionReliability(
    const std::shared_ptr<Msg::CSetComputerHardwareDetectionReliabilityRequest>&)
{
    ThrowNotImplemented("CAuthenticationModule::SetComputerHardwareDetectionReliability");
}

std::shared_ptr<Msg::CResetAuthenticationResponse> CAuthenticationModule::ResetAuthentication(
    const std::shared_ptr<Msg::CResetAuthenticationRequest>&)
{
    ThrowNotImplemented("CAuthenticationModule::ResetAuthentication");
}

}  // namespace Brix::Authentication::Server
