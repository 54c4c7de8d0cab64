/*
 * Checks when the success result that an agent hands back is accepted and with which error it is
 * refused. The fixture puts two sessions in a cache and gives the validator that cache, the secret
 * of the register that signs the tokens, and a clock the tests can set. A test takes a valid
 * result, changes one part of it, the clock or the cache, signs the token again if the change has
 * to get past the signature check, and then compares the verdict and the response. The register
 * keeps its secret in the test database, so the suite needs that database.
 */
#include "security/authentication/SuccessResultValidator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include <boost/make_shared.hpp>

#include "Services/Authentication/rpc_authentication.pb.h"
#include "infrastructure/utilities/RandomGenerator.h"
#include "security/authentication/IdTokenRegister.h"
#include "security/authentication/IdTokenSigningInput.h"
#include "security/authentication/IdTokenVerifier.h"
#include "security/authentication/SessionCache.h"
#include "security/authentication/tests/TokenDatabase.h"

namespace Brix::Authentication::Server
{
namespace
{

namespace Auth = Brix::Common::Services::Authentication;
using ErrorType = Auth::RPCGetSessionTokenFailureResponse;
using namespace std::chrono_literals;

// 2026-03-01 12:00:00 UTC: tokens are issued then and expire a day later.
const auto kIssueTime = std::chrono::system_clock::from_time_t(1772366400);

// The table's changes reach the fixture through a reference to it.
class SuccessResultValidatorTest : public Brix::Testing::TokenDatabaseTest
{
public:
    // The register's clock stands still at the issue time, while the validator's clock reads m_now
    // at each call, so a test moves time by assigning m_now. The validator asks for the secret of
    // the same register that signs, so the signatures agree.
    SuccessResultValidatorTest()
        : m_register(Brix::Common::Library::Random::MakeSharedRandomGenerator(), KeyValue(),
                     std::make_shared<CIdTokenVerifier>(), [] { return kIssueTime; }),
          m_sessions(boost::make_shared<CSessionCache<std::string, CAuthenticationSessionData>>(
              "AuthenticationModule", "CAuthenticationAgentService")),
          m_validator(
              m_sessions, std::make_shared<CIdTokenVerifier>(),
              [this] { return m_register.GetTokenSecret(); }, [this] { return m_now; })
    {
        // The second session gives the tests a nonce that the server knows but that belongs to
        // another state.
        AddSession("state-1", "nonce-1");
        AddSession("state-2", "nonce-2");
    }

    // A function of its own because ASSERT_TRUE returns from a void function and cannot stand in a
    // constructor; a failed Add leaves only this call.
    void AddSession(const std::string& state, const std::string& nonce)
    {
        CAuthenticationSessionData session;
        session.entity.set_type(Auth::DEVICE);
        session.request.set_client_id("AuthenticationService");
        session.request.set_state(state);
        session.request.set_nonce(nonce);
        ASSERT_TRUE(m_sessions->Add(state, session));
    }

    // The success result an agent hands back after authenticating under
    // state-1, with a token the module's identity verifier issued.
    Auth::AuthenticationResult ValidResult()
    {
        Auth::EntityClaims claims;
        claims.set_type(Auth::DEVICE);
        claims.mutable_device_entity_claims()->mutable_uuid()->set_uuid(
            "5b0e4f3c-1a2b-4c3d-8e9f-0a1b2c3d4e5f");
        Auth::AuthenticationResult result;
        result.set_result_type(Auth::SUCCESS);
        auto& success = *result.mutable_success_result();
        success.set_state("state-1");
        // The audience and the nonce repeat the client ID and the nonce of the session under
        // state-1; the cases for another audience and nonce break just this agreement.
        m_register.IssueIdToken("IdentityVerifier", "AuthenticationService", "nonce-1", claims,
                                *success.mutable_id_token());
        return result;
    }

    // Signs the token again after a change, as a forger with the key would.
    void Resign(Auth::SignedToken& token)
    {
        // Covers header and payload as they are now, so it has to run after the last change to
        // either.
        token.set_signature(CIdTokenVerifier().ComputeSignature(
            IdTokenSigningInput(token.header(), token.payload()), m_register.GetTokenSecret()));
    }

