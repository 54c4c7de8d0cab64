/*
 * Runs the provider half of a two-step identity proof. ProofIdentity caches the request under a
 * fresh state and returns that state with the kind of authenticator wanted; ValidateAuthenticators
 * later takes the cached request back by the same state and compares the submitted authenticators
 * with the stored ones. The cache of proof requests is what both steps share, so a validation
 * whose state is not in it is refused. Refusals are written into the answer as failures, and
 * exceptions raised while a step is worked on become SERVER_ERROR answers.
 */
#include "security/authentication/IdentityProviderServerService.h"

#include <spdlog/logger.h>

#include <cstdint>
#include <exception>
#include <map>
#include <stdexcept>
#include <utility>

#include "Services/Authentication/hardware.pb.h"
#include "database/security/CredentialStorage.h"
#include "database/security/DeviceStorage.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/utilities/crypto/PasswordHashRecord.h"
#include "security/authentication/MessageChannel.h"
#include "security/authentication/SessionState.h"

namespace Brix::Authentication::Server
{

namespace Auth = Brix::Common::Services::Authentication;

namespace
{

using ProofError = Auth::ProofIdentityFailureResponse;
using ValidateError = Auth::ValidateAuthenticatorsFailureResponse;

// Fixed text for the caller; the exception's own message goes to the debug log, because the
// verifier passes this description on to the agent.
const char* const kUnexpectedError = "Service failed with an unexpected error.";
const char* const kStateUnknown = "State of the request is not recognized by te server.";

// Both answers carry the same failure part; setting it drops a success part.
template <class Answer, class ErrorType>
void SetFailure(Answer& answer, ErrorType type, const std::string& description)
{
    // Readers branch on the result type before they look at either part, so it must be set
    // together with the failure part.
    answer.set_result_type(Auth::FAILURE);
    auto* failure = answer.mutable_failure_response();
    failure->set_error_type(type);
    failure->set_error_description(description);
}

}  // namespace

CIdentityProviderServerService::CIdentityProviderServerService(
    std::shared_ptr<IMessageChannel> channel,
    std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> random,
    std::shared_ptr<Brix::Common::Database::IDeviceStorage> devices,
    std::shared_ptr<Brix::Common::Database::ICredentialStorage> credentials,
    boost::shared_ptr<ProofRequestCache> proofRequests)
    : m_channel(std::move(channel)),
      m_random(std::move(random)),
      m_devices(std::move(devices)),
      m_credentials(std::move(credentials)),
      m_proofRequests(std::move(proofRequests)),
      m_logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Authentication))
{
}

void CIdentityProviderServerService::Start() {}

void CIdentityProviderServerService::Stop()
{
    m_channel->Close();
}

// Entity types other than device and local user are refused before anything is cached, so this
// method opens sessions for just these two types.
Auth::ProofIdentityResponse CIdentityProviderServerService::ProofIdentity(
    const Auth::ProofIdentityRequest& request)
{
    m_logger->debug("ProofIdentity: identity proofing start... request=[{}].", request.ShortDebugString());
    Auth::ProofIdentityResponse answer;
    // Declared outside the try block so that the handler can drop a request that was cached before
    // the failure; it stays empty as long as AddUnderFreshState has not returned.
    std::string state;
    try
    {
        const auto type = request.entity_type();
        if (type != Auth::DEVICE && type != Auth::LOCAL_USER)
        {
            SetFailure(answer, ProofError::INVALID_REQUEST, "Entity type of the request is not valid.");
            m_logger->debug("ProofIdentity: request is not valid.");
        }
        else
        {
            m_logger->debug("ProofIdentity: request is valid.");
            state =
                AddUnderFreshState(*m_random, *m_proofRequests, request,
                                   "ExecuteAuthentication: Authentitication request could not be cached... "
                                   "state parameter generation failed.");
            answer.set_result_type(Auth::SUCCESS);
            auto* authenticators = answer.mutable_success_response()->mutable_authenticators_request();
            // The entity id carries a type but no uuid: the entity names itself later, in the
            // credential it submits.
            authenticators->mutable_entity_id()->set_type(type);
            authenticators->add_authenticators()->set_type(Auth::Authenticator::SHARED_PASSWORD);
            // This state comes back inside the authenticators submission and finds the cached
            // request again. It is separate from the state the verifier gives the agent for its
            // own session.
            authenticators->set_state(state);
        }
    }
    catch (const std::exception& e)
    {
        m_logger->debug("ProofIdentity: identity proofing failed because of unexpected error=[{}]", e.what());
        SetFailure(answer, ProofError::SERVER_ERROR, kUnexpectedError);
        if (!state.empty())
            m_proofRequests->Remove(state);
    }
    m_logger->debug("ProofIdentity: identity proofing end...");
    return answer;
}

