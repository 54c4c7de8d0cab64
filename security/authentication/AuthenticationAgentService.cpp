/*
 * Runs the server's side of an agent login in two steps. InitiateAuthentication hands out a
 * request with a random state and nonce and keeps a session under that state; GetSessionToken
 * takes the result, finds the session by its state, checks the result and has the token register
 * issue a session token. The validator reads the key for ID tokens through GetIdTokenKey, so Start
 * has to fetch it before the first result is checked, and OnCertificateIssued replaces it. Later
 * look-ups and removals of tokens go to the register and leave login sessions alone.
 */
#include "security/authentication/AuthenticationAgentService.h"

#include <spdlog/spdlog.h>

#include <stdexcept>
#include <utility>

#include "Services/Authentication/rpc_authentication.pb.h"
#include "Services/Authentication/session_token.pb.h"
#include "Services/Authentication/session_token_entity_retrieval.pb.h"
#include "database/dialect/SqlHelpers.h"
#include "database/security/SessionTokenInUseException.h"
#include "database/security/SessionTokenRegister.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/utilities/RandomGenerator.h"
#include "infrastructure/utilities/request/ExpirationHandler.h"
#include "messages/catalogue/Authentication.h"
#include "security/authentication/MessageChannel.h"
#include "security/authentication/interfaces/ICloneDeviceHwfCache.h"
#include "security/authentication/interfaces/IEnrollmentResponseCache.h"

namespace Brix::Authentication::Server
{

namespace
{

namespace Auth = Brix::Common::Services::Authentication;
using TokenError = Auth::RPCGetSessionTokenFailureResponse;

constexpr const char* kNotOnTime = "Request was not retrieved from bus on time";
constexpr const char* kNoKey =
    "CAuthenticationAgentService::Start : unable to retrieve public key for verifying id tokens.";

std::shared_ptr<spdlog::logger> Log()
{
    return Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
        Brix::Common::TraceLog::LoggerScope::Authentication);
}

// Sets the failure fields and clears nothing, which is why the exception handlers of
// GetSessionToken empty the response before they call it.
void Fail(Auth::RPCGetSessionTokenResponse& response, TokenError::GetSessionTokenErrorType type,
          const std::string& text)
{
    response.set_result_type(Auth::FAILURE);
    auto& failure = *response.mutable_failure_response();
    failure.set_error_type(type);
    failure.set_error_description(text);
}

// The state that the result names, whichever branch it holds.
const std::string& ResultState(const Auth::AuthenticationResult& result)
{
    // Every type other than SUCCESS counts as a failure, the same split as in GetSessionToken. If
    // the chosen branch is not set, protobuf yields its default instance, so the state is then the
    // empty text.
    return result.result_type() == Auth::SUCCESS ? result.success_result().state()
                                                 : result.failure_result().state();
}

// The first check of a failure result that does not hold, or null.
const char* FailureResultFault(const Auth::AuthenticationResult& result, bool sessionFound)
{
    if (!result.has_failure_result())
        return "Authentication failure result is expected, but is not set.";
    // Has to come before the session check: the caller reports an empty state as not found, and
    // the agent would then be told of an unknown state instead of a missing one.
    if (result.failure_result().state().empty())
        return "Authentication failure result is missing a required parameter.";
    if (!sessionFound)
        return "State of the authentication failure result is not recognized by te server.";
    return nullptr;
}

}  // namespace

// The validator is built from the members because the parameters have been moved from by then, so
// those members must be declared ahead of it. It gets the key through a callback and not as a
// value, so a refreshed key takes effect at once. The callback holds `this`, which ties the
// validator to this very object.
CAuthenticationAgentService::CAuthenticationAgentService(
    std::shared_ptr<IMessageChannel> channel,
    std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> random,
    std::shared_ptr<Brix::Common::Database::IDeviceStorage> devices,
    std::shared_ptr<Brix::Common::Database::ICredentialStorage> credentials,
    std::shared_ptr<Brix::Common::Database::ISessionTokenRegister> sessionTokens,
    boost::shared_ptr<SessionCache> sessions, std::shared_ptr<IEnrollmentResponseCache> enrollmentResponses,
    std::shared_ptr<Brix::Common::Request::IExpirationHandler> expiration,
    std::shared_ptr<ICloneDeviceHwfCache> cloneCache, std::shared_ptr<IIdTokenVerifier> verifier, Clock clock)
    : m_channel(std::move(channel)),
      m_random(std::move(random)),
      m_devices(std::move(devices)),
      m_credentials(std::move(credentials)),
      m_sessionTokens(std::move(sessionTokens)),
      m_sessions(std::move(sessions)),
      m_enrollmentResponses(std::move(enrollmentResponses)),
      m_cloneCache(std::move(cloneCache)),
      m_expiration(std::move(expiration)),
      m_verifier(std::move(verifier)),
      m_clock(std::move(clock)),
      m_validator(
          m_sessions, m_verifier, [this] { return GetIdTokenKey(); }, m_clock)
{
}

