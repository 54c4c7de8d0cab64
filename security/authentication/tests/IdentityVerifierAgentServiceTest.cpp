/*
 * Checks the verifier's two-step login: step one opens a session and asks the identity provider
 * which authenticators it wants, and step two forwards the agent's submission and has a token
 * issued for the validated claims. The provider is scripted and answers on another thread over a
 * real bus, so the fixture guards what both sides touch with a mutex. Tests steer it through the
 * prepared answers and flags, then look at the recorded requests, the shared session cache and the
 * recorded tokens. The clock is a fixture member, so request age is exact and no test has to wait.
 */
#include "security/authentication/IdentityVerifierAgentService.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/make_shared.hpp>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/utilities/request/ExpirationHandler.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/WaitUntil.h"
#include "schemas/testing/UtcTimes.h"
#include "security/authentication/SessionCache.h"
#include "security/authentication/tests/IdentityHost.h"
#include "security/authentication/tests/IdentityTestDoubles.h"

namespace Brix::Testing
{
namespace
{

namespace Auth = Brix::Common::Services::Authentication;
using Brix::Authentication::Server::CIdentityVerifierAgentService;
using Brix::Authentication::Server::CSessionCache;
using Error = Auth::AuthenticationFailureResult;
using ProofError = Auth::ProofIdentityFailureResponse;
using ValidateError = Auth::ValidateAuthenticatorsFailureResponse;
using RequestCache = CSessionCache<std::string, Auth::AuthenticationRequest>;

const std::string kDevice = "8c000000-0000-4000-8000-000000000001";

// A request that passes every check, so that a test can spoil one field at a time. Its state is
// the agent's own text, which comes back in results; it is not the session state that step one
// generates.
Auth::AuthenticationRequest AgentRequest(const std::string& scope = "openid entity:device")
{
    Auth::AuthenticationRequest request;
    request.set_scope(scope);
    request.set_response_type(Auth::AuthenticationRequest::ID_TOKEN);
    request.set_client_id("agent-client");
    request.set_state("agent-state");
    request.set_nonce("agent-nonce");
    return request;
}

Auth::RPCExecuteAuthenticationRequest Execute(const Auth::AuthenticationRequest& request)
{
    Auth::RPCExecuteAuthenticationRequest execute;
    *execute.mutable_authentication_request() = request;
    return execute;
}

// Two states travel in one request. The outer one finds the verifier's session, and the inner one
// belongs to the provider and is passed on to it inside the submission.
Auth::RPCSubmitAuthenticatorsRequest Submit(const std::string& state, const std::string& password = "pw")
{
    Auth::RPCSubmitAuthenticatorsRequest submit;
    submit.set_state(state);
    auto* submission = submit.mutable_authenticators_submission();
    submission->set_state("provider-state");
    auto* entity = submission->mutable_credential()->mutable_entity_id();
    entity->set_type(Auth::DEVICE);
    entity->mutable_uuid()->set_uuid(kDevice);
    submission->mutable_credential()->add_authenticators()->set_value(password);
    return submit;
}

// The state in this answer is the provider's. The verifier hands it to the agent within the
// authenticators request and generates its own session state beside it.
Auth::ProofIdentityResponse ProofSuccess()
{
    Auth::ProofIdentityResponse answer;
    answer.set_result_type(Auth::SUCCESS);
    auto* request = answer.mutable_success_response()->mutable_authenticators_request();
    request->mutable_entity_id()->set_type(Auth::DEVICE);
    request->add_authenticators()->set_type(Auth::Authenticator::SHARED_PASSWORD);
    request->set_state("provider-state");
    return answer;
}

// The uuid set here ends up as the subject of the token, because the recording register copies it
// from the claims.
Auth::ValidateAuthenticatorsResponse ValidateSuccess()
{
    Auth::ValidateAuthenticatorsResponse answer;
    answer.set_result_type(Auth::SUCCESS);
    auto* claims = answer.mutable_success_response()->mutable_entity_claims();
    claims->set_type(Auth::DEVICE);
    claims->mutable_device_entity_claims()->mutable_uuid()->set_uuid(kDevice);
    return answer;
}

// The two response types share no base that exposes the result, so the overloads below take out
// the inner message and fold the result type and the presence of a failure into one flag.
void ExpectFailure(const Auth::AuthenticationFailureResult& result, bool failed,
                   Error::AuthenticationErrorType type, const std::string& description,
                   const std::string& state)
{
    EXPECT_TRUE(failed);
    EXPECT_EQ(Error::AuthenticationErrorType_Name(result.error_type()),
              Error::AuthenticationErrorType_Name(type));
    EXPECT_EQ(result.error_description(), description);
    EXPECT_EQ(result.state(), state);
}

void ExpectFailure(const Auth::RPCExecuteAuthenticationResponse& response,
                   Error::AuthenticationErrorType type, const std::string& description,
                   const std::string& state)
{
    ExpectFailure(response.failure_response().authentication_result(),
                  response.result_type() == Auth::FAILURE && response.has_failure_response(), type,
                  description, state);
}

void ExpectFailure(const Auth::RPCSubmitAuthenticatorsResponse& response, Error::AuthenticationErrorType type,
                   const std::string& description, const std::string& state)
{
    ExpectFailure(response.failure_response().authentication_result(),
                  response.result_type() == Auth::FAILURE && response.has_failure_response(), type,
                  description, state);
}

// The verifier with a scripted identity provider answering on the host's
// inbox thread over the real bus; the clock of the expiration handler stands
// at 12:00:00 and requests are stamped with it unless a test says otherwise.
class IdentityVerifierTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Both handlers run on the host's inbox thread and use fixture members through this
        // pointer, so the host has to be stopped before the fixture goes.
        auto host = std::make_shared<CIdentityHost>(
            [this](const std::shared_ptr<CIdentityHost::ProofRequest>& request)
            {
                std::lock_guard lock(mutex);
                // The request is recorded before the failure flag is looked at, so requests that
                // end in an exception are counted too.
                proofsAsked.push_back(request->GetRequest());
                if (providerFails)
                    throw std::runtime_error("the provider failed");
                auto response = std::make_shared<CIdentityHost::ProofResponse>();
                response->SetResponse(proofAnswer);
                return response;
            },
            [this](const std::shared_ptr<CIdentityHost::ValidateRequest>& request)
            {
                std::unique_lock lock(mutex);
                validationsAsked.push_back(request->GetRequest());
                // Waiting gives up the mutex, so a test can read the recorded requests and clear
                // the flag while this validation hangs. The condition is checked first, so nothing
                // waits unless a test asked for it.
                released.wait(lock, [this] { return !holdValidation; });
                if (providerFails)
                    throw std::runtime_error("the provider failed");
                auto response = std::make_shared<CIdentityHost::ValidateResponse>();
                response->SetResponse(validateAnswer);
                return response;
            });
        // The host must be initialised before a channel is taken from it, hence this order.
        started = std::make_unique<StartedHost>(host);
        verifier = MakeVerifier(started->host->MakeChannel());
    }
    void TearDown() override
    {
        // The verifier goes first because its channel sends through the host. Resetting the host
        // then stops the inbox thread while the members its handlers use still exist.
        verifier.reset();
        started.reset();
    }