Auth::ValidateAuthenticatorsResponse CIdentityProviderServerService::ValidateAuthenticators(
    const Auth::ValidateAuthenticatorsRequest& request)
{
    m_logger->debug("ValidateAuthenticatorsResponse: authenticators validation start...");
    Auth::ValidateAuthenticatorsResponse answer;
    // An unset submission reads as protobuf's default instance, so this reference is valid even
    // before ValidateSubmission has checked that the part is there.
    const std::string& state = request.authenticators_submission().state();
    try
    {
        if (!ValidateSubmission(request, answer))
        {
            m_logger->debug("ValidateAuthenticatorsResponse: request is not valid. {}",
                            answer.failure_response().error_description());
        }
        else
        {
            ProcessValidateAuthenticatorsRequest(request.authenticators_submission().credential(), answer);
            if (answer.result_type() == Auth::SUCCESS)
                m_logger->debug("ValidateAuthenticatorsResponse: request is valid.");
            else
                m_logger->debug("ValidateAuthenticatorsResponse: request is not valid. {}",
                                answer.failure_response().error_description());
        }
        // A provider session serves exactly one validation, whatever its outcome.
        m_proofRequests->Remove(state);
    }
    catch (const std::exception& e)
    {
        m_logger->debug(
            "ValidateAuthenticatorsResponse: Authentication failed because of unexpected error=[{}].",
            e.what());
        SetFailure(answer, ValidateError::SERVER_ERROR, kUnexpectedError);
        m_proofRequests->Remove(state);
    }
    m_logger->debug("ValidateAuthenticatorsResponse: authenticators validation end...");
    return answer;
}

// Checks run from the request's shape, through its session, to the device, and the first that
// fails fills the answer and returns false. On true the answer is still untouched, and the caller
// goes on to fill it.
bool CIdentityProviderServerService::ValidateSubmission(const Auth::ValidateAuthenticatorsRequest& request,
                                                        Auth::ValidateAuthenticatorsResponse& answer)
{
    if (!request.has_authenticators_submission())
    {
        SetFailure(answer, ValidateError::INVALID_REQUEST,
                   "Authenticators submission is expected, but is not set.");
        return false;
    }
    const auto& submission = request.authenticators_submission();
    // The shared pointer keeps the cached request readable after the entry has been removed below.
    const auto proof = m_proofRequests->Get(submission.state());
    // The session is taken here, so that two validations sent at once with
    // one state cannot both pass.
    if (proof.isNull() || !m_proofRequests->Remove(submission.state()))
    {
        SetFailure(answer, ValidateError::INVALID_REQUEST, kStateUnknown);
        return false;
    }
    const auto& entity = submission.credential().entity_id();
    // The type must be the one ProofIdentity was asked about. The session is already gone at this
    // point, so a proof opened for DEVICE and answered with a LOCAL_USER credential gets
    // INVALID_REQUEST, and a second try needs a new state.
    if (entity.type() != proof->entity_type())
    {
        SetFailure(answer, ValidateError::INVALID_REQUEST,
                   "Entity type in the submitted credential differs from expected entity type.");
        return false;
    }
    if (entity.type() != Auth::DEVICE)
        return true;
    Auth::Hardware hardware;
    if (!m_devices->GetHardwareByDevice(entity.uuid().uuid(), hardware))
    {
        SetFailure(answer, ValidateError::ACCESS_DENIED, "Unknown device or hardware.");
        return false;
    }
    if (hardware.reliability() == Auth::UNRELIABLE && hardware.device_fingerprint().salt().empty())
    {
        SetFailure(answer, ValidateError::ACCESS_DENIED, "Device has unreliable hardware.");
        return false;
    }
    return true;
}

