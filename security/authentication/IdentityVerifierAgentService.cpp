/*
 * Carries an agent through sign-in in two calls and ends with a signed ID token.
 * ExecuteAuthentication checks the request, caches it under a fresh state and asks the provider
 * which authenticators to present; SubmitAuthenticators takes that cached request back, has the
 * provider check the submission and issues the token. The cached request links the calls, since
 * client id, nonce and the agent's own state are read from it at the end. Two states are in play:
 * the fresh one names the session, the agent's own one is echoed in results. Exceptions in either
 * call become SERVER_ERROR responses.
 */
#include "security/authentication/IdentityVerifierAgentService.h"

#include <spdlog/logger.h>

#include <exception>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "Services/Authentication/id_token.pb.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/utilities/request/ExpirationHandler.h"
#include "messages/catalogue/Authentication.h"
#include "security/authentication/MessageChannel.h"
#include "security/authentication/SecretDigest.h"
#include "security/authentication/SessionState.h"
#include "security/authentication/interfaces/IIdTokenRegister.h"

namespace Brix::Authentication::Server
{

namespace Auth = Brix::Common::Services::Authentication;
namespace Messages = Brix::Common::Message::Authentication;

namespace
{

using Error = Auth::AuthenticationFailureResult;

const char* const kExpired = "Request was not retrieved from bus on time";
const char* const kUnexpectedError = "Service failed with an unexpected error.";
const char* const kIssuer = "IdentityVerifier";

// Both responses carry the failure result in the same place; setting it
// drops a success part.
template <class Response>
void SetFailure(Response& response, Error::AuthenticationErrorType type, const std::string& description,
                const std::string& state)
{
    // Callers pass the agent's own state here, so that it can match the failure to its request, or
    // an empty one where that state is not known or not read.
    response.set_result_type(Auth::FAILURE);
    auto* result = response.mutable_failure_response()->mutable_authentication_result();
    result->set_error_type(type);
    result->set_error_description(description);
    result->set_state(state);
}

// Wraps the provider's text so that the agent sees which step failed: "Unknown device or
// hardware." becomes "Identity proofing failed. Error message=[Unknown device or hardware.]".
std::string ProofingFailed(const std::string& providerText)
{
    return "Identity proofing failed. Error message=[" + providerText + "]";
}

// The scope's tokens are split at every single space and compared whole and
// case-sensitively; adjacent spaces give empty tokens, which match nothing.
bool ScopeHas(std::string_view scope, std::string_view token)
{
    // For the scope "openid entity:device" and the token "entity:device", the first space is at 6,
    // so "openid" is compared and begin becomes 7; no further space is found, and the rest from 7
    // on matches.
    std::size_t begin = 0;
    while (true)
    {
        const std::size_t end = scope.find(' ', begin);
        if (scope.substr(begin, end == std::string_view::npos ? end : end - begin) == token)
            return true;
        // Tested after the comparison, or the last token would be missed. After a trailing space
        // begin equals the length, which substr still accepts and answers with an empty token.
        if (end == std::string_view::npos)
            return false;
        begin = end + 1;
    }
}

// Translates the provider's error into the agent's error type. The default takes SERVER_ERROR and
// also values that have no case here, so an unfamiliar code still gives the agent a definite
// error.
Error::AuthenticationErrorType FromProofError(Auth::ProofIdentityFailureResponse::ProofIdentityErrorType type)
{
    switch (type)
    {
        case Auth::ProofIdentityFailureResponse::INVALID_REQUEST:
            return Error::INVALID_REQUEST;
        case Auth::ProofIdentityFailureResponse::TEMPORARILY_UNAVAILABLE:
            return Error::TEMPORARILY_UNAVAILABLE;
        default:
            return Error::SERVER_ERROR;
    }
}

Error::AuthenticationErrorType FromValidateError(
    Auth::ValidateAuthenticatorsFailureResponse::ValidateAuthenticatorsErrorType type)
{
    switch (type)
    {
        case Auth::ValidateAuthenticatorsFailureResponse::INVALID_REQUEST:
            return Error::INVALID_REQUEST;
        case Auth::ValidateAuthenticatorsFailureResponse::ACCESS_DENIED:
            return Error::ACCESS_DENIED;
        case Auth::ValidateAuthenticatorsFailureResponse::TEMPORARILY_UNAVAILABLE:
            return Error::TEMPORARILY_UNAVAILABLE;
        default:
            return Error::SERVER_ERROR;
    }
}

// The channel answers the expected response or raises; a closed channel
// hands back error responses, which end the step here.
template <class Response>
// The answers are sealed: they are read through their const accessors.
std::shared_ptr<const Response> Expect(const std::shared_ptr<Brix::Common::Module::CResponse>& response)
{
    // The cast gives null both for a null response and for one of another type, so either ends in
    // the exception, which the public methods turn into SERVER_ERROR. The typed pointer shares
    // ownership, so the answer stays alive while it is read.
    auto typed = std::dynamic_pointer_cast<const Response>(response);
    if (!typed)
        throw std::runtime_error("Unexpected response from the identity provider");
    return typed;
}

}  // namespace

CIdentityVerifierAgentService::CIdentityVerifierAgentService(
    std::shared_ptr<IMessageChannel> channel,
    std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> random,
    std::shared_ptr<IIdTokenRegister> idTokens, boost::shared_ptr<AuthenticationRequestCache> requests,
    std::shared_ptr<Brix::Common::Request::IExpirationHandler> expiration)
    : m_channel(std::move(channel)),
      m_random(std::move(random)),
      m_idTokens(std::move(idTokens)),
      m_requests(std::move(requests)),
      m_expiration(std::move(expiration)),
      m_logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Authentication))
{
}

