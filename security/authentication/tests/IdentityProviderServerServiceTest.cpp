/*
 * Checks both steps of the identity provider against real device and credential storages: a proof
 * hands out a state, and a validation spends it together with the submitted authenticators. The
 * fixture enrols one device, keeps its plain password and shares the random generator and session
 * cache with the provider, so tests can count draws and look up sessions. Most validations go
 * through a helper that first takes a fresh proof, because a state can be used once. The remaining
 * tests build submissions by hand to repeat or invent a state.
 */
#include "security/authentication/IdentityProviderServerService.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <memory>
#include <string>
#include <vector>

#include "Services/Authentication/entity.pb.h"
#include "Services/Authentication/hardware.pb.h"
#include "database/security/CredentialStorage.h"
#include "database/security/DeviceStorage.h"
#include "kernel/testing/LogCapture.h"
#include "pki/testing/ProjectScrambleKeyTable.h"
#include "security/authentication/MessageChannel.h"
#include "security/authentication/SessionCache.h"
#include "security/authentication/testing/EnrollmentDatabase.h"
#include "security/authentication/tests/IdentityTestDoubles.h"

namespace Brix::Testing
{
namespace
{

namespace Auth = Brix::Common::Services::Authentication;
using namespace Brix::Testing::Devices;
using Brix::Authentication::Server::CIdentityProviderServerService;
using Brix::Authentication::Server::CSessionCache;
using ProofError = Auth::ProofIdentityFailureResponse;
using ValidateError = Auth::ValidateAuthenticatorsFailureResponse;
using ProofCache = CSessionCache<std::string, Auth::ProofIdentityRequest>;

Auth::ProofIdentityRequest ProofOf(Auth::EntityType type)
{
    Auth::ProofIdentityRequest request;
    request.set_entity_type(type);
    return request;
}

Auth::EntityIdentification Entity(Auth::EntityType type, const std::string& uuid)
{
    Auth::EntityIdentification entity;
    entity.set_type(type);
    entity.mutable_uuid()->set_uuid(uuid);
    return entity;
}

// The state must come from a proof of the same entity type for the validation to get as far as the
// authenticators. An empty list of values still gives a submission with an entity, but with no
// authenticators in it.
Auth::ValidateAuthenticatorsRequest Submission(const std::string& state,
                                               const Auth::EntityIdentification& entity,
                                               const std::vector<std::string>& values)
{
    Auth::ValidateAuthenticatorsRequest request;
    auto* submission = request.mutable_authenticators_submission();
    submission->set_state(state);
    *submission->mutable_credential()->mutable_entity_id() = entity;
    for (const auto& value : values)
    {
        auto* authenticator = submission->mutable_credential()->add_authenticators();
        authenticator->set_type(Auth::Authenticator::SHARED_PASSWORD);
        authenticator->set_value(value);
    }
    return request;
}

void ExpectRefused(const Auth::ValidateAuthenticatorsResponse& answer,
                   ValidateError::ValidateAuthenticatorsErrorType type, const std::string& description)
{
    EXPECT_EQ(answer.result_type(), Auth::FAILURE);
    EXPECT_FALSE(answer.has_success_response());
    // Comparing the names rather than the numbers makes a mismatch readable in the test output.
    EXPECT_EQ(ValidateError::ValidateAuthenticatorsErrorType_Name(answer.failure_response().error_type()),
              ValidateError::ValidateAuthenticatorsErrorType_Name(type));
    EXPECT_EQ(answer.failure_response().error_description(), description);
}

// The provider over the real device and credential storages on MariaDB;
// "pc-1" is enrolled with a fresh shared password before each test.
class IdentityProviderTest : public EnrollmentDatabaseTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the enrolment below already uses the storages.
        EnrollmentDatabaseTest::SetUp();
        // Shared passwords and the token secret are stored scrambled.
        InstallProjectScrambleKeyTable();
        password = Enrol(kPc1, Machine("pc-1"));
        // The provider sends nothing; its channel is only closed.
        provider = std::make_shared<CIdentityProviderServerService>(
            std::make_shared<Brix::Authentication::Server::CMessageChannel>([](const auto&) {}, nullptr,
                                                                            nullptr),
            random, Database().Devices(), Database().Credentials(), proofs);
    }