// Throws when the key cannot be had, so a service without a key does not start.
void CAuthenticationAgentService::Start()
{
    FetchIdTokenKey();
}

// If this fetch fails, the exception passes to the caller and the former key stays in use, as the
// key is assigned only after a good answer.
void CAuthenticationAgentService::OnCertificateIssued()
{
    FetchIdTokenKey();
}

void CAuthenticationAgentService::Stop()
{
    m_channel->Close();
}

// GetIdTokenKey takes the same mutex and waits until the round trip is over. Whatever answers the
// request must therefore not need this service's key, or both sides would wait for each other.
void CAuthenticationAgentService::FetchIdTokenKey()
{
    // Held over the round trip so that a verification sees the old key or
    // the new one, never a key from between two refreshes.
    std::lock_guard lock(m_keyMutex);
    auto request = std::make_shared<Brix::Common::Message::Authentication::CGetPublicKeyRequest>();
    request->SetReadOnly();
    // The answer is sealed: read it through its const accessors.
    const auto answer =
        std::dynamic_pointer_cast<const Brix::Common::Message::Authentication::CGetPublicKeyResponse>(
            m_channel->SendRequest(request));
    // The cast gives null both for no answer and for a message of another type, so the two cases
    // share one error.
    if (!answer)
    {
        Log()->error(kNoKey);
        throw std::runtime_error(kNoKey);
    }
    m_idTokenKey = answer->GetPublicKey();
}

// Returns a copy, so the caller can go on using the key without the lock while a refresh replaces
// the member.
std::string CAuthenticationAgentService::GetIdTokenKey() const
{
    std::lock_guard lock(m_keyMutex);
    return m_idTokenKey;
}

// Answers an expired request with a failure and creates no session for it. Otherwise it picks the
// scope from the entity's type, fills in a request with fresh random values and remembers it for
// GetSessionToken.
Auth::RPCInitiateAuthenticationResponse CAuthenticationAgentService::InitiateAuthentication(
    const Auth::RPCInitiateAuthenticationRequest& request,
    const Brix::Common::DataDefinition::Common::UTCTime& received)
{
    const auto& entity = request.entity_id();
    Log()->debug("InitiateAuthentication: authentication of entity with uuid=[{}] initiated.",
                 entity.uuid().uuid());
    Auth::RPCInitiateAuthenticationResponse response;
    if (m_expiration->IsExpired(received, "InitiateAuthentication"))
    {
        response.set_result_type(Auth::FAILURE);
        auto& failure = *response.mutable_failure_ressponse();
        failure.set_error_type(Auth::RPCInitiateAuthenticationFailureResponse::TEMPORARILY_UNAVAILABLE);
        failure.set_error_description(kNotOnTime);
        return response;
    }
    // Done before the type is examined, so both entries are gone even if the entity is then
    // refused. An expired request has returned above and leaves them in place.
    if (!request.enrollment_id().empty())
    {
        m_enrollmentResponses->Remove(request.enrollment_id());
        m_cloneCache->Remove(request.enrollment_id());
    }
    response.set_result_type(Auth::SUCCESS);
    // A device ends up with "openid entity:device". Only devices and local users can begin a login
    // here; another type throws before a session exists.
    std::string scope = "openid";
    if (entity.type() == Auth::DEVICE)
        scope += " entity:device";
    else if (entity.type() == Auth::LOCAL_USER)
        scope += " entity:local_user";
    else
        throw std::runtime_error("Unsupported entity=[" + entity.ShortDebugString() + "]");

    auto& handedOut = *response.mutable_success_ressponse()->mutable_authentication_request();
    handedOut.set_response_type(Auth::AuthenticationRequest::ID_TOKEN);
    handedOut.set_client_id(kClientId);
    handedOut.set_scope(scope);
    // The state is the key by which GetSessionToken finds the session again. The nonce, as usual
    // in OpenID Connect, ties the ID token to this one request.
    handedOut.set_state(m_random->GenerateAlphanumericPassword());
    handedOut.set_nonce(m_random->GenerateAlphanumericPassword());
    // Added last, so that the session holds the complete request, state and nonce included, just
    // as the agent receives it.
    m_sessions->Add(handedOut.state(), CAuthenticationSessionData{entity, handedOut});
    return response;
}