void CIdentityVerifierAgentService::Start()
{
    // Read before the mutex is taken, so a slow register does not hold up readers of the key, and
    // if it throws, the previous key stays in place.
    auto key = m_idTokens->GetTokenSecret();
    std::lock_guard lock(m_keyMutex);
    m_signingKey = std::move(key);
}

void CIdentityVerifierAgentService::Stop()
{
    m_channel->Close();
}

std::shared_ptr<Messages::CGetPublicKeyResponse> CIdentityVerifierAgentService::GetPublicKey(
    const std::shared_ptr<Messages::CGetPublicKeyRequest>&)
{
    auto response = std::make_shared<Messages::CGetPublicKeyResponse>();
    std::lock_guard lock(m_keyMutex);
    response->SetPublicKey(m_signingKey);
    return response;
}

// On success the cached session stays behind for SubmitAuthenticators; a failure after caching
// removes it, either in ProcessProofIdentityResponse or in the handler below.
Auth::RPCExecuteAuthenticationResponse CIdentityVerifierAgentService::ExecuteAuthentication(
    const Auth::RPCExecuteAuthenticationRequest& request,
    const Brix::Common::DataDefinition::Common::UTCTime& received)
{
    m_logger->debug("ExecuteAuthentication: authentication execution start...");
    Auth::RPCExecuteAuthenticationResponse response;
    std::string state;
    try
    {
        if (m_expiration->IsExpired(received, "ExecuteAuthentication"))
        {
            SetFailure(response, Error::TEMPORARILY_UNAVAILABLE, kExpired, {});
            return response;
        }
        if (!ValidateAuthenticationRequest(request, response))
        {
            m_logger->debug("ExecuteAuthentication: request is not valid.");
        }
        else
        {
            m_logger->debug("ExecuteAuthentication: request is valid.");
            // The session must be cached before the provider is asked: the processing step reads
            // it back by this state on a refusal. The local variable is set once the entry exists,
            // so the handler knows whether there is one to remove.
            state = AddUnderFreshState(*m_random, *m_requests, request.authentication_request(),
                                       "Authentitication request could not be cached... state parameter "
                                       "generation failed.");
            ProcessProofIdentityResponse(SendProofIdentityRequest(request.authentication_request()), response,
                                         state);
        }
    }
    catch (const std::exception& e)
    {
        m_logger->debug("ExecuteAuthentication: Authentication failed because of unexpected error=[{}]",
                        e.what());
        SetFailure(response, Error::SERVER_ERROR, kUnexpectedError, request.authentication_request().state());
        if (!state.empty())
            m_requests->Remove(state);
    }
    m_logger->debug("ExecuteAuthentication: authentication execution end...");
    return response;
}

bool CIdentityVerifierAgentService::ValidateAuthenticationRequest(
    const Auth::RPCExecuteAuthenticationRequest& request, Auth::RPCExecuteAuthenticationResponse& response)
{
    const auto& authentication = request.authentication_request();
    if (!request.has_authentication_request())
    {
        SetFailure(response, Error::INVALID_REQUEST, "Authentication request is expected, but is not set.",
                   {});
        return false;
    }
    // The order of the tests decides the error: scope "openid" with an empty state gives
    // INVALID_REQUEST, scope "entity:device" with the rest in place gives INVALID_SCOPE.
    if (authentication.scope().empty() || authentication.state().empty() ||
        authentication.response_type() == Auth::AuthenticationRequest::RESPONSE_UNSPECIFIED)
    {
        SetFailure(response, Error::INVALID_REQUEST, "The request is missing a required parameter.",
                   authentication.state());
        return false;
    }
    if (!ScopeHas(authentication.scope(), "openid"))
    {
        SetFailure(response, Error::INVALID_SCOPE, "Scope of the request is not valid.",
                   authentication.state());
        return false;
    }
    // An unspecified type was already reported as a missing parameter, so this catches types that
    // are set but not served.
    if (authentication.response_type() != Auth::AuthenticationRequest::ID_TOKEN)
    {
        SetFailure(response, Error::UNSUPPORTED_RESPONSE_TYPE, "Response type of the request is not valid.",
                   authentication.state());
        return false;
    }
    return true;
}

