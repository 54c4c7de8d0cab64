// An agent's whole identity exchange: the verifier asks the real identity
// provider over the bus, the provider checks the enrolled device's shared
// password on MariaDB, and the ID token register signs the token with the
// secret it keeps in the key-value table. The issued token is checked as the
// agent authentication service checks the token an agent hands back.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <memory>
#include <string>

#include "Services/Authentication/entity.pb.h"
#include "Services/Authentication/hardware.pb.h"
#include "Services/Authentication/session_token_obtaining.pb.h"
#include "database/security/CredentialStorage.h"
#include "database/security/DeviceStorage.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/utilities/RandomGenerator.h"
#include "infrastructure/utilities/request/ExpirationHandler.h"
#include "kernel/testing/LogCapture.h"
#include "pki/testing/ProjectScrambleKeyTable.h"
#include "security/authentication/AuthenticationSessionData.h"
#include "security/authentication/IdTokenRegister.h"
#include "security/authentication/IdTokenSigningInput.h"
#include "security/authentication/IdTokenVerifier.h"
#include "security/authentication/IdentityProviderServerService.h"
#include "security/authentication/IdentityVerifierAgentService.h"
#include "security/authentication/SessionCache.h"
#include "security/authentication/SuccessResultValidator.h"
#include "security/authentication/testing/EnrollmentDatabase.h"
#include "security/authentication/tests/IdentityHost.h"

namespace Brix::Testing
{
namespace
{

namespace Auth = Brix::Common::Services::Authentication;
using namespace Brix::Testing::Devices;
using namespace Brix::Authentication::Server;
using Error = Auth::AuthenticationFailureResult;

// The verifier reaches the provider only through the host's channel. Each of the two keeps its
// pending sessions in a cache that the fixture owns as well, so a test can look up whether a
// session is still there.
class IdentityExchangeTest : public EnrollmentDatabaseTest
{
protected:
    void SetUp() override
    {
        EnrollmentDatabaseTest::SetUp();
        // Shared passwords and the token secret are stored scrambled.
        InstallProjectScrambleKeyTable();
        // Enrolment has to follow the installation of the key table, because it stores the shared
        // password. The clear password is kept here, as the agent would keep its copy.
        password = Enrol(kPc1);
        const auto random = std::make_shared<Brix::Common::Library::Random::CRandomGenerator>();
        provider = std::make_shared<CIdentityProviderServerService>(nullptr, random, Database().Devices(),
                                                                    Database().Credentials(), proofs);
        // The host must be running before the verifier is built below, since the verifier's
        // channel is made by it.
        started = std::make_unique<StartedHost>(CIdentityHost::ForProvider(provider));
        // No clock is passed here, unlike in the register's own tests, so the tokens are not
        // issued at a fixed time.
        idTokens = std::make_shared<CIdTokenRegister>(random, Database().KeyValues(), signatures);
        verifier = std::make_shared<CIdentityVerifierAgentService>(
            started->host->MakeChannel(), random, idTokens, requests,
            std::make_shared<Brix::Common::Request::CExpirationHandler>(
                Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
                    Brix::Common::TraceLog::LoggerScope::Authentication),
                30));
        verifier->Start();
    }
    void TearDown() override
    {
        // The verifier goes first because it holds a channel made by the host.
        verifier.reset();
        started.reset();
    }

    // Enrols a device the way the exchange needs it: GenerateCredentials puts the clear password
    // into `credential` and returns the form to store, which AddDevice then saves with the device.
    // The clear value is returned to the caller, and the first authenticator has to exist for
    // that.
    static std::string Enrol(const std::string& computer)
    {
        Auth::EntityIdentification entity;
        entity.set_type(Auth::DEVICE);
        entity.mutable_uuid()->set_uuid(computer);
        Auth::Credential credential;
        const auto stored = Database().Credentials()->GenerateCredentials(entity, credential);
        Auth::DeviceEntity device;
        device.mutable_uuid()->set_uuid(computer);
        Auth::Hardware hardware;
        Database().Devices()->AddDevice(device, hardware, Machine(computer), {}, stored);
        return credential.authenticators(0).value();
    }

    /// The request the agent authentication service handed the agent.
    static Auth::AuthenticationRequest AgentRequest(const std::string& scope = "openid entity:device")
    {
        // State and nonce are fixed texts, so the tests can find the state again in the results
        // and search the log for the nonce. The scope has to name an entity type; "openid" alone
        // is refused.
        Auth::AuthenticationRequest request;
        request.set_scope(scope);
        request.set_response_type(Auth::AuthenticationRequest::ID_TOKEN);
        request.set_client_id("agent-client-1");
        request.set_state("agent-state-of-the-login");
        request.set_nonce("agent-nonce-of-the-login");
        return request;
    }

