// The agents' three-step login on the real storages: the key comes over the
// bus, the ID tokens are signed by the module's ID token register and the
// session tokens are issued, resolved and removed by the session token
// register on MariaDB.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ctime>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/conversion.hpp>

#include "Services/Authentication/session_token_entity_retrieval.pb.h"
#include "database/security/SessionTokenRegister.h"
#include "infrastructure/utilities/request/UtcTimePoint.h"
#include "messages/catalogue/Authentication.h"
#include "security/authentication/tests/AgentServiceFixture.h"

namespace Brix::Testing
{
namespace
{

namespace Auth = Brix::Common::Services::Authentication;
namespace Msg = Brix::Common::Message::Authentication;
using ErrorType = Auth::RPCGetSessionTokenFailureResponse;
using testing::HasSubstr;
using namespace Brix::Testing::Devices;

Auth::GetSessionTokenEntityRequest TokenRequest(const std::string& value)
{
    Auth::GetSessionTokenEntityRequest request;
    request.mutable_token()->set_token_value(value);
    return request;
}

// The type is a parameter, but the user part is filled in whatever it is, so the same helper also
// makes the claims of a console user. The device is kPc1 in each case, even when the login was
// initiated for another computer.
Auth::EntityClaims LocalUserClaims(Auth::EntityType type, const std::string& uuid)
{
    Auth::EntityClaims claims;
    claims.set_type(type);
    claims.mutable_device_user_entity_claims()->mutable_uuid()->set_uuid(uuid);
    claims.mutable_device_user_entity_claims()->mutable_device_uuid()->set_uuid(kPc1);
    return claims;
}

// When the token signed now expires, by the token's own expiry.
std::chrono::system_clock::time_point Expiry(const Auth::AuthenticationResult& result)
{
    // Reading the expiry from the token itself spares the tests from repeating the lifetime that
    // the register gives it. The result is in whole seconds, as `issued` is.
    return std::chrono::system_clock::from_time_t(
        boost::posix_time::to_time_t(Brix::Common::Request::ToPointInTime(
            result.success_result().id_token().payload().expiration_time())));
}

// Follows one login from initiation to removal. The result and the token are kept in locals
// because both are used again: the result for a second exchange, the token text for a lookup after
// the removal.
TEST_F(AgentServiceTest, ADeviceLogsInWithASignedIdTokenAndItsTokenResolvesUntilRemoved)
{
    service->Start();

    const auto request = Initiate(Entity(Auth::DEVICE, kPc1));
    EXPECT_EQ(request.scope(), "openid entity:device");
    EXPECT_EQ(request.client_id(), "AuthenticationService");
    EXPECT_EQ(request.response_type(), Auth::AuthenticationRequest::ID_TOKEN);
    for (const auto& text : {request.state(), request.nonce()})
    {
        // Both bounds are inclusive: a text of 16 or of 32 characters passes, one of 15 or 33 does
        // not.
        EXPECT_GE(text.size(), 16u);
        EXPECT_LE(text.size(), 32u);
    }
    EXPECT_NE(request.state(), request.nonce());

    const auto result = SuccessFor(request, DeviceClaims(kPc1));
    const auto answer = Exchange(result);
    ASSERT_EQ(answer.result_type(), Auth::SUCCESS) << answer.ShortDebugString();
    // Refers into `answer`, which lives to the end of the test, so the text can still be used
    // after the register has dropped the token.
    const auto& token = answer.success_response().session_token().token_value();
    EXPECT_FALSE(token.empty());
    EXPECT_FALSE(answer.success_response().new_collision_token().empty());

    const auto resolved = service->GetSessionTokenEntity(TokenRequest(token));
    ASSERT_EQ(resolved.result_type(), Auth::SUCCESS) << resolved.ShortDebugString();
    EXPECT_EQ(resolved.success_result().entity().type(), Auth::DEVICE);
    EXPECT_EQ(resolved.success_result().entity().device_entity_claims().uuid().uuid(), kPc1);

    // The session served its one exchange.
    const auto again = Exchange(result);
    // The result is the same one that succeeded above, with its signature intact. It is refused
    // for its state alone, because the first exchange used up the session.
    EXPECT_EQ(again.failure_response().error_type(), ErrorType::INVALID_REQUEST);
    EXPECT_EQ(again.failure_response().error_description(),
              "State of the authentication success result is not recognized by te server.");

    // Removal names the device, not the token. The lookup that follows uses the unchanged token
    // text, so its failure shows that the device's token went with it.
    service->RemoveEntitySessionToken(Entity(Auth::DEVICE, kPc1));
    const auto removed = service->GetSessionTokenEntity(TokenRequest(token));
    EXPECT_EQ(removed.result_type(), Auth::FAILURE);
    EXPECT_EQ(removed.error_result().error_code(), Auth::GetSessionTokenEntityResponseError::INVALID_TOKEN);
}

// Takes the service through three states of its key: none yet, a fetch that failed, and a fetch
// that worked. Each exchange starts with a fresh initiation, so an old state cannot be the cause
// of a refusal.
TEST_F(AgentServiceTest, TheKeyIsTheIdentityVerifiersAndIsFetchedAgainOnIssuedCertificates)
{
    // Before Start the key is empty: the register's signatures do not match.
    auto early = Exchange(SuccessFor(Initiate(Entity(Auth::DEVICE, kPc1)), DeviceClaims(kPc1)));
    EXPECT_EQ(early.failure_response().error_description(), "Signature doesn't match.");

    // A valid bus response, but not the key response that the service asks for. It is set before
    // Start, which makes the first key request.
    keyResponder->answer = [] { return std::make_shared<Msg::CGetSessionTokenEntityResponse>(); };
    try
    {
        service->Start();
        // Reached only if Start does not throw. FAIL records the failure and leaves the test body,
        // so the steps below do not run on a service in the wrong state.
        FAIL() << "a response of another class is no key";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(),
                     "CAuthenticationAgentService::Start : unable to retrieve public key for "
                     "verifying id tokens.");
    }
    // The failed Start leaves the service able to answer, still without a key that matches, so the
    // outcome is the same as before Start.
    EXPECT_EQ(Exchange(SuccessFor(Initiate(Entity(Auth::DEVICE, kPc1)), DeviceClaims(kPc1)))
                  .failure_response()
                  .error_description(),
              "Signature doesn't match.");