    std::shared_ptr<CIdentityVerifierAgentService> MakeVerifier(
        std::shared_ptr<Brix::Authentication::Server::IMessageChannel> channel)
    {
        // The clock function reads the member at each call, so the handler follows the fixture's
        // time and not the system's. The limit of 30 seconds is what the expiry test probes with
        // 30 and 31.
        auto expiration = std::make_shared<Brix::Common::Request::CExpirationHandler>(
            Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
                Brix::Common::TraceLog::LoggerScope::Authentication),
            30, [this] { return now; });
        return std::make_shared<CIdentityVerifierAgentService>(std::move(channel), random, tokens, requests,
                                                               expiration);
    }

    Auth::RPCExecuteAuthenticationResponse ExecuteAt(const Auth::RPCExecuteAuthenticationRequest& request,
                                                     int secondsAgo = 0)
    {
        return verifier->ExecuteAuthentication(request, Received(secondsAgo));
    }
    Auth::RPCSubmitAuthenticatorsResponse SubmitAt(const Auth::RPCSubmitAuthenticatorsRequest& request,
                                                   int secondsAgo = 0)
    {
        return verifier->SubmitAuthenticators(request, Received(secondsAgo));
    }
    /// The time stamp of a request that reached the server `secondsAgo` before the clock's time.
    Brix::Common::DataDefinition::Common::UTCTime Received(int secondsAgo) const
    {
        // With the clock at 12:00:00, a request from 31 seconds ago is stamped 11:59:29. The
        // subtraction happens on the full date and time, so an age that crosses midnight changes
        // the date as well.
        const auto time = now - boost::posix_time::seconds(secondsAgo);
        const auto date = time.date();
        const auto day = time.time_of_day();
        return MakeUtcTime(date.year(), date.month(), date.day(), day.hours(), day.minutes(), day.seconds());
    }
    /// Runs step 1 and answers its state parameter.
    std::string Begin(const Auth::AuthenticationRequest& request = AgentRequest())
    {
        const auto response = ExecuteAt(Execute(request));
        // A failed first step is reported here but does not end the test; the state returned is
        // then empty.
        EXPECT_EQ(response.result_type(), Auth::SUCCESS) << response.ShortDebugString();
        return response.success_response().state();
    }

    CLogCapture log;
    // Fixed to a whole second, because the stamps built from it carry no fractions and the age has
    // to come out exact at the limit.
    boost::posix_time::ptime now{boost::gregorian::date(2026, 12, 28), boost::posix_time::hours(12)};
    std::shared_ptr<CCountingRandom> random = std::make_shared<CCountingRandom>();
    std::shared_ptr<CRecordingIdTokenRegister> tokens = std::make_shared<CRecordingIdTokenRegister>();
    // The verifier works on this same cache, so tests can see whether a session is still open
    // after an answer.
    boost::shared_ptr<RequestCache> requests =
        boost::make_shared<RequestCache>("AuthenticationModule", "CIdentityVerifierAgentService");

    std::mutex mutex;
    std::condition_variable released;
    // Set and cleared under the mutex, since the handler tests it on the inbox thread.
    bool holdValidation = false;
    bool providerFails = false;
    Auth::ProofIdentityResponse proofAnswer = ProofSuccess();
    Auth::ValidateAuthenticatorsResponse validateAnswer = ValidateSuccess();
    std::vector<Auth::ProofIdentityRequest> proofsAsked;
    std::vector<Auth::ValidateAuthenticatorsRequest> validationsAsked;

    std::unique_ptr<StartedHost> started;
    std::shared_ptr<CIdentityVerifierAgentService> verifier;
};