    // Gives the current UTC time in whole seconds, which both verifier calls take as an argument.
    static Brix::Common::DataDefinition::Common::UTCTime Now()
    {
        Brix::Common::DataDefinition::Common::UTCTime now;
        const auto time = boost::posix_time::second_clock::universal_time();
        now.set_year(time.date().year());
        now.set_month(time.date().month());
        now.set_day(time.date().day());
        now.set_hour(time.time_of_day().hours());
        now.set_minute(time.time_of_day().minutes());
        now.set_second(time.time_of_day().seconds());
        return now;
    }

    // Starts a login. A successful answer carries two states, the verifier's own and, inside the
    // authenticators request, the provider's; Submit() needs both.
    Auth::RPCExecuteAuthenticationResponse Execute(
        const Auth::AuthenticationRequest& request = AgentRequest())
    {
        Auth::RPCExecuteAuthenticationRequest execute;
        *execute.mutable_authentication_request() = request;
        return verifier->ExecuteAuthentication(execute, Now());
    }

    /// The agent's answer to the authenticators request: its identity and
    /// shared password, under the provider's state.
    Auth::RPCSubmitAuthenticatorsResponse Submit(const Auth::RPCExecuteAuthenticationResponse& executed,
                                                 const std::string& value)
    {
        const auto& asked = executed.success_response().authenticators_request();
        Auth::RPCSubmitAuthenticatorsRequest submit;
        // The outer state is the key of the verifier's session in `requests`, the inner one set
        // below is the key of the provider's session in `proofs`. Exchanging them would leave both
        // sides without their session.
        submit.set_state(executed.success_response().state());
        auto* submission = submit.mutable_authenticators_submission();
        submission->set_state(asked.state());
        auto* credential = submission->mutable_credential();
        *credential->mutable_entity_id() = asked.entity_id();
        // The entity copied from the request keeps the type that was asked for; the UUID is what
        // the agent adds to say which device it is.
        credential->mutable_entity_id()->mutable_uuid()->set_uuid(kPc1);
        // Each authenticator asked for is answered with the same value. That is enough here
        // because the provider asks a device for just one.
        for (const auto& authenticator : asked.authenticators())
        {
            auto* answer = credential->add_authenticators();
            answer->set_type(authenticator.type());
            answer->set_value(value);
        }
        return verifier->SubmitAuthenticators(submit, Now());
    }