Auth::ProofIdentityResponse CIdentityVerifierAgentService::SendProofIdentityRequest(
    const Auth::AuthenticationRequest& request)
{
    Auth::ProofIdentityRequest proof;
    // The device token wins when the scope names both. With neither, as in "openid" alone, the
    // unspecified type is still sent: the provider refuses it with INVALID_REQUEST, and the agent
    // gets that error by the normal failure path.
    if (ScopeHas(request.scope(), "entity:device"))
        proof.set_entity_type(Auth::DEVICE);
    else if (ScopeHas(request.scope(), "entity:local_user"))
        proof.set_entity_type(Auth::LOCAL_USER);
    else
        proof.set_entity_type(Auth::ENTITY_UNSPECIFIED);
    auto message = std::make_shared<Messages::CProofIdentityRequest>();
    message->SetRequest(proof);
    m_logger->debug(
        "SendProofIdentityRequest: sending ProofIdentityRequest and waiting for respone... request=[{}]",
        proof.ShortDebugString());
    const auto answer = Expect<Messages::CProofIdentityResponse>(m_channel->SendRequest(message));
    m_logger->debug("SendProofIdentityRequest: response for ProofIdentityRequest received...");
    return answer->GetResponse();
}

void CIdentityVerifierAgentService::ProcessProofIdentityResponse(
    const Auth::ProofIdentityResponse& answer, Auth::RPCExecuteAuthenticationResponse& response,
    const std::string& state)
{
    m_logger->debug("ProcessProofIdentityResponse: processing ProofIdentityResponse start...");
    if (answer.result_type() == Auth::SUCCESS)
    {
        m_logger->debug(
            "ProcessProofIdentityResponse: procession of ProofIdentityResponse - result type=[SUCCESS]");
        // The agent gets the generated state here and must send it back with its submission. The
        // provider's own state travels separately, inside the copied authenticators request.
        response.set_result_type(Auth::SUCCESS);
        auto* success = response.mutable_success_response();
        success->set_state(state);
        *success->mutable_authenticators_request() = answer.success_response().authenticators_request();
    }
    else
    {
        m_logger->debug(
            "ProcessProofIdentityResponse: procession of ProofIdentityResponse - result type=[FAILURE] - "
            "failure response=[{}]",
            answer.failure_response().ShortDebugString());
        // The agent's own state was not passed in, so it is read from the cached request. If the
        // entry has gone in the meantime, the exception leads to SERVER_ERROR; its text is logged,
        // so the state goes into it as a digest.
        const auto session = m_requests->Get(state);
        if (session.isNull())
            throw std::runtime_error("Session data are missing... state=[" + SecretDigest(state) + "]");
        SetFailure(response, FromProofError(answer.failure_response().error_type()),
                   ProofingFailed(answer.failure_response().error_description()), session->state());
        m_requests->Remove(state);
    }
    m_logger->debug("ProcessProofIdentityResponse: processing ProofIdentityResponse end...");
}