TEST_F(IdentityVerifierTest, ExecuteAnswersTheProvidersAuthenticatorsUnderAFreshState)
{
    const auto response = ExecuteAt(Execute(AgentRequest()));

    ASSERT_EQ(response.result_type(), Auth::SUCCESS) << response.ShortDebugString();
    const std::string state = response.success_response().state();
    // The first draw gives number 1, padded to ten digits: "state-0000000001".
    EXPECT_EQ(state, CCountingRandom::State(1));
    EXPECT_EQ(response.success_response().authenticators_request().ShortDebugString(),
              proofAnswer.success_response().authenticators_request().ShortDebugString());
    ASSERT_EQ(proofsAsked.size(), 1u);
    EXPECT_EQ(proofsAsked[0].entity_type(), Auth::DEVICE);
    const auto cached = requests->Get(state);
    ASSERT_FALSE(cached.isNull());
    // The whole request is kept, because step two needs its client id, nonce and state and the
    // agent does not send them again.
    EXPECT_EQ(cached->ShortDebugString(), AgentRequest().ShortDebugString());
}

TEST_F(IdentityVerifierTest, StatesAreRandomPrintableTextsOf16To32Characters)
{
    auto system = std::make_shared<Brix::Common::Library::Random::CRandomGenerator>();
    // The fixture's verifier is replaced by one with the real generator, since the counting one
    // would only prove its own format. Begin uses the member and so reaches the new one.
    verifier = std::make_shared<CIdentityVerifierAgentService>(
        started->host->MakeChannel(), system, tokens, requests,
        std::make_shared<Brix::Common::Request::CExpirationHandler>(
            Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
                Brix::Common::TraceLog::LoggerScope::Authentication),
            30, [this] { return now; }));
    const std::string state = Begin();
    EXPECT_GE(state.size(), 16u);
    EXPECT_LE(state.size(), 32u);
    // The range from space to tilde is printable ASCII, so control characters and bytes above 126
    // are refused.
    for (const char c : state)
        EXPECT_TRUE(c >= ' ' && c <= '~') << static_cast<int>(c);
}

