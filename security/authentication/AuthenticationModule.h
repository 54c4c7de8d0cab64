#pragma once
// The server's authentication module: enrols agents and answers the console's
// requests on enrolled computers. Each service of the module gets its own
// function-call processor, and so its own message-processing thread, so a
// service waiting on another never blocks the thread that must answer it.
#include <memory>
#include <string>

#include "kernel/module/CommonModule.h"

namespace Brix::Common::Module
{
class CFunctionCallMessageProcessor;
}

namespace Brix::Common::Message::Authentication
{
class CGetComputerMasterSettingsRequest;
class CGetComputerMasterSettingsResponse;
class CResetAuthenticationRequest;
class CResetAuthenticationResponse;
class CRpcEnrollmentRequest;
class CRpcEnrollmentResponse;
class CRpcGenerateDeviceFingerprintSaltRequest;
class CRpcGenerateDeviceFingerprintSaltResponse;
class CSetComputerHardwareDetectionReliabilityRequest;
class CSetComputerHardwareDetectionReliabilityResponse;
class CSetComputerMasterSettingsRequest;
class CSetComputerMasterSettingsResponse;
class CStoreCloningAnswerRequest;
class CStoreCloningAnswerResponse;
}  // namespace Brix::Common::Message::Authentication

namespace Brix::Authentication::Server
{

class CAuthenticationModule : public Brix::Common::Module::CCommonModule
{
public:
    CAuthenticationModule();
    ~CAuthenticationModule() override;

    std::string GetName() const override { return "AuthenticationModule"; }

    /// The processors on which the bindings sit: one per service and the
    /// module's own for its maintenance messages.
    struct Processors
    {
        std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> enrollmentServer;
        std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> enrollmentAgent;
        std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> identityProvider;
        std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> agentAuthentication;
        std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> identityVerifier;
        std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> module;
    };

    // Console requests on enrolled computers (EnrollmentServerHandlers.cpp).
    std::shared_ptr<Brix::Common::Message::Authentication::CSetComputerMasterSettingsResponse>
    SetComputerMasterSettings(
        const std::shared_ptr<Brix::Common::Message::Authentication::CSetComputerMasterSettingsRequest>&
            request);
    std::shared_ptr<Brix::Common::Message::Authentication::CGetComputerMasterSettingsResponse>
    GetComputerMasterSettings(
        const std::shared_ptr<Brix::Common::Message::Authentication::CGetComputerMasterSettingsRequest>&
            request);
    std::shared_ptr<Brix::Common::Message::Authentication::CStoreCloningAnswerResponse> StoreCloningAnswer(
        const std::shared_ptr<Brix::Common::Message::Authentication::CStoreCloningAnswerRequest>& request);
    std::shared_ptr<Brix::Common::Message::Authentication::CSetComputerHardwareDetectionReliabilityResponse>
    SetComputerHardwareDetectionReliability(
        const std::shared_ptr<
            Brix::Common::Message::Authentication::CSetComputerHardwareDetectionReliabilityRequest>& request);
    std::shared_ptr<Brix::Common::Message::Authentication::CResetAuthenticationResponse> ResetAuthentication(
        const std::shared_ptr<Brix::Common::Message::Authentication::CResetAuthenticationRequest>& request);

    // Agents' enrolment, forwarded by the agent-facing server
    // (EnrollmentAgentHandlers.cpp).
    std::shared_ptr<Brix::Common::Message::Authentication::CRpcEnrollmentResponse> EnrollEntity(
        const std::shared_ptr<Brix::Common::Message::Authentication::CRpcEnrollmentRequest>& request);
    std::shared_ptr<Brix::Common::Message::Authentication::CRpcGenerateDeviceFingerprintSaltResponse>
    GenerateDeviceFingerprintSalt(
        const std::shared_ptr<
            Brix::Common::Message::Authentication::CRpcGenerateDeviceFingerprintSaltRequest>& request);

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources) override;
    void OnStart() override;
    void OnPrepareStop() override;
    bool OnStop(bool force) override;

private:
    // Generated from data/authentication-bindings.tsv.
    void RegisterBindings(const Processors& processors);

    bool m_initialized = false;
    bool m_started = false;
    Processors m_processors;
};

}  // namespace Brix::Authentication::Server