// An unknown state gives the nil UUID, under which RecordRequestError gathers the failures that
// belong to no known entity; FlushErrors has a separate threshold for them.
std::string CAuthenticationAgentService::SessionEntityUuid(const std::string& state)
{
    const auto session = m_sessions->Get(state);
    return session ? session->entity.uuid().uuid() : std::string(kNilUuid);
}

// Each result that is not expired uses up its session: the normal path and both handlers remove
// it, so a second result with the same state finds none. An expired request returns earlier and
// keeps its session.
Auth::RPCGetSessionTokenResponse CAuthenticationAgentService::GetSessionToken(
    const Auth::RPCGetSessionTokenRequest& request,
    const Brix::Common::DataDefinition::Common::UTCTime& received)
{
    Log()->debug("GetSessionToken: authentication result procession and session token retrieval start...");
    Auth::RPCGetSessionTokenResponse response;
    if (m_expiration->IsExpired(received, "GetSessionToken"))
    {
        Fail(response, TokenError::TEMPORARILY_UNAVAILABLE, kNotOnTime);
        return response;
    }
    // Declared outside the try block so that the handlers can name the entity; it stays nil if the
    // failure comes before the session is found.
    std::string entityUuid = kNilUuid;
    const auto& result = request.authentication_result();
    try
    {
        if (result.result_type() == Auth::SUCCESS)
        {
            Log()->debug("GetSessionToken: authentication result procession - result type=[SUCCESS]");
            entityUuid = SessionEntityUuid(result.success_result().state());
            // The validator gets the response as well, and on a refusal nothing is added to it
            // here.
            if (m_validator.ValidateSuccessResult(result, response))
            {
                Log()->debug("GetSessionToken: authentication success result is valid.");
                IssueSessionToken(result, response);
            }
            else
                Log()->debug("GetSessionToken: authentication success result is not valid.");
        }
        else
        {
            entityUuid = SessionEntityUuid(result.failure_result().state());
            AnswerFailureResult(result, entityUuid, response);
        }
        // Only now may the session go: the validator and the check of a failure result both still
        // look for it.
        m_sessions->Remove(ResultState(result));
    }
    catch (const Brix::Common::Database::CSessionTokenInUseException& error)
    {
        // Caught ahead of the general handler, so that the agent is told of a temporary state and
        // not of a server error.
        RecordRequestError(entityUuid,
                           fmt::format("GetSessionToken: authentication and session token retrieval "
                                       "failed because of error=[{}].",
                                       error.what()));
        // Drops whatever was filled in before the exception, so that no part of a success goes out
        // with the failure.
        response.Clear();
        Fail(response, TokenError::TEMPORARILY_UNAVAILABLE, "Token for entity already in use.");
        m_sessions->Remove(ResultState(result));
    }
    catch (const std::exception& error)
    {
        // The exception's text goes to the log and the statistics; the agent gets only the fixed
        // text below.
        RecordRequestError(entityUuid,
                           fmt::format("GetSessionToken: authentication and session token retrieval "
                                       "failed because of unexpected error=[{}].",
                                       error.what()));
        response.Clear();
        Fail(response, TokenError::SERVER_ERROR, "Service failed with an unexpected error.");
        m_sessions->Remove(ResultState(result));
    }
    Log()->debug("GetSessionToken: authentication result procession and session token retrieval end...");
    return response;
}

// Both outcomes are failures: INVALID_REQUEST if the result itself is faulty, the failed
// authentication if it is in order. The agent's error is counted first, so a faulty result shows
// up in the statistics too.
void CAuthenticationAgentService::AnswerFailureResult(const Auth::AuthenticationResult& result,
                                                      const std::string& entityUuid,
                                                      Auth::RPCGetSessionTokenResponse& response)
{
    const auto text = fmt::format(
        "GetSessionToken: authentication result procession - result type=[FAILURE] - "
        "result=[{}].",
        result.failure_result().error_description());
    Log()->debug(text);
    RecordRequestError(entityUuid, text);
    const bool found =
        !result.failure_result().state().empty() && m_sessions->Get(result.failure_result().state());
    if (const char* fault = FailureResultFault(result, found))
    {
        Fail(response, TokenError::INVALID_REQUEST, fault);
        Log()->debug("GetSessionToken: authentication failure result is not valid.");
        return;
    }
    Log()->debug("GetSessionToken: authentication failure result is valid.");
    Fail(response, TokenError::AUTHENICATION_FAILED,
         "Session token was not created because of failed authentication.");
}