    /// Enrols the computer as the enrolment does and answers its plain shared password.
    static std::string Enrol(const std::string& computer, const DeviceFingerprint& fingerprint)
    {
        Auth::Credential credential;
        // The call gives back two things: the plain credential through its second argument, from
        // which the password is read for the tests, and a result that ties the device to its
        // credentials when passed to AddDevice.
        const auto stored =
            Database().Credentials()->GenerateCredentials(Entity(Auth::DEVICE, computer), credential);
        Auth::DeviceEntity device;
        device.mutable_uuid()->set_uuid(computer);
        Auth::Hardware hardware;
        Database().Devices()->AddDevice(device, hardware, fingerprint, {}, stored);
        return credential.authenticators(0).value();
    }
    /// A provider state for the entity type.
    std::string Proof(Auth::EntityType type = Auth::DEVICE)
    {
        // A fatal ASSERT cannot be used in a function that returns a value. After a failed proof
        // this goes on and returns an empty state, so the check that follows will fail as well.
        const auto answer = provider->ProofIdentity(ProofOf(type));
        EXPECT_EQ(answer.result_type(), Auth::SUCCESS) << answer.ShortDebugString();
        return answer.success_response().authenticators_request().state();
    }
    Auth::ValidateAuthenticatorsResponse Validate(const Auth::EntityIdentification& entity,
                                                  const std::vector<std::string>& values,
                                                  Auth::EntityType proofType = Auth::DEVICE)
    {
        // The proof runs as part of each call, so two calls in a row do not compete for one state.
        // Passing a proof type other than the entity's own provokes the type mismatch.
        return provider->ValidateAuthenticators(Submission(Proof(proofType), entity, values));
    }

    CLogCapture log;
    std::string password;
    std::shared_ptr<CCountingRandom> random = std::make_shared<CCountingRandom>();
    // The provider gets this same cache, so a lookup here shows exactly which sessions it has
    // opened.
    boost::shared_ptr<ProofCache> proofs =
        boost::make_shared<ProofCache>("AuthenticationModule", "CIdentityProviderServerService");
    std::shared_ptr<CIdentityProviderServerService> provider;
};

TEST_F(IdentityProviderTest, ProofAsksDevicesAndLocalUsersForOneSharedPassword)
{
    for (const auto type : {Auth::DEVICE, Auth::LOCAL_USER})
    {
        SCOPED_TRACE(Auth::EntityType_Name(type));
        const auto answer = provider->ProofIdentity(ProofOf(type));
        ASSERT_EQ(answer.result_type(), Auth::SUCCESS);
        const auto& request = answer.success_response().authenticators_request();
        EXPECT_EQ(request.entity_id().type(), type);
        // The provider knows only the type at this point; which entity it is comes with the
        // submission.
        EXPECT_FALSE(request.entity_id().has_uuid());
        ASSERT_EQ(request.authenticators_size(), 1);
        EXPECT_EQ(request.authenticators(0).type(), Auth::Authenticator::SHARED_PASSWORD);
        EXPECT_TRUE(request.authenticators(0).value().empty());
        // The state handed out is the cache key, and the cached request keeps the type that the
        // later submission is compared with.
        const auto cached = proofs->Get(request.state());
        ASSERT_FALSE(cached.isNull());
        EXPECT_EQ(cached->entity_type(), type);
    }
    // Two proofs with free states cost one draw each.
    EXPECT_EQ(random->draws, 2);
}

TEST_F(IdentityProviderTest, ProofOfOtherEntityTypesIsRefusedWithoutSession)
{
    for (const auto type : {Auth::ENTITY_UNSPECIFIED, Auth::STAFF_USER, Auth::DOMAIN_USER})
    {
        SCOPED_TRACE(Auth::EntityType_Name(type));
        const auto answer = provider->ProofIdentity(ProofOf(type));
        EXPECT_EQ(answer.result_type(), Auth::FAILURE);
        EXPECT_EQ(answer.failure_response().error_type(), ProofError::INVALID_REQUEST);
        EXPECT_EQ(answer.failure_response().error_description(), "Entity type of the request is not valid.");
    }
    // No draw means the type is checked before a state is generated, so a refused proof leaves no
    // session behind.
    EXPECT_EQ(random->draws, 0);
}

TEST_F(IdentityProviderTest, TwentyTakenStatesAreAServerError)
{
    // Every draw now gives the same text. The first proof takes it with draw 1, and the second
    // finds it taken on draws 2 to 21 and gives up, which makes the total of 21 below.
    random->fixed = "one-state-for-everyone";
    Proof();
    const auto answer = provider->ProofIdentity(ProofOf(Auth::DEVICE));
    EXPECT_EQ(answer.result_type(), Auth::FAILURE);
    EXPECT_EQ(answer.failure_response().error_type(), ProofError::SERVER_ERROR);
    EXPECT_EQ(answer.failure_response().error_description(), "Service failed with an unexpected error.");
    EXPECT_EQ(random->draws, 21);
    // Giving up must not remove the session that holds the state, since it belongs to the first
    // proof.
    EXPECT_FALSE(proofs->Get("one-state-for-everyone").isNull());
}