    CIdTokenRegister m_register;
    // Declared ahead of m_validator, which takes this pointer in its constructor: members are
    // initialised in the order of declaration.
    boost::shared_ptr<CSuccessResultValidator::SessionCache> m_sessions;
    std::chrono::system_clock::time_point m_now = kIssueTime + 1h;
    CSuccessResultValidator m_validator;
};

TEST_F(SuccessResultValidatorTest, EachCheckAnswersWithItsErrorTypeAndText)
{
    using Change = std::function<void(Auth::AuthenticationResult&, SuccessResultValidatorTest&)>;
    const auto token = [](Auth::AuthenticationResult& r) -> Auth::SignedToken&
    { return *r.mutable_success_result()->mutable_id_token(); };
    const auto payload = [token](Auth::AuthenticationResult& r) -> Auth::IDToken&
    { return *token(r).mutable_payload(); };
    // Applies the change and then signs the token again, so the case gets past the signature check
    // and meets the check it is about. The captures are by value because the returned function
    // outlives this call.
    const auto resigned = [token](std::function<void(Auth::AuthenticationResult&)> change) -> Change
    {
        return [token, change](Auth::AuthenticationResult& r, SuccessResultValidatorTest& t)
        {
            change(r);
            t.Resign(token(r));
        };
    };
    // The two nonce-2 cases make the same change: without a new signature the answer is the
    // signature error, with one it is the nonce error. So the signature is checked before the
    // nonce.
    const struct
    {
        const char* name;
        Change change;
        ErrorType::GetSessionTokenErrorType type;
        const char* text;
    } cases[] = {
        {"a failure result in its place",
         [](auto& r, auto&) { r.mutable_failure_result()->set_state("state-1"); }, ErrorType::INVALID_REQUEST,
         "Authentication success result is expected, but is not set."},
        {"no state", [](auto& r, auto&) { r.mutable_success_result()->clear_state(); },
         ErrorType::INVALID_REQUEST, "Authentication success result is missing a required parameter."},
        {"no ID token", [](auto& r, auto&) { r.mutable_success_result()->clear_id_token(); },
         ErrorType::INVALID_REQUEST, "Authentication success result is missing a required parameter."},
        {"unknown state", [](auto& r, auto&) { r.mutable_success_result()->set_state("state-9"); },
         ErrorType::INVALID_REQUEST,
         "State of the authentication success result is not recognized by te server."},
        {"type in lower case", resigned([token](auto& r) { token(r).mutable_header()->set_type("jwt"); }),
         ErrorType::INVALID_TOKEN, "ID token type not supported."},
        {"other algorithm", resigned([token](auto& r) { token(r).mutable_header()->set_algorithm("HS256"); }),
         ErrorType::INVALID_TOKEN, "ID token sign algorithm not supported."},
        {"other type and algorithm",
         resigned(
             [token](auto& r)
             {
                 // Both fields are wrong and the answer names the algorithm, so the algorithm
                 // check goes before the type check.
                 token(r).mutable_header()->set_type("JWS");
                 token(r).mutable_header()->set_algorithm("rs256");
             }),
         ErrorType::INVALID_TOKEN, "ID token sign algorithm not supported."},
        {"signature bit flipped", [token](auto& r, auto&) { token(r).mutable_signature()->at(31) ^= 0x01; },
         ErrorType::INVALID_TOKEN, "Signature doesn't match."},
        {"signature cut short", [token](auto& r, auto&) { token(r).mutable_signature()->pop_back(); },
         ErrorType::INVALID_TOKEN, "Signature doesn't match."},
        {"nonce changed after signing", [payload](auto& r, auto&) { payload(r).set_nonce("nonce-2"); },
         ErrorType::INVALID_TOKEN, "Signature doesn't match."},
        {"no subject", resigned([payload](auto& r) { payload(r).clear_subject(); }), ErrorType::INVALID_TOKEN,
         "ID token is missing a required parameter."},
        {"no issue time", resigned([payload](auto& r) { payload(r).clear_issued_at(); }),
         ErrorType::INVALID_TOKEN, "ID token is missing a required parameter."},
        {"no payload", resigned([token](auto& r) { token(r).clear_payload(); }), ErrorType::INVALID_TOKEN,
         "ID token is missing a required parameter."},
        {"other issuer", resigned([payload](auto& r) { payload(r).set_issuer("identityverifier"); }),
         ErrorType::INVALID_TOKEN, "ID token issuer is not valid."},
        {"other audience", resigned([payload](auto& r) { payload(r).set_audience("ReplicationService"); }),
         ErrorType::INVALID_TOKEN, "ID token audience is not valid."},
        {"nonce of another session", resigned([payload](auto& r) { payload(r).set_nonce("nonce-2"); }),
         ErrorType::INVALID_TOKEN, "ID token nonce is not valid."},
        {"no claims", resigned([payload](auto& r) { payload(r).clear_claims(); }), ErrorType::INVALID_TOKEN,
         "ID token is missing claims."},
        {"expired one second ago", [](auto&, auto& t) { t.m_now = kIssueTime + 24h + 1s; },
         ErrorType::INVALID_TOKEN, "ID token has expired."},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // The expiry case moves the clock, so each round sets it again, and does so before the
        // change runs.
        m_now = kIssueTime + 1h;
        auto result = ValidResult();
        test.change(result, *this);
        Auth::RPCGetSessionTokenResponse response;
        // Filled in beforehand to show that a refusal removes the success part and does not merely
        // add a failure.
        response.mutable_success_response();
        EXPECT_FALSE(m_validator.ValidateSuccessResult(result, response));
        EXPECT_EQ(response.result_type(), Auth::FAILURE);
        EXPECT_FALSE(response.has_success_response());
        EXPECT_EQ(response.failure_response().error_type(), test.type);
        EXPECT_EQ(response.failure_response().error_description(), test.text);
    }
}

TEST_F(SuccessResultValidatorTest, AValidResultLeavesTheResponseAloneUpToTheSecondOfExpiry)
{
    // The token expires 24 h after issue and the fraction of a second does not count: 24 h + 999
    // ms still passes, while 24 h + 1 s fails in the test above.
    for (const auto now : {kIssueTime, kIssueTime + 24h, kIssueTime + 24h + 999ms})
    {
        m_now = now;
        Auth::RPCGetSessionTokenResponse response;
        EXPECT_TRUE(m_validator.ValidateSuccessResult(ValidResult(), response));
        // An untouched message serialises to 0 bytes, so this shows that no part of the response
        // was filled in.
        EXPECT_EQ(response.ByteSizeLong(), 0u);
    }
}

TEST_F(SuccessResultValidatorTest, AStateServesOneSessionTokenOnly)
{
    const auto result = ValidResult();
    Auth::RPCGetSessionTokenResponse first;
    // Validation alone leaves the session in the cache; the removal below is a separate step and
    // must still find it.
    ASSERT_TRUE(m_validator.ValidateSuccessResult(result, first));
    // GetSessionToken consumes the session whatever the outcome.
    ASSERT_TRUE(m_sessions->Remove("state-1"));
    // The token is the same and has not expired; only the session is gone, so the state check
    // refuses it.
    Auth::RPCGetSessionTokenResponse second;
    EXPECT_FALSE(m_validator.ValidateSuccessResult(result, second));
    EXPECT_EQ(second.failure_response().error_description(),
              "State of the authentication success result is not recognized by te server.");
}

TEST_F(SuccessResultValidatorTest, AnExpiryThatIsNoCalendarDateThrows)
{
    auto result = ValidResult();
    result.mutable_success_result()
        ->mutable_id_token()
        ->mutable_payload()
        ->mutable_expiration_time()
        ->set_month(13);
    // Without a new signature the answer would be the signature error, and the date would not be
    // reached.
    Resign(*result.mutable_success_result()->mutable_id_token());
    Auth::RPCGetSessionTokenResponse response;
    // Month 13 ends in an exception, not in a FAILURE response, so a caller has to reckon with
    // both.
    EXPECT_THROW(m_validator.ValidateSuccessResult(result, response), std::out_of_range);
}

}  // namespace
}  // namespace Brix::Authentication::Server