// Takes the entity from the ID token's claims and not from the session, so it may be called only
// after the validator has accepted the result.
void CAuthenticationAgentService::IssueSessionToken(const Auth::AuthenticationResult& result,
                                                    Auth::RPCGetSessionTokenResponse& response)
{
    const auto& claims = result.success_result().id_token().payload().claims();
    Auth::EntityIdentification entity;
    // The kind of claims and the named type must agree. Device claims with the type LOCAL_USER,
    // and no user claims beside them, match neither branch and throw, which GetSessionToken
    // answers with a server error.
    if (claims.has_device_entity_claims() && claims.type() == Auth::DEVICE)
    {
        entity.set_type(Auth::DEVICE);
        *entity.mutable_uuid() = claims.device_entity_claims().uuid();
    }
    else if (claims.has_device_user_entity_claims() &&
             (claims.type() == Auth::LOCAL_USER || claims.type() == Auth::DOMAIN_USER))
    {
        entity.set_type(claims.type());
        *entity.mutable_uuid() = claims.device_user_entity_claims().uuid();
    }
    else
        throw std::runtime_error("Unsupported claims=[" + claims.ShortDebugString() + "]");

    Auth::SessionToken token;
    std::string oldCollision;
    std::string newCollision;
    // The register fills in the token and both collision values. It may throw
    // CSessionTokenInUseException, which is left to GetSessionToken.
    m_sessionTokens->IssueSessionToken(entity, token, oldCollision, newCollision);
    response.set_result_type(Auth::SUCCESS);
    auto& success = *response.mutable_success_response();
    success.mutable_session_token()->set_token_value(token.token_value());
    // Collision values are handed to devices only; for users they are dropped.
    if (entity.type() == Auth::DEVICE)
    {
        success.set_old_collision_token(oldCollision);
        success.set_new_collision_token(newCollision);
    }
}

// Only the token of a device leads to a success. Tokens of the three user types are answered as
// missing their entity, and a type outside these four throws into the handler below.
Auth::GetSessionTokenEntityResponse CAuthenticationAgentService::GetSessionTokenEntity(
    const Auth::GetSessionTokenEntityRequest& request)
{
    Log()->debug(
        "GetSessionTokenEntity: authentication result procession and session token retrieval start...");
    Auth::GetSessionTokenEntityResponse response;
    // Every refused token gets the same error code; the status alone tells the reasons apart.
    const auto invalid = [&response](Auth::TokenStatus status)
    {
        response.set_result_type(Auth::FAILURE);
        auto& error = *response.mutable_error_result();
        error.set_error_code(Auth::GetSessionTokenEntityResponseError::INVALID_TOKEN);
        error.set_token_status(status);
    };
    try
    {
        Brix::Common::Database::SessionTokenLite token;
        Auth::TokenStatus status = Auth::STATUS_UNSPECIFIED;
        // Revocation is checked before the entity type, so a revoked user token is reported as
        // revoked and not as missing its entity.
        if (!m_sessionTokens->RetrieveSessionToken(request.token().token_value(), token, status))
            invalid(status);
        else if (token.revoked)
            invalid(Auth::TOKEN_REVOKED);
        else if (token.entityType == Auth::DEVICE)
        {
            response.set_result_type(Auth::SUCCESS);
            auto& entity = *response.mutable_success_result()->mutable_entity();
            entity.set_type(Auth::DEVICE);
            entity.mutable_device_entity_claims()->mutable_uuid()->set_uuid(
                Brix::Database::Common::DAL::OdbcOtl::BinaryToUuid(token.entityUuid));
        }
        else if (token.entityType == Auth::STAFF_USER || token.entityType == Auth::LOCAL_USER ||
                 token.entityType == Auth::DOMAIN_USER)
            invalid(Auth::TOKEN_MISSING_ENTITY);
        else
            throw std::runtime_error(
                "GenerateGetSessionTokenEntityResponse is not implemented for a specific entity type");
    }
    catch (const std::exception& error)
    {
        // The result may already say SUCCESS, for example when the conversion of the UUID throws,
        // so the response is emptied first.
        response.Clear();
        response.set_result_type(Auth::FAILURE);
        auto& failure = *response.mutable_error_result();
        failure.set_error_code(Auth::GetSessionTokenEntityResponseError::SERVER_ERROR);
        failure.set_error_message(error.what());
    }
    return response;
}

// Removes issued tokens only; a login still under way keeps its session and can end in a new
// token. Exceptions from the register reach the caller.
void CAuthenticationAgentService::RemoveEntitySessionToken(const Auth::EntityIdentification& entity)
{
    Log()->debug("RemoveEntitySessionToken : removing session token of entity with uuid=[{}]",
                 entity.uuid().uuid());
    m_sessionTokens->RemoveEntitySessionTokens(entity);
}

}  // namespace Brix::Authentication::Server