    keyResponder->answer = [this]
    {
        auto response = std::make_shared<Msg::CGetPublicKeyResponse>();
        response->SetPublicKey(idTokens->GetTokenSecret());
        return response;
    };
    // Start is not called again: the notice of an issued certificate is enough to make the service
    // ask for the key.
    service->OnCertificateIssued();
    // One request came from the failed Start and one from OnCertificateIssued. The exchanges made
    // none, so the key is not fetched per login.
    EXPECT_EQ(keyResponder->requests, 2);
    EXPECT_EQ(Exchange(SuccessFor(Initiate(Entity(Auth::DEVICE, kPc1)), DeviceClaims(kPc1))).result_type(),
              Auth::SUCCESS);
}

// Each row turns a fresh request for kPc2 into a result, and the loop exchanges it and compares
// the answer. A new row needs a name, a function that makes the result, and the outcome it
// expects.
TEST_F(AgentServiceTest, TokenRequestsAreAnsweredWithTheirErrorTypeAndText)
{
    service->Start();
    struct Case
    {
        const char* name;
        // Makes the result to exchange after a fresh initiation for kPc2.
        std::function<Auth::AuthenticationResult(AgentServiceTest&, const Auth::AuthenticationRequest&)> make;
        Auth::ResultType resultType;
        // Compared only when a failure is expected. Rows that expect success have to fill in this
        // and the text, but the loop leaves them unread.
        ErrorType::GetSessionTokenErrorType error;
        std::string text;
    };
    // Builds a row's function for claims that the register would not sign: the result is first
    // signed for kPc2, then given `claims` and signed again. The inner lambda copies `claims`,
    // because it runs long after the argument is gone.
    const auto signedFor = [](const Auth::EntityClaims& claims)
    {
        return [claims](AgentServiceTest& t, const Auth::AuthenticationRequest& r)
        { return t.ResignedFor(t.SuccessFor(r, DeviceClaims(kPc2)), claims); };
    };
    const std::vector<Case> cases = {
        {"expires this second",
         [](AgentServiceTest& t, const Auth::AuthenticationRequest& r)
         {
             // The token is made first, as its expiry is read from it. With `now` equal to the
             // expiry the token is still accepted, so the limit is inclusive; the next row goes
             // one second further and is refused.
             auto result = t.SuccessFor(r, DeviceClaims(kPc2));
             t.now = Expiry(result);
             return result;
         },
         Auth::SUCCESS, ErrorType::INVALID_REQUEST, ""},
        {"expired by one second",
         [](AgentServiceTest& t, const Auth::AuthenticationRequest& r)
         {
             auto result = t.SuccessFor(r, DeviceClaims(kPc2));
             t.now = Expiry(result) + std::chrono::seconds(1);
             return result;
         },
         Auth::FAILURE, ErrorType::INVALID_TOKEN, "ID token has expired."},
        {"unknown state",
         [](AgentServiceTest& t, Auth::AuthenticationRequest r)
         {
             // Taken by value so that the state can be changed. Nonce, client id and signature
             // remain right, which leaves the state as the only cause of the refusal.
             r.set_state("not-handed-out");
             return t.SuccessFor(r, DeviceClaims(kPc2));
         },
         Auth::FAILURE, ErrorType::INVALID_REQUEST,
         "State of the authentication success result is not recognized by te server."},
        {"success without its result",
         [](AgentServiceTest&, const Auth::AuthenticationRequest& r)
         {
             // Starts as a failure result and then only its type is switched, so it claims success
             // while the success part is not set. The state is a known one, but it sits in the
             // failure part.
             auto result = FailureFor(r.state(), "denied");
             result.set_result_type(Auth::SUCCESS);
             return result;
         },
         Auth::FAILURE, ErrorType::INVALID_REQUEST,
         "Authentication success result is expected, but is not set."},
        {"failure of a known state",
         [](AgentServiceTest&, const Auth::AuthenticationRequest& r)
         { return FailureFor(r.state(), "denied"); },
         Auth::FAILURE, ErrorType::AUTHENICATION_FAILED,
         "Session token was not created because of failed authentication."},
        {"failure of an unknown state",
         [](AgentServiceTest&, const Auth::AuthenticationRequest&)
         { return FailureFor("not-handed-out", "denied"); },
         Auth::FAILURE, ErrorType::INVALID_REQUEST,
         "State of the authentication failure result is not recognized by te server."},
        {"failure without a state",
         [](AgentServiceTest&, const Auth::AuthenticationRequest&) { return FailureFor("", "denied"); },
         Auth::FAILURE, ErrorType::INVALID_REQUEST,
         "Authentication failure result is missing a required parameter."},
        {"claims of a console user", signedFor(LocalUserClaims(Auth::STAFF_USER, UuidText(77))),
         Auth::FAILURE, ErrorType::SERVER_ERROR, "Service failed with an unexpected error."},
        {"claims of a local user", signedFor(LocalUserClaims(Auth::LOCAL_USER, UuidText(78))), Auth::SUCCESS,
         ErrorType::INVALID_REQUEST, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Undoes what the expiry rows did to the clock. Without it, the rows after them would run
        // with `now` past the expiry of their tokens.
        now = issued;
        const auto request = Initiate(Entity(Auth::DEVICE, kPc2));
        // The row's function runs before the exchange, so a change it makes to `now` is in force
        // when the service checks the token.
        const auto answer = Exchange(c.make(*this, request));
        // A device token left from one row would make another login of kPc2 within the minute fail
        // as already in use. The removal stands before the checks so that the `continue` below
        // cannot skip it; `answer` is a copy and is not affected.
        Database().SessionTokens()->RemoveEntitySessionTokens(Entity(Auth::DEVICE, kPc2));
        EXPECT_EQ(answer.result_type(), c.resultType) << answer.ShortDebugString();
        if (c.resultType == Auth::SUCCESS)
        {
            EXPECT_FALSE(answer.success_response().session_token().token_value().empty());
            continue;
        }
        EXPECT_EQ(answer.failure_response().error_type(), c.error);
        EXPECT_EQ(answer.failure_response().error_description(), c.text);
    }
}

TEST_F(AgentServiceTest, AnExpiredRequestIsRefusedAndLeavesItsSessionForTheNextExchange)
{
    service->Start();
    const auto request = Initiate(Entity(Auth::DEVICE, kPc3));
    const auto result = SuccessFor(request, DeviceClaims(kPc3));
    // Built by hand because Exchange would stamp it with the current time.
    Auth::RPCGetSessionTokenRequest late;
    *late.mutable_authentication_result() = result;
    // 31 seconds is one more than the 30 that the fixture gives the expiration handler. The system
    // clock is used here, since the age of a request does not follow the fixture's `now`.
    const auto refused =
        service->GetSessionToken(late, Utc(std::chrono::system_clock::from_time_t(std::time(nullptr) - 31)));
    EXPECT_EQ(refused.failure_response().error_type(), ErrorType::TEMPORARILY_UNAVAILABLE);
    EXPECT_EQ(refused.failure_response().error_description(), "Request was not retrieved from bus on time");

    // The very same result now succeeds, so the refusal came before the session was used up. After
    // a successful exchange the state would no longer be recognised.
    EXPECT_EQ(Exchange(result).result_type(), Auth::SUCCESS);
}

TEST_F(AgentServiceTest, ASecondDeviceTokenWithinAMinuteIsInUseAndALocalUserLacksADeviceEntity)
{
    service->Start();
    const auto first = Exchange(SuccessFor(Initiate(Entity(Auth::DEVICE, kPc1)), DeviceClaims(kPc1)));
    ASSERT_EQ(first.result_type(), Auth::SUCCESS);
    // A new initiation gives this login its own state and nonce, so the refusal comes from the
    // token that kPc1 already holds and not from a used session.
    const auto second = Exchange(SuccessFor(Initiate(Entity(Auth::DEVICE, kPc1)), DeviceClaims(kPc1)));
    EXPECT_EQ(second.failure_response().error_type(), ErrorType::TEMPORARILY_UNAVAILABLE);
    EXPECT_EQ(second.failure_response().error_description(), "Token for entity already in use.");

    // Signed for device claims first, as the register signs no others, then changed to the user's
    // claims and signed again. The user's device is kPc1, whose token is still in use, yet that
    // does not block the user's login.
    const auto user =
        Exchange(ResignedFor(SuccessFor(Initiate(Entity(Auth::LOCAL_USER, UuidText(90))), DeviceClaims(kPc1)),
                             LocalUserClaims(Auth::LOCAL_USER, UuidText(90))));
    ASSERT_EQ(user.result_type(), Auth::SUCCESS);
    // Both collision tokens stay empty for a local user, whereas the first test expects a new one
    // for a device.
    EXPECT_TRUE(user.success_response().old_collision_token().empty());
    EXPECT_TRUE(user.success_response().new_collision_token().empty());
    const auto resolved =
        service->GetSessionTokenEntity(TokenRequest(user.success_response().session_token().token_value()));
    // The token was issued a moment ago, yet it does not resolve, and the status tells why: there
    // is no device entity to return for it.
    EXPECT_EQ(resolved.error_result().error_code(), Auth::GetSessionTokenEntityResponseError::INVALID_TOKEN);
    EXPECT_EQ(resolved.error_result().token_status(), Auth::TOKEN_MISSING_ENTITY);

    const auto unknown = service->GetSessionTokenEntity(TokenRequest("never issued"));
    EXPECT_EQ(unknown.error_result().error_code(), Auth::GetSessionTokenEntityResponseError::INVALID_TOKEN);
    // The exact status is left open; the test requires only that a token that was never issued
    // does not count as valid.
    EXPECT_NE(unknown.error_result().token_status(), Auth::TOKEN_VALID);
}

// Runs without Start, because initiating a login needs no key; only the exchange checks a
// signature.
TEST_F(AgentServiceTest, OnlyDevicesAndLocalUsersMayInitiate)
{
    Auth::RPCInitiateAuthenticationRequest request;
    *request.mutable_entity_id() = Entity(Auth::STAFF_USER, kWriter);
    try
    {
        // An entity of the wrong type is answered with an exception, not with a failure response,
        // so the check is on the text of the error. Only its beginning is compared, as the
        // entity's details follow it.
        service->InitiateAuthentication(request, Now());
        FAIL() << "a console user has no agent login";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_THAT(error.what(), HasSubstr("Unsupported entity=["));
    }
    // The last part of the scope follows the entity type: `local_user` here, `device` for the
    // computer in the first test.
    EXPECT_EQ(Initiate(Entity(Auth::LOCAL_USER, UuidText(5))).scope(), "openid entity:local_user");
}

}  // namespace
}  // namespace Brix::Testing