Auth::RPCSubmitAuthenticatorsResponse CIdentityVerifierAgentService::SubmitAuthenticators(
    const Auth::RPCSubmitAuthenticatorsRequest& request,
    const Brix::Common::DataDefinition::Common::UTCTime& received)
{
    m_logger->debug("SubmitAuthenticators: authentication execution start...");
    Auth::RPCSubmitAuthenticatorsResponse response;
    // Declared outside the try block so that the handler can still echo the agent's state; it is
    // null if the failure came before the session was taken.
    Poco::SharedPtr<Auth::AuthenticationRequest> session;
    try
    {
        // A late submission returns before the session is touched, so unlike the other failures it
        // does not use the session up.
        if (m_expiration->IsExpired(received, "SubmitAuthenticators"))
        {
            SetFailure(response, Error::TEMPORARILY_UNAVAILABLE, kExpired, {});
            return response;
        }
        if (!request.has_authenticators_submission())
        {
            SetFailure(response, Error::INVALID_REQUEST,
                       "Authenticators submission is expected, but is not set.", {});
            m_logger->debug("SubmitAuthenticators: request is not valid.");
            // A session allows one submission, also a malformed one.
            m_requests->Remove(request.state());
        }
        else if ((session = TakeSession(request)).isNull())
        {
            SetFailure(response, Error::INVALID_REQUEST,
                       "State of the request is not recognized by te server.", {});
            m_logger->debug("SubmitAuthenticators: request is not valid.");
        }
        else
        {
            m_logger->debug("SubmitAuthenticators: request is valid.");
            // The session has left the cache, but the shared pointer keeps the request alive for
            // the token's client id, nonce and state.
            ProcessValidateAuthenticatorsResponse(
                SendValidateAuthenticatorsRequest(request.authenticators_submission()), *session, response);
        }
    }
    catch (const std::exception& e)
    {
        m_logger->debug("SubmitAuthenticators: Authentication failed because of unexpected error=[{}]",
                        e.what());
        SetFailure(response, Error::SERVER_ERROR, kUnexpectedError,
                   session.isNull() ? std::string() : session->state());
        m_requests->Remove(request.state());
    }
    m_logger->debug("SubmitAuthenticators: authentication execution end...");
    return response;
}

Poco::SharedPtr<Auth::AuthenticationRequest> CIdentityVerifierAgentService::TakeSession(
    const Auth::RPCSubmitAuthenticatorsRequest& request)
{
    // Taken out before the provider is asked, so that two submissions sent at
    // once with one state cannot both be answered a token.
    auto session = m_requests->Get(request.state());
    // Two calls may both get a pointer from Get; the result of Remove decides which one goes on,
    // and the other is answered like an unknown state.
    if (session.isNull() || !m_requests->Remove(request.state()))
        return {};
    return session;
}

Auth::ValidateAuthenticatorsResponse CIdentityVerifierAgentService::SendValidateAuthenticatorsRequest(
    const Auth::AuthenticatorsSubmission& submission)
{
    auto message = std::make_shared<Messages::CValidateAuthenticatorsRequest>();
    *message->GetRequest().mutable_authenticators_submission() = submission;
    // The submission is left out of this line, as it carries the authenticator values; the
    // provider's answer is logged below.
    m_logger->debug(
        "SendValidateAuthenticatorsRequest: sending ValidateAuthenticatorsRequest and waiting for "
        "respone...");
    const auto answer = Expect<Messages::CValidateAuthenticatorsResponse>(m_channel->SendRequest(message));
    m_logger->debug(
        "SendValidateAuthenticatorsRequest: response for ValidateAuthenticatorsRequest received... "
        "response=[{}]",
        answer->GetResponse().ShortDebugString());
    return answer->GetResponse();
}

void CIdentityVerifierAgentService::ProcessValidateAuthenticatorsResponse(
    const Auth::ValidateAuthenticatorsResponse& answer, const Auth::AuthenticationRequest& session,
    Auth::RPCSubmitAuthenticatorsResponse& response)
{
    m_logger->debug(
        "ProcessValidateAuthenticatorsResponse: processing ValidateAuthenticatorsResponse start... "
        "response=[{}]",
        answer.ShortDebugString());
    if (answer.result_type() == Auth::SUCCESS)
    {
        m_logger->debug(
            "ProcessValidateAuthenticatorsResponse: procession of ValidateAuthenticatorsResponse - result "
            "type=[SUCCESS]");
        // The token is issued before the response is touched, so a throwing register leaves no
        // half-filled success. Client id and nonce come from the cached request, which ties the
        // token to the request that opened the session; the submission has no say in them.
        Auth::SignedToken token;
        m_idTokens->IssueIdToken(kIssuer, session.client_id(), session.nonce(),
                                 answer.success_response().entity_claims(), token);
        response.set_result_type(Auth::SUCCESS);
        auto* result = response.mutable_success_response()->mutable_authentication_result();
        result->set_state(session.state());
        *result->mutable_id_token() = std::move(token);
    }
    else
    {
        m_logger->debug(
            "ProcessValidateAuthenticatorsResponse: procession of ValidateAuthenticatorsResponse - result "
            "type=[FAILURE] - failure response=[{}]",
            answer.ShortDebugString());
        // A wrong password arrives here as ACCESS_DENIED with "Entity is not authenticated."; the
        // type is kept and the text is wrapped. Nothing has to be removed, since TakeSession
        // already did so.
        SetFailure(response, FromValidateError(answer.failure_response().error_type()),
                   ProofingFailed(answer.failure_response().error_description()), session.state());
    }
    m_logger->debug(
        "ProcessValidateAuthenticatorsResponse: processing ValidateAuthenticatorsResponse end...");
}

}  // namespace Brix::Authentication::Server
