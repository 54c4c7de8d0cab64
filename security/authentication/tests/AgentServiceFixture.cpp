/*
 * Stands up the agent authentication service and its surroundings before a test and offers the
 * steps of a login as helpers. The service asks for its key through `sender`, the responder
 * answers from `idTokens`, and the same `idTokens` signs the results, so service and helpers share
 * one secret. A login runs Initiate, then SuccessFor with the request it returned, then Exchange.
 * The fields `issued` and `now` act as clocks and are read through lambdas at the time of the
 * call. SetUp leaves the service unstarted, so a test must let it fetch the key, normally through
 * Start, before a signature can match.
 */
#include "security/authentication/tests/AgentServiceFixture.h"

#include <ctime>

#include "Services/Authentication/credential.pb.h"
#include "Services/Authentication/hardware.pb.h"
#include "database/mappers/authentication/testing/DeviceTree.h"
#include "database/mappers/authentication/testing/TestFingerprints.h"
#include "database/security/CredentialStorage.h"
#include "database/security/DeviceStorage.h"
#include "database/security/SessionTokenRegister.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/utilities/RandomGenerator.h"
#include "infrastructure/utilities/request/ExpirationHandler.h"
#include "kernel/module/FunctionCallMessageProcessor.h"
#include "kernel/module/SynchronousFunctionCall.h"
#include "kernel/testing/ModuleStop.h"
#include "messages/catalogue/Authentication.h"
#include "security/authentication/CloneDeviceHwfCache.h"
#include "security/authentication/EnrollmentResponseCache.h"
#include "security/authentication/IdTokenSigningInput.h"
#include "security/authentication/IdTokenVerifier.h"
#include "security/authentication/MessageChannel.h"
#include "security/authentication/SessionCache.h"

namespace Brix::Testing
{

namespace Auth = Brix::Common::Services::Authentication;
namespace Msg = Brix::Common::Message::Authentication;
using namespace Brix::Authentication::Server;

// The key request is added to the processor before GetMessageTypes is read for the subscription,
// so the types subscribed to include it.
void CKeyResponder::OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr&)
{
    using Call = Brix::Common::Module::CSynchronousFunctionCall<CKeyResponder, Msg::CGetPublicKeyRequest,
                                                                Brix::Common::Module::CResponse>;
    m_processor = std::make_shared<Brix::Common::Module::CFunctionCallMessageProcessor>();
    m_processor->AddFunctionCall(
        Msg::CGetPublicKeyRequest::GetClassType(),
        std::make_shared<Call>(*this,
                               [this](const std::shared_ptr<Msg::CGetPublicKeyRequest>&)
                               {
                                   // Counted before the answer is made, so a request that gets a
                                   // response of the wrong class counts too. `answer` is looked up
                                   // at each request, which lets a test replace it between two
                                   // requests.
                                   ++requests;
                                   return answer();
                               }));
    SubscribeWithProcessor(m_processor->GetMessageTypes(), m_processor);
}

// The session token cache is set up once for the suite, not per test, so what it holds carries
// over from one test to the next and SetUp has to clear it.
void AgentServiceTest::SetUpTestSuite()
{
    EnrollmentDatabaseTest::SetUpTestSuite();
    Database().SessionTokens()->InitSessionTokenCache("AuthenticationModule");
}

void AgentServiceTest::SetUp()
{
    EnrollmentDatabaseTest::SetUp();
    // The register's cache outlives the rows that the reset deleted.
    for (const auto& computer :
         {Devices::kPc1, Devices::kPc2, Devices::kPc3, Devices::kPcLab, Devices::kPcLabElsewhere})
        Database().SessionTokens()->RemoveEntitySessionTokens(Entity(Auth::DEVICE, computer));

    // Whole seconds make comparisons with a token's expiry exact: a start at 12:00:00.700 becomes
    // 12:00:00, and a test can then step `now` to the expiry or one second past it.
    issued = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    now = issued;
    const auto random = Brix::Common::Library::Random::MakeSharedRandomGenerator();
    const auto verifier = std::make_shared<CIdTokenVerifier>();
    // The register reads `issued` through the lambda, so a changed issue time applies to the
    // tokens signed after the change.
    idTokens = std::make_shared<CIdTokenRegister>(random, Database().KeyValues(), verifier,
                                                  [this] { return issued; });

    keyResponder = std::make_shared<CKeyResponder>();
    // The secret is fetched when the request arrives, not here. Tests that want another answer
    // assign a new function before the service asks.
    keyResponder->answer = [this]
    {
        auto response = std::make_shared<Msg::CGetPublicKeyResponse>();
        response->SetPublicKey(idTokens->GetTokenSecret());
        return response;
    };
    // The module through which the service's requests leave and replies return. Besides the key
    // response it lists the class that one test sends back in place of a key. The list is filled
    // in before Initialize.
    sender = std::make_shared<CTestModule>("AgentService");
    sender->responseTypes = {Msg::CGetPublicKeyResponse::GetClassType(),
                             Msg::CGetSessionTokenEntityResponse::GetClassType()};
    keyResponder->Initialize(resources.collection);
    sender->Initialize(resources.collection);
    keyResponder->Start();
    sender->Start();
    // The channel holds the fixture by pointer and sends through `sender`, so `sender` has to live
    // as long as the service that owns this channel.
    auto channel = std::make_shared<CMessageChannel>(
        [this](const auto& message) { sender->SendMessage(message); }, nullptr, sender->GetReplyProcessor());

    boost::shared_ptr<Service::SessionCache> sessions(
        new CSessionCache<std::string, CAuthenticationSessionData>("AuthenticationModule",
                                                                   "CAuthenticationAgentService"));
    // The test of an expired request depends on this 30: it passes a reception time 31 seconds
    // back and expects a refusal.
    const auto expiration = std::make_shared<Brix::Common::Request::CExpirationHandler>(
        Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
            Brix::Common::TraceLog::LoggerScope::Authentication),
        30);
    const auto cloneCache =
        std::make_shared<CCloneDeviceHwfCache>(5, std::chrono::hours(1), Database().Devices(), nullptr);
    // Kept as a member as well as handed to the service, so a test can reach the very cache that
    // the service uses.
    enrollmentResponses = std::make_shared<CEnrollmentResponseCache>(100, 3600u);
    // The last argument is the service's clock. It reads `now` on each call, so a test moves the
    // service's time by assigning the field, without building a new service.
    service = std::make_shared<Service>(channel, random, Database().Devices(), Database().Credentials(),
                                        Database().SessionTokens(), sessions, enrollmentResponses, expiration,
                                        cloneCache, verifier, [this] { return now; });
}