TEST_F(IdentityVerifierTest, InvalidAuthenticationRequestsAreRefusedWithoutAsking)
{
    // Applies one change to a valid request, so each row differs from an accepted one only in what
    // it names.
    const auto with = [](auto change)
    {
        auto request = AgentRequest();
        change(request);
        return Execute(request);
    };
    // The last column is the state the agent gets back. It is empty where the request has none to
    // return, and otherwise repeated even though the request is refused.
    const struct
    {
        const char* name;
        Auth::RPCExecuteAuthenticationRequest request;
        Error::AuthenticationErrorType type;
        std::string description;
        std::string state;
    } cases[] = {
        {"no request", {}, Error::INVALID_REQUEST, "Authentication request is expected, but is not set.", ""},
        {"no scope", with([](auto& r) { r.clear_scope(); }), Error::INVALID_REQUEST,
         "The request is missing a required parameter.", "agent-state"},
        {"no state", with([](auto& r) { r.clear_state(); }), Error::INVALID_REQUEST,
         "The request is missing a required parameter.", ""},
        {"unspecified response type, also without openid",
         with(
             [](auto& r)
             {
                 // Two things are wrong in this row, and the missing parameter is the one
                 // reported, which fixes the order of the checks.
                 r.set_scope("entity:device");
                 r.set_response_type(Auth::AuthenticationRequest::RESPONSE_UNSPECIFIED);
             }),
         Error::INVALID_REQUEST, "The request is missing a required parameter.", "agent-state"},
        {"no openid", with([](auto& r) { r.set_scope("entity:device"); }), Error::INVALID_SCOPE,
         "Scope of the request is not valid.", "agent-state"},
        {"openid in other case", with([](auto& r) { r.set_scope("OpenID entity:device"); }),
         Error::INVALID_SCOPE, "Scope of the request is not valid.", "agent-state"},
        {"openid as part of a token", with([](auto& r) { r.set_scope("openid,entity:device"); }),
         Error::INVALID_SCOPE, "Scope of the request is not valid.", "agent-state"},
        {"unknown response type",
         with([](auto& r)
              { r.set_response_type(static_cast<Auth::AuthenticationRequest::ResponseType>(7)); }),
         Error::UNSUPPORTED_RESPONSE_TYPE, "Response type of the request is not valid.", "agent-state"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectFailure(ExecuteAt(c.request), c.type, c.description, c.state);
    }
    EXPECT_TRUE(proofsAsked.empty());
    // No state was drawn, so a refused request neither opens a session nor uses up a number.
    EXPECT_EQ(random->draws, 0);
}

TEST_F(IdentityVerifierTest, ScopeNamesTheEntityTypeToProve)
{
    // The scope is split at spaces and matched by case. A device wins over a local user even when
    // named second, and extra spaces do no harm. A scope that names no known type is still passed
    // on as unspecified, leaving the refusal to the provider.
    const struct
    {
        std::string scope;
        Auth::EntityType type;
    } cases[] = {
        {"openid entity:device", Auth::DEVICE},
        {"entity:local_user openid", Auth::LOCAL_USER},
        {"openid entity:local_user entity:device", Auth::DEVICE},
        {" openid  entity:device", Auth::DEVICE},
        {"openid", Auth::ENTITY_UNSPECIFIED},
        {"openid entity:Device", Auth::ENTITY_UNSPECIFIED},
    };
    // The scripted provider approves every type, so even the unspecified ones succeed here.
    for (const auto& c : cases)
        EXPECT_EQ(ExecuteAt(Execute(AgentRequest(c.scope))).result_type(), Auth::SUCCESS) << c.scope;
    // The sizes must agree before the loop below uses an index into both lists.
    ASSERT_EQ(proofsAsked.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(proofsAsked[i].entity_type(), cases[i].type) << cases[i].scope;
}

TEST_F(IdentityVerifierTest, ProviderRefusalsOfTheProofAreMappedAndEndTheSession)
{
    // The rows cover each error the provider can name, plus two odd ones: the unknown number 9
    // becomes a server error, and an unspecified result is treated like a failure, with its error
    // type still mapped.
    const struct
    {
        Auth::ResultType result;
        ProofError::ProofIdentityErrorType providerType;
        Error::AuthenticationErrorType type;
    } cases[] = {
        {Auth::FAILURE, ProofError::INVALID_REQUEST, Error::INVALID_REQUEST},
        {Auth::FAILURE, ProofError::SERVER_ERROR, Error::SERVER_ERROR},
        {Auth::FAILURE, ProofError::TEMPORARILY_UNAVAILABLE, Error::TEMPORARILY_UNAVAILABLE},
        {Auth::FAILURE, static_cast<ProofError::ProofIdentityErrorType>(9), Error::SERVER_ERROR},
        {Auth::RESULT_UNSPECIFIED, ProofError::INVALID_REQUEST, Error::INVALID_REQUEST},
    };
    int draw = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(ProofError::ProofIdentityErrorType_Name(c.providerType));
        // Clearing drops the prepared success as well, so the answer holds nothing but the
        // failure.
        proofAnswer.Clear();
        proofAnswer.set_result_type(c.result);
        proofAnswer.mutable_failure_response()->set_error_type(c.providerType);
        proofAnswer.mutable_failure_response()->set_error_description("provider text");
        ExpectFailure(ExecuteAt(Execute(AgentRequest())), c.type,
                      "Identity proofing failed. Error message=[provider text]", "agent-state");
        // Every case opens a session with a new draw, so the counter follows it: the first case
        // looks up number 1, the second number 2. The session must be gone, since no submission
        // can follow a refused proof.
        EXPECT_TRUE(requests->Get(CCountingRandom::State(++draw)).isNull());
    }
}

TEST_F(IdentityVerifierTest, UnexpectedErrorsOfStepOneAreServerErrorsAndEndTheSession)
{
    providerFails = true;
    // The exception text stays in the log; the agent gets a general description and its own state.
    ExpectFailure(ExecuteAt(Execute(AgentRequest())), Error::SERVER_ERROR,
                  "Service failed with an unexpected error.", "agent-state");
    EXPECT_TRUE(requests->Get(CCountingRandom::State(1)).isNull());
    // The text stops at the opening bracket, because what follows is the wording of the exception
    // as it came over the bus.
    EXPECT_TRUE(log.Contains("ExecuteAuthentication: Authentication failed because of unexpected error=["));

    // A time stamp that is no calendar date is the caller's fault, not the agent's, and no exception leaves.
    providerFails = false;
    // Here the month itself is out of range, while the submission below has a day that its month
    // lacks, so both ways of missing a calendar date are tried, one in each step.
    ExpectFailure(verifier->ExecuteAuthentication(Execute(AgentRequest()), MakeUtcTime(2026, 13, 1)),
                  Error::SERVER_ERROR, "Service failed with an unexpected error.", "agent-state");
    ExpectFailure(verifier->SubmitAuthenticators(Submit(Begin()), MakeUtcTime(2026, 2, 30)),
                  Error::SERVER_ERROR, "Service failed with an unexpected error.", "");

    // A closed channel hands the provider's failure back instead of raising it.
    providerFails = true;
    verifier->Stop();
    ExpectFailure(ExecuteAt(Execute(AgentRequest())), Error::SERVER_ERROR,
                  "Service failed with an unexpected error.", "agent-state");
    EXPECT_TRUE(requests->Get(CCountingRandom::State(2)).isNull());
}

TEST_F(IdentityVerifierTest, TwentyTakenStatesGiveUpTheSession)
{
    // The first request takes the only state there is, so every later draw collides with it.
    random->fixed = "always-the-same-state";
    Begin();
    // The draw already spent by the first request is taken off, which leaves the 20 attempts of
    // the second.
    const int before = random->draws;
    ExpectFailure(ExecuteAt(Execute(AgentRequest())), Error::SERVER_ERROR,
                  "Service failed with an unexpected error.", "agent-state");
    EXPECT_EQ(random->draws - before, 20);
    // The provider was asked for the first request only, so the state has to be secured before the
    // proof is requested.
    EXPECT_EQ(proofsAsked.size(), 1u);
    EXPECT_TRUE(
        log.Contains("Authentitication request could not be cached... state parameter generation failed."));
    // The first session is not the failed one's to end.
    EXPECT_FALSE(requests->Get("always-the-same-state").isNull());
}

TEST_F(IdentityVerifierTest, RequestsOlderThanThirtySecondsAreTemporarilyUnavailable)
{
    // At 31 seconds the request is one second over the limit. The answer carries no state, though
    // the request had one.
    ExpectFailure(ExecuteAt(Execute(AgentRequest()), 31), Error::TEMPORARILY_UNAVAILABLE,
                  "Request was not retrieved from bus on time", "");
    EXPECT_TRUE(proofsAsked.empty());
    const std::string state = Begin();
    // Exactly 30 seconds is still in time: the limit itself belongs to the accepted range.
    EXPECT_EQ(ExecuteAt(Execute(AgentRequest()), 30).result_type(), Auth::SUCCESS);

    // An expired submission leaves its session for one in time.
    ExpectFailure(SubmitAt(Submit(state), 31), Error::TEMPORARILY_UNAVAILABLE,
                  "Request was not retrieved from bus on time", "");
    EXPECT_TRUE(validationsAsked.empty());
    // The same state works after the late attempt, which shows that the age is checked before the
    // session is taken out of the cache.
    EXPECT_EQ(SubmitAt(Submit(state), 30).result_type(), Auth::SUCCESS);
}

TEST_F(IdentityVerifierTest, SubmissionIssuesTheIdTokenForTheValidatedClaimsOnce)
{
    const std::string state = Begin();
    // Kept in a variable so that the identical submission can be sent again at the end.
    const auto submit = Submit(state);
    const auto response = SubmitAt(submit);

    ASSERT_EQ(response.result_type(), Auth::SUCCESS) << response.ShortDebugString();
    const auto& result = response.success_response().authentication_result();
    // The result carries the agent's own state, so the agent can match it to its request, and not
    // the session state used between the two steps.
    EXPECT_EQ(result.state(), "agent-state");
    EXPECT_EQ(result.id_token().payload().subject(), kDevice);
    EXPECT_EQ(result.id_token().signature(), std::string(32, 's'));
    ASSERT_EQ(validationsAsked.size(), 1u);
    // The submission has to reach the provider unchanged, including the provider's own state
    // inside it.
    EXPECT_EQ(validationsAsked[0].authenticators_submission().ShortDebugString(),
              submit.authenticators_submission().ShortDebugString());
    ASSERT_EQ(tokens->issued.size(), 1u);
    EXPECT_EQ(tokens->issued[0].issuer, "IdentityVerifier");
    // Audience and nonce come from the request cached in step one, since the submission holds
    // neither of them.
    EXPECT_EQ(tokens->issued[0].audience, "agent-client");
    EXPECT_EQ(tokens->issued[0].nonce, "agent-nonce");
    EXPECT_EQ(tokens->issued[0].claims.ShortDebugString(),
              validateAnswer.success_response().entity_claims().ShortDebugString());

    // The first submission removed the session, so the repeat is refused as unknown. The count
    // below stays at 1, which means the provider was not asked again.
    ExpectFailure(SubmitAt(submit), Error::INVALID_REQUEST,
                  "State of the request is not recognized by te server.", "");
    EXPECT_EQ(validationsAsked.size(), 1u);
}

TEST_F(IdentityVerifierTest, InvalidSubmissionsAreRefusedAndUseUpTheSession)
{
    ExpectFailure(SubmitAt(Submit("never-issued")), Error::INVALID_REQUEST,
                  "State of the request is not recognized by te server.", "");

    const std::string state = Begin();
    Auth::RPCSubmitAuthenticatorsRequest empty;
    empty.set_state(state);
    // The state is known, but there is nothing to forward. The session is taken before the content
    // is checked, so this attempt uses it up and the agent has to start over from step one.
    ExpectFailure(SubmitAt(empty), Error::INVALID_REQUEST,
                  "Authenticators submission is expected, but is not set.", "");
    EXPECT_TRUE(requests->Get(state).isNull());
    EXPECT_TRUE(validationsAsked.empty());
}

TEST_F(IdentityVerifierTest, ProviderRefusalsOfTheSubmissionAreMappedWithTheAgentsState)
{
    // Access denied exists only in this step, beside the errors the proof can give. As there, the
    // unknown number 9 becomes a server error and an unspecified result counts as a failure.
    const struct
    {
        Auth::ResultType result;
        ValidateError::ValidateAuthenticatorsErrorType providerType;
        Error::AuthenticationErrorType type;
    } cases[] = {
        {Auth::FAILURE, ValidateError::INVALID_REQUEST, Error::INVALID_REQUEST},
        {Auth::FAILURE, ValidateError::ACCESS_DENIED, Error::ACCESS_DENIED},
        {Auth::FAILURE, ValidateError::SERVER_ERROR, Error::SERVER_ERROR},
        {Auth::FAILURE, ValidateError::TEMPORARILY_UNAVAILABLE, Error::TEMPORARILY_UNAVAILABLE},
        {Auth::FAILURE, static_cast<ValidateError::ValidateAuthenticatorsErrorType>(9), Error::SERVER_ERROR},
        {Auth::RESULT_UNSPECIFIED, ValidateError::ACCESS_DENIED, Error::ACCESS_DENIED},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(ValidateError::ValidateAuthenticatorsErrorType_Name(c.providerType));
        validateAnswer.Clear();
        validateAnswer.set_result_type(c.result);
        validateAnswer.mutable_failure_response()->set_error_type(c.providerType);
        validateAnswer.mutable_failure_response()->set_error_description("Entity is not authenticated.");
        // A refused submission ends its session, so every case needs a first step of its own.
        const std::string state = Begin();
        ExpectFailure(SubmitAt(Submit(state)), c.type,
                      "Identity proofing failed. Error message=[Entity is not authenticated.]",
                      "agent-state");
        EXPECT_TRUE(requests->Get(state).isNull());
    }
    // Checked once after all cases: none of the refusals led to a token.
    EXPECT_TRUE(tokens->issued.empty());
}

TEST_F(IdentityVerifierTest, UnexpectedErrorsOfStepTwoAreServerErrorsWithTheAgentsState)
{
    const std::string first = Begin();
    // The provider accepts the submission here and the failure comes from issuing the token, the
    // last stage. The session is gone all the same, so the agent cannot simply send the submission
    // again.
    tokens->fail = true;
    ExpectFailure(SubmitAt(Submit(first)), Error::SERVER_ERROR, "Service failed with an unexpected error.",
                  "agent-state");
    EXPECT_TRUE(requests->Get(first).isNull());

    const std::string second = Begin();
    // Set only after the first step, because the proof handler obeys the same flag and would
    // otherwise fail before there is a session to submit to.
    providerFails = true;
    ExpectFailure(SubmitAt(Submit(second)), Error::SERVER_ERROR, "Service failed with an unexpected error.",
                  "agent-state");
    EXPECT_TRUE(requests->Get(second).isNull());
}

TEST_F(IdentityVerifierTest, OneStateSubmittedTwiceAtOnceIsAnsweredOnce)
{
    const std::string state = Begin();
    {
        // The flag must be up before the first submission starts, or that one could finish before
        // the second is sent.
        std::lock_guard lock(mutex);
        holdValidation = true;
    }
    // The async policy forces a thread of its own. A deferred call would not run before its result
    // is asked for, and the wait below would run out.
    auto first = std::async(std::launch::async, [&] { return SubmitAt(Submit(state)); });
    // Once the provider has recorded the request, the first submission is known to have taken the
    // session and to be waiting for its answer.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            std::lock_guard lock(mutex);
            return validationsAsked.size() == 1;
        }));
    // The second one is refused while the first is still open, so the state is taken before the
    // provider is asked and not after its answer. Reaching the provider would leave this call
    // waiting behind the held handler.
    ExpectFailure(SubmitAt(Submit(state)), Error::INVALID_REQUEST,
                  "State of the request is not recognized by te server.", "");
    {
        std::lock_guard lock(mutex);
        holdValidation = false;
    }
    // The flag was cleared under the mutex beforehand, so the handler sees the new value when it
    // wakes.
    released.notify_all();
    // Taking the result waits for the first submission to end, which makes the count of tokens
    // below final.
    EXPECT_EQ(first.get().result_type(), Auth::SUCCESS);
    EXPECT_EQ(tokens->issued.size(), 1u);
}

TEST_F(IdentityVerifierTest, PublicKeyIsTheTokenSecretReadAtStart)
{
    // Before the start the key is empty and the register has not been read.
    EXPECT_EQ(verifier->GetPublicKey(nullptr)->GetPublicKey(), "");
    verifier->Start();
    EXPECT_EQ(verifier->GetPublicKey(nullptr)->GetPublicKey(), CRecordingIdTokenRegister::kSecret);
    EXPECT_EQ(verifier->GetPublicKey(nullptr)->GetPublicKey(), CRecordingIdTokenRegister::kSecret);
    // Two reads of the key after the start cost a single read of the secret, so the value is kept
    // and not fetched for each caller.
    EXPECT_EQ(tokens->secretReads, 1);
}

}  // namespace
}  // namespace Brix::Testing
