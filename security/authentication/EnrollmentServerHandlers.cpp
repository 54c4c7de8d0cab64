// The console's requests on enrolled computers, answered by the enrolment
// server service. Each handler fills a new response (lists moved in, in the
// order returned) and seals it; the binding adds the request's identifier
// and sends it.
#include "messages/catalogue/Authentication.h"
#include "security/authentication/AuthenticationModule.h"
#include "security/authentication/interfaces/IEnrollmentServerService.h"

namespace Brix::Authentication::Server
{

namespace Msg = Brix::Common::Message::Authentication;

std::shared_ptr<Msg::CSetComputerMasterSettingsResponse> CAuthenticationModule::SetComputerMasterSettings(
    const std::shared_ptr<Msg::CSetComputerMasterSettingsRequest>& request)
{
    auto response = std::make_shared<Msg::CSetComputerMasterSettingsResponse>();
    response->SetResults(m_enrollmentServerService->SetComputerMasterSettings(request));
    response->SetReadOnly();
    return response;
}

std::shared_ptr<Msg::CGetComputerMasterSettingsResponse> CAuthenticationModule::GetComputerMasterSettings(
    const std::shared_ptr<Msg::CGetComputerMasterSettingsRequest>& request)
{
    auto response = std::make_shared<Msg::CGetComputerMasterSettingsResponse>();
    Brix::Common::DataDefinition::Authentication::ComputerMasterSettings settings;
    // Unknown computers get a response without settings, not an error.
    if (m_enrollmentServerService->GetComputerMasterSettings(request, settings))
        response->SetMasterSettings(settings);
    response->SetReadOnly();
    return response;
}

std::shared_ptr<Msg::CStoreCloningAnswerResponse> CAuthenticationModule::StoreCloningAnswer(
    const std::shared_ptr<Msg::CStoreCloningAnswerRequest>& request)
{
    auto response = std::make_shared<Msg::CStoreCloningAnswerResponse>();
    response->SetResults(m_enrollmentServerService->StoreCloningAnswer(request));
    response->SetReadOnly();
    return response;
}

std::shared_ptr<Msg::CSetComputerHardwareDetectionReliabilityResponse>
CAuthenticationModule::SetComputerHardwareDetectionReliability(
    const std::shared_ptr<Msg::CSetComputerHardwareDetectionReliabilityRequest>& request)
{
    auto response = std::make_shared<Msg::CSetComputerHardwareDetectionReliabilityResponse>();
    response->SetResults(m_enrollmentServerService->SetComputerHardwareDetectionReliability(request));
    response->SetReadOnly();
    return response;
}

std::shared_ptr<Msg::CResetAuthenticationResponse> CAuthenticationModule::ResetAuthentication(
    const std::shared_ptr<Msg::CResetAuthenticationRequest>& request)
{
    auto response = m_enrollmentServerService->ResetAuthentication(request);
    response->SetReadOnly();
    return response;
}

}  // namespace Brix::Authentication::Server