// Released in the reverse order of use: the service goes first because its channel sends through
// `sender`, and the responder goes last because it answers what `sender` sends.
void AgentServiceTest::TearDown()
{
    service.reset();
    StopAndRelease(sender);
    StopAndRelease(keyResponder);
}

Brix::Common::DataDefinition::Common::UTCTime AgentServiceTest::Utc(
    std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    Brix::Common::DataDefinition::Common::UTCTime utc;
    // The C library counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2
    // and becomes 2024 and 3. The other parts need no shift.
    utc.set_year(parts.tm_year + 1900);
    utc.set_month(parts.tm_mon + 1);
    utc.set_day(parts.tm_mday);
    utc.set_hour(parts.tm_hour);
    utc.set_minute(parts.tm_min);
    utc.set_second(parts.tm_sec);
    return utc;
}

// Independent of the field `now`: a test can move the service's clock to a token's expiry and the
// reception time of its request still stays current.
Brix::Common::DataDefinition::Common::UTCTime AgentServiceTest::Now()
{
    return Utc(std::chrono::system_clock::now());
}

Auth::EntityIdentification AgentServiceTest::Entity(Auth::EntityType type, const std::string& uuid)
{
    Auth::EntityIdentification entity;
    entity.set_type(type);
    entity.mutable_uuid()->set_uuid(uuid);
    return entity;
}

// A refusal is recorded without ending the test, and the caller then gets a request with default
// values. An exception from the service passes through to the caller.
Auth::AuthenticationRequest AgentServiceTest::Initiate(const Auth::EntityIdentification& entity)
{
    Auth::RPCInitiateAuthenticationRequest request;
    *request.mutable_entity_id() = entity;
    const auto response = service->InitiateAuthentication(request, Now());
    EXPECT_EQ(response.result_type(), Auth::SUCCESS);
    return response.success_ressponse().authentication_request();
}

Auth::EntityClaims AgentServiceTest::DeviceClaims(const std::string& uuid)
{
    Auth::EntityClaims claims;
    claims.set_type(Auth::DEVICE);
    claims.mutable_device_entity_claims()->mutable_uuid()->set_uuid(uuid);
    return claims;
}

// State, client id and nonce are copied from `request`, which ties the result to the session that
// Initiate opened.
Auth::AuthenticationResult AgentServiceTest::SuccessFor(const Auth::AuthenticationRequest& request,
                                                        const Auth::EntityClaims& claims)
{
    Auth::AuthenticationResult result;
    result.set_result_type(Auth::SUCCESS);
    auto& success = *result.mutable_success_result();
    success.set_state(request.state());
    idTokens->IssueIdToken("IdentityVerifier", request.client_id(), request.nonce(), claims,
                           *success.mutable_id_token());
    return result;
}

// Works on its own copy, so the caller's result stays as it was. The claims are replaced before
// the signature is computed, since it covers header and payload; in the other order it would
// belong to the old claims. State and nonce are kept.
Auth::AuthenticationResult AgentServiceTest::ResignedFor(Auth::AuthenticationResult result,
                                                         const Auth::EntityClaims& claims)
{
    auto& token = *result.mutable_success_result()->mutable_id_token();
    *token.mutable_payload()->mutable_claims() = claims;
    token.set_signature(CIdTokenVerifier().ComputeSignature(
        IdTokenSigningInput(token.header(), token.payload()), idTokens->GetTokenSecret()));
    return result;
}

// The state is taken as given and not checked, so tests can pass one that was never handed out, or
// an empty one.
Auth::AuthenticationResult AgentServiceTest::FailureFor(const std::string& state, const std::string& text)
{
    Auth::AuthenticationResult result;
    result.set_result_type(Auth::FAILURE);
    result.mutable_failure_result()->set_state(state);
    result.mutable_failure_result()->set_error_description(text);
    return result;
}

// The request is stamped with the current time, so a test of a late request has to call
// GetSessionToken itself.
Auth::RPCGetSessionTokenResponse AgentServiceTest::Exchange(const Auth::AuthenticationResult& result)
{
    Auth::RPCGetSessionTokenRequest request;
    *request.mutable_authentication_result() = result;
    return service->GetSessionToken(request, Now());
}

// The credentials come first because AddDevice takes the value that GenerateCredentials returns.
// The password is read from the first authenticator that the call put into `credential`, so there
// must be at least one.
std::string AgentServiceTest::EnrollDevice(const std::string& uuid)
{
    Auth::Credential credential;
    const auto stored = Database().Credentials()->GenerateCredentials(Entity(Auth::DEVICE, uuid), credential);
    Auth::DeviceEntity device;
    device.mutable_uuid()->set_uuid(uuid);
    Auth::Hardware hardware;
    Database().Devices()->AddDevice(device, hardware, Devices::Machine("machine-" + uuid), {}, stored);
    return credential.authenticators(0).value();
}

}  // namespace Brix::Testing