void CIdentityProviderServerService::ProcessValidateAuthenticatorsRequest(
    const Auth::Credential& credential, Auth::ValidateAuthenticatorsResponse& answer)
{
    m_logger->debug(
        "ProcessValidateAuthenticatorsRequest: processing ValidateAuthenticatorsRequest start...");
    m_logger->debug("ProcessValidateAuthenticatorsRequest: checking the submitted authenticators.");
    if (StoredAuthenticatorsMatch(credential))
    {
        m_logger->debug("ProcessValidateAuthenticatorsRequest: entity is authenticated.");
        if (credential.entity_id().type() != Auth::DEVICE)
            throw std::runtime_error("Unsupported entity type.");
        // The uuid comes from the credential itself. By now ValidateSubmission has found hardware
        // for it and StoredAuthenticatorsMatch has accepted its authenticators; the verifier
        // passes these claims on when it has the ID token issued.
        answer.set_result_type(Auth::SUCCESS);
        auto* claims = answer.mutable_success_response()->mutable_entity_claims();
        claims->set_type(Auth::DEVICE);
        *claims->mutable_device_entity_claims()->mutable_uuid() = credential.entity_id().uuid();
    }
    else
    {
        m_logger->debug("ProcessValidateAuthenticatorsRequest: entity is not authenticated.");
        SetFailure(answer, ValidateError::ACCESS_DENIED, "Entity is not authenticated.");
    }
    m_logger->debug(
        "ProcessValidateAuthenticatorsRequest: processing ValidateAuthenticatorsRequest end... "
        "response=[{}]",
        answer.ShortDebugString());
}

bool CIdentityProviderServerService::StoredAuthenticatorsMatch(const Auth::Credential& credential)
{
    std::map<std::int32_t, std::string> stored;
    m_credentials->GetAuthenticatorsByEntity(credential.entity_id(), stored);
    // Without this test an entity with nothing stored would pass with an empty credential: 0
    // equals 0 in the size check, the loop runs zero times and the method returns true.
    if (stored.empty())
        return false;
    // With one stored password, a credential carrying none or two is refused here, before a value
    // is compared. The log line gives the two counts and no values.
    if (stored.size() != static_cast<std::size_t>(credential.authenticators_size()))
    {
        m_logger->debug(
            "ProcessValidateAuthenticatorsRequest: checking the submitted authenticators... stored "
            "authenticator size=[{}] != submitted authenticators size=[{}]",
            stored.size(), credential.authenticators_size());
        return false;
    }
    for (const auto& submitted : credential.authenticators())
    {
        const auto found = stored.find(submitted.type());
        // A type that is not stored counts as a mismatch: one stored SHARED_PASSWORD and one
        // submitted authenticator of another type agree in number but fail here.
        if (found == stored.end())
        {
            m_logger->debug(
                "ProcessValidateAuthenticatorsRequest: checking the submitted authenticators... stored "
                "authenticator not found");
            return false;
        }
        m_logger->debug("ProcessValidateAuthenticatorsRequest: checking the submitted authenticators...");
        // Constant time, so the answer's timing tells nothing about the value.
        if (!Brix::Common::Library::ConstantTimeEquals(found->second, submitted.value()))
        {
            m_logger->debug(
                "ProcessValidateAuthenticatorsRequest: checking the submitted authenticators... stored "
                "authenticator differs from submitted authenticator");
            return false;
        }
    }
    return true;
}

}  // namespace Brix::Authentication::Server