    // As the first member it is built before SetUp() runs and destroyed after the services, so it
    // is there for the enrolment and the start as well.
    CLogCapture log;
    std::string password;
    boost::shared_ptr<CSessionCache<std::string, Auth::ProofIdentityRequest>> proofs =
        boost::make_shared<CSessionCache<std::string, Auth::ProofIdentityRequest>>(
            "AuthenticationModule", "CIdentityProviderServerService");
    boost::shared_ptr<CSessionCache<std::string, Auth::AuthenticationRequest>> requests =
        boost::make_shared<CSessionCache<std::string, Auth::AuthenticationRequest>>(
            "AuthenticationModule", "CIdentityVerifierAgentService");
    // The register and the tests share this object, so expected signatures are computed by the
    // same code that the register is given.
    std::shared_ptr<CIdTokenVerifier> signatures = std::make_shared<CIdTokenVerifier>();
    std::shared_ptr<CIdentityProviderServerService> provider;
    std::unique_ptr<StartedHost> started;
    std::shared_ptr<CIdTokenRegister> idTokens;
    std::shared_ptr<CIdentityVerifierAgentService> verifier;
};

TEST_F(IdentityExchangeTest, TheEnrolledDevicesPasswordGivesASignedIdTokenTheLoginAccepts)
{
    const auto executed = Execute();
    ASSERT_EQ(executed.result_type(), Auth::SUCCESS) << executed.ShortDebugString();
    const auto& asked = executed.success_response().authenticators_request();
    EXPECT_EQ(asked.entity_id().type(), Auth::DEVICE);
    ASSERT_EQ(asked.authenticators_size(), 1);

    const auto submitted = Submit(executed, password);
    ASSERT_EQ(submitted.result_type(), Auth::SUCCESS) << submitted.ShortDebugString();
    const auto& result = submitted.success_response().authentication_result();
    // The agent gets back the state it sent in its own request, which lets it match the result to
    // its login.
    EXPECT_EQ(result.state(), "agent-state-of-the-login");
    const auto& token = result.id_token();
    EXPECT_EQ(token.header().algorithm(), "RS256");
    EXPECT_EQ(token.header().type(), "JWT");
    EXPECT_EQ(token.payload().issuer(), "IdentityVerifier");
    EXPECT_EQ(token.payload().subject(), kPc1);
    EXPECT_EQ(token.payload().claims().device_entity_claims().uuid().uuid(), kPc1);

    // The key handed out is the one the token is signed with.
    const std::string key = verifier->GetPublicKey(nullptr)->GetPublicKey();
    EXPECT_EQ(key.size(), 32u);
    // The key is a shared one: the same value makes the signature and checks it. The check
    // therefore computes the signature again over header and payload and compares the two.
    EXPECT_EQ(token.signature(),
              signatures->ComputeSignature(IdTokenSigningInput(token.header(), token.payload()), key));

    // The agent authentication service accepts the result for its session.
    auto sessions = boost::make_shared<CSessionCache<std::string, CAuthenticationSessionData>>(
        "AuthenticationModule", "CAuthenticationAgentService");
    // This imitates the session kept since the agent's login began. It is filed under the
    // request's state, which is also the state in the result, and it holds the same nonce and
    // client id as the request the exchange was run with.
    CAuthenticationSessionData session;
    session.entity = asked.entity_id();
    session.request = AgentRequest();
    sessions->Add(session.request.state(), session);
    // The validator gets the key through a callback, and the lambda holds its own copy of it.
    CSuccessResultValidator login(sessions, signatures, [key] { return key; });
    Auth::AuthenticationResult handedBack;
    *handedBack.mutable_success_result() = result;
    Auth::RPCGetSessionTokenResponse refusal;
    EXPECT_TRUE(login.ValidateSuccessResult(handedBack, refusal)) << refusal.ShortDebugString();

    // Both sessions are used up.
    EXPECT_EQ(Submit(executed, password).failure_response().authentication_result().error_description(),
              "State of the request is not recognized by te server.");
    // The repeated submission above fails although the password is right, because the first one
    // used up the verifier's session. The provider's session is looked up directly, and a missing
    // entry shows as a null pointer.
    EXPECT_TRUE(proofs->Get(asked.state()).isNull());
}

TEST_F(IdentityExchangeTest, AWrongPasswordIsAccessDeniedWithTheAgentsState)
{
    std::string wrong = password;
    // Flipping the lowest bit changes one character and keeps the length: an 'a' (0x61) would
    // become a '`' (0x60). The password is therefore wrong in content and not in form.
    wrong.back() ^= 1;
    const auto executed = Execute();
    const auto submitted = Submit(executed, wrong);

    EXPECT_EQ(submitted.result_type(), Auth::FAILURE);
    const auto& result = submitted.failure_response().authentication_result();
    EXPECT_EQ(result.error_type(), Error::ACCESS_DENIED);
    // The verifier wraps the inner error in its own description; the text in brackets is the
    // reason the proofing gave.
    EXPECT_EQ(result.error_description(),
              "Identity proofing failed. Error message=[Entity is not authenticated.]");
    EXPECT_EQ(result.state(), "agent-state-of-the-login");
    // A wrong password uses up both sessions too, so another attempt has to begin with a new
    // Execute().
    EXPECT_TRUE(requests->Get(executed.success_response().state()).isNull());
    EXPECT_TRUE(proofs->Get(executed.success_response().authenticators_request().state()).isNull());
}

TEST_F(IdentityExchangeTest, AScopeWithoutEntityIsRefusedByTheProvider)
{
    // This scope names no entity type, so the login fails at its first step and there is no state
    // to submit anything under.
    const auto executed = Execute(AgentRequest("openid"));
    EXPECT_EQ(executed.result_type(), Auth::FAILURE);
    const auto& result = executed.failure_response().authentication_result();
    EXPECT_EQ(result.error_type(), Error::INVALID_REQUEST);
    EXPECT_EQ(result.error_description(),
              "Identity proofing failed. Error message=[Entity type of the request is not valid.]");
    // The agent's state comes back even with this early refusal, so the agent can tell which login
    // has failed.
    EXPECT_EQ(result.state(), "agent-state-of-the-login");
}

TEST_F(IdentityExchangeTest, NoSecretOfTheExchangeReachesTheTraceLog)
{
    // One failed and one successful exchange are run, so the log lines of both paths are searched.
    const auto failed = Execute();
    std::string wrong = password;
    // The wrong password differs in its first character, so a search for the right one would not
    // find it; it needs its own entry in the list below.
    wrong.front() ^= 1;
    Submit(failed, wrong);
    const auto executed = Execute();
    const auto submitted = Submit(executed, password);
    // The exchange has to succeed before the list is built. Otherwise the signature would be
    // empty, and since an empty text is found in every line, the loop would report leaks that are
    // none.
    ASSERT_EQ(submitted.result_type(), Auth::SUCCESS);

    const std::string secrets[] = {
        password,
        wrong,
        executed.success_response().state(),
        executed.success_response().authenticators_request().state(),
        failed.success_response().state(),
        "agent-nonce-of-the-login",
        idTokens->GetTokenSecret(),
        submitted.success_response().authentication_result().id_token().signature()};
    const auto lines = log.Lines();
    // With no lines at all the loop would pass without having compared anything.
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines)
        for (const auto& secret : secrets)
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

}  // namespace
}  // namespace Brix::Testing