TEST_F(IdentityProviderTest, TheStoredSharedPasswordAuthenticatesTheDevice)
{
    const auto answer = Validate(Entity(Auth::DEVICE, kPc1), {password});

    ASSERT_EQ(answer.result_type(), Auth::SUCCESS) << answer.ShortDebugString();
    const auto& claims = answer.success_response().entity_claims();
    EXPECT_EQ(claims.type(), Auth::DEVICE);
    EXPECT_EQ(claims.device_entity_claims().uuid().uuid(), kPc1);
}

TEST_F(IdentityProviderTest, SubmissionsThatDoNotMatchTheStoredOnesAreRefused)
{
    std::string changed = password;
    // Flipping the lowest bit changes the byte whatever its value and keeps the length, so only
    // the comparison of content can refuse it.
    changed.back() ^= 1;
    const auto device = Entity(Auth::DEVICE, kPc1);
    // The rows separate three stages of refusal: the type against the proof, the device lookup,
    // and the comparison of authenticators. Only the type mismatch counts as an invalid request;
    // the others are denied access.
    const struct
    {
        const char* name;
        Auth::EntityIdentification entity;
        std::vector<std::string> values;
        ValidateError::ValidateAuthenticatorsErrorType type;
        std::string description;
    } cases[] = {
        {"one byte differs", device, {changed}, ValidateError::ACCESS_DENIED, "Entity is not authenticated."},
        {"one byte longer",
         device,
         {password + "x"},
         ValidateError::ACCESS_DENIED,
         "Entity is not authenticated."},
        {"one byte shorter",
         device,
         {password.substr(1)},
         ValidateError::ACCESS_DENIED,
         "Entity is not authenticated."},
        {"empty", device, {""}, ValidateError::ACCESS_DENIED, "Entity is not authenticated."},
        {"two submitted",
         device,
         {password, password},
         ValidateError::ACCESS_DENIED,
         "Entity is not authenticated."},
        {"none submitted", device, {}, ValidateError::ACCESS_DENIED, "Entity is not authenticated."},
        {"device not enrolled",
         Entity(Auth::DEVICE, kPc2),
         {password},
         ValidateError::ACCESS_DENIED,
         "Unknown device or hardware."},
        {"another entity type than proved",
         Entity(Auth::LOCAL_USER, kPc1),
         {password},
         ValidateError::INVALID_REQUEST,
         "Entity type in the submitted credential differs from expected entity type."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row gets its own proof for a device, which is why the row with a local user differs
        // from the proved type even though its password is right.
        ExpectRefused(Validate(c.entity, c.values), c.type, c.description);
    }
    // This line comes from the row with two submitted values: one is stored, so the counts differ
    // and the right password given twice is still refused.
    EXPECT_TRUE(
        log.Contains("ProcessValidateAuthenticatorsRequest: checking the submitted authenticators... stored "
                     "authenticator size=[1] != submitted authenticators size=[2]"));
}

TEST_F(IdentityProviderTest, MalformedOrUnknownSubmissionsAreInvalidRequests)
{
    Auth::ValidateAuthenticatorsRequest empty;
    ExpectRefused(provider->ValidateAuthenticators(empty), ValidateError::INVALID_REQUEST,
                  "Authenticators submission is expected, but is not set.");
    // Entity and password are both right here, so the unknown state alone causes the refusal.
    ExpectRefused(provider->ValidateAuthenticators(
                      Submission("never-handed-out", Entity(Auth::DEVICE, kPc1), {password})),
                  ValidateError::INVALID_REQUEST, "State of the request is not recognized by te server.");
}

TEST_F(IdentityProviderTest, AProviderStateServesOneValidationWhateverItsOutcome)
{
    for (const auto& value : {password, std::string("wrong")})
    {
        SCOPED_TRACE(value == password ? "accepted" : "refused");
        // The submission is built once and sent twice, so both attempts carry the same state.
        const auto submission = Submission(Proof(), Entity(Auth::DEVICE, kPc1), {value});
        // The first outcome is not checked here; what matters is that the state is used up after a
        // right password as well as after a wrong one.
        provider->ValidateAuthenticators(submission);
        ExpectRefused(provider->ValidateAuthenticators(submission), ValidateError::INVALID_REQUEST,
                      "State of the request is not recognized by te server.");
    }
}

TEST_F(IdentityProviderTest, UnreliableHardwareNeedsASaltedFingerprint)
{
    Database().Devices()->MarkDeviceHardwareAsUnreliable(kWriter, kPc1, [](const auto&) {});
    Auth::Hardware hardware;
    // Reading the hardware back makes sure the mark was stored; otherwise the refusal below could
    // not be put down to it.
    ASSERT_TRUE(Database().Devices()->GetHardwareByDevice(kPc1, hardware));
    ASSERT_EQ(hardware.reliability(), Auth::UNRELIABLE);
    // The password is the right one, so the refusal comes from the hardware and not from the
    // authenticators.
    ExpectRefused(Validate(Entity(Auth::DEVICE, kPc1), {password}), ValidateError::ACCESS_DENIED,
                  "Device has unreliable hardware.");

    // A salted fingerprint turns detection off; such a device passes.
    const std::string salted = Enrol(kPc2, WithSalt(Machine("pc-2"), "pc-2 salt"));
    // This device differs from the refused one in two ways: its fingerprint carries a salt and it
    // was not marked as unreliable.
    EXPECT_EQ(Validate(Entity(Auth::DEVICE, kPc2), {salted}).result_type(), Auth::SUCCESS);
}

TEST_F(IdentityProviderTest, AnEntityWithoutStoredAuthenticatorsIsNeverAuthenticated)
{
    // Only the credentials go; the device stays enrolled, so the refusals below are about
    // authenticators and not about an unknown device.
    Database().Credentials()->DeleteCredentials(Entity(Auth::DEVICE, kPc1));
    // Nothing is stored and nothing is submitted, so a plain comparison would find 0 equal to 0.
    // An empty match must not count as authentication.
    ExpectRefused(Validate(Entity(Auth::DEVICE, kPc1), {}), ValidateError::ACCESS_DENIED,
                  "Entity is not authenticated.");
    ExpectRefused(Validate(Entity(Auth::DEVICE, kPc1), {password}), ValidateError::ACCESS_DENIED,
                  "Entity is not authenticated.");
}

TEST_F(IdentityProviderTest, LocalUsersAreProvedButNeverValidated)
{
    const std::string user = UuidText(77);
    Auth::Credential credential;
    *credential.mutable_entity_id() = Entity(Auth::LOCAL_USER, user);
    auto* authenticator = credential.add_authenticators();
    authenticator->set_type(Auth::Authenticator::SHARED_PASSWORD);
    authenticator->set_value("local secret");
    // The credentials are stored directly, because the fixture's enrolment also adds a device and
    // works for devices only.
    Database().Credentials()->UpsertCredentials(credential);

    // The proof must be for a local user too, or the type check would refuse the submission before
    // the password is looked at.
    ExpectRefused(Validate(Entity(Auth::LOCAL_USER, user), {"other"}, Auth::LOCAL_USER),
                  ValidateError::ACCESS_DENIED, "Entity is not authenticated.");
    // The right password gets past the comparison and fails afterwards on the entity type, so the
    // answer changes from access denied to a server error. The two answers together show where the
    // processing stops.
    ExpectRefused(Validate(Entity(Auth::LOCAL_USER, user), {"local secret"}, Auth::LOCAL_USER),
                  ValidateError::SERVER_ERROR, "Service failed with an unexpected error.");
    EXPECT_TRUE(
        log.Contains("ValidateAuthenticatorsResponse: Authentication failed because of unexpected "
                     "error=[Unsupported entity type.]."));
}

TEST_F(IdentityProviderTest, NoSharedPasswordReachesTheTraceLog)
{
    std::string changed = password;
    // The changed password has the same length and differs in its first byte, so it takes the path
    // of a refused submission.
    changed.front() ^= 1;
    Validate(Entity(Auth::DEVICE, kPc1), {password});
    Validate(Entity(Auth::DEVICE, kPc1), {changed});
    // Without this check an empty log would let the loop pass without having tested anything.
    ASSERT_FALSE(log.Lines().empty());
    // The accepted and the refused password are both looked for, since each outcome writes its own
    // log lines.
    for (const auto& line : log.Lines())
    {
        EXPECT_EQ(line.find(password), std::string::npos) << line;
        EXPECT_EQ(line.find(changed), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace Brix::Testing
