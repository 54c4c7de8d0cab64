/*
 * Checks how kept enrolment answers are stored, repeated and forgotten. The helpers build the
 * answers to keep and turn a RequestShape into a full protobuf request, which Get compares with
 * the answer kept under the same identifier. An answer is repeated as long as the request does not
 * yet show the password, ticket or device that the answer handed out. Each test, and each row of
 * the large table, works on a cache of its own, so a look-up that drops an entry cannot affect
 * another case.
 */
#include "security/authentication/EnrollmentResponseCache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "security/authentication/EnrollmentResponses.h"

namespace Brix::Testing
{
namespace
{

using Brix::Authentication::Server::CEnrollmentResponseCache;
namespace Proto = Brix::Common::Services::Authentication;

constexpr const char* kId = "enrolment-1";
constexpr const char* kTicket = "0b7f5c2e-1d3a-4e8b-9c6f-2a1d0e9b8c7a";
constexpr const char* kOtherTicket = "7c1e9a0d-5b2f-4c3e-8d4a-6f0b1e2c3d4e";
constexpr const char* kNewDevice = "3f2e1d0c-9b8a-4c7d-8e6f-5a4b3c2d1e0f";
constexpr const char* kOtherDevice = "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d";

using Authenticators = std::vector<std::string>;  // SHARED_PASSWORD values, in order

Proto::RPCEnrollmentResponse Success(const Authenticators& passwords)
{
    Proto::RPCEnrollmentResponse response;
    response.set_result_type(Proto::SUCCESS);
    auto* credential = response.mutable_success_response()->mutable_enrollment_result()->mutable_credential();
    // Calling the mutable accessor marks entity_id as present although nothing is written into it.
    credential->mutable_entity_id();
    for (const auto& password : passwords)
    {
        auto* authenticator = credential->add_authenticators();
        authenticator->set_type(Proto::Authenticator::SHARED_PASSWORD);
        authenticator->set_value(password);
    }
    return response;
}

// The ticket is written by the server's own builder, so the cache is tested against the layout
// that builder really produces.
Proto::RPCEnrollmentResponse CloneSuspended(const std::string& ticket)
{
    Proto::RPCEnrollmentResponse response;
    Brix::Authentication::Server::SetCreationSuspendedResponse(response, ticket);
    return response;
}

Proto::RPCEnrollmentResponse Pending(const std::string& device)
{
    Proto::RPCEnrollmentResponse response;
    Brix::Authentication::Server::SetRegistrationPendingResponse(response, device);
    return response;
}

// This failure carries neither a ticket nor a new device, so a later request has nothing to show
// for it. The table expects such an answer not to be repeated.
Proto::RPCEnrollmentResponse NotOnTime()
{
    Proto::RPCEnrollmentResponse response;
    Brix::Authentication::Server::SetFailureResponse(
        response, "Request was not processed on time",
        Proto::DeviceEnrollmentFailureResult::TEMPORARILY_UNAVAILABLE);
    return response;
}

// An absent optional leaves its field out of the request, which differs from a present but empty
// one: Bare() gives no credential at all, while Passwords({}) gives a credential without
// authenticators.
struct RequestShape
{
    std::optional<Authenticators> credential;  // absent: no credential at all
    std::optional<std::string> ticket;
    std::optional<std::string> newDevice;
};

RequestShape Bare()
{
    return RequestShape();
}

RequestShape Passwords(Authenticators passwords)
{
    RequestShape shape;
    shape.credential = std::move(passwords);
    return shape;
}

RequestShape Ticket(std::string ticket)
{
    RequestShape shape;
    shape.ticket = std::move(ticket);
    return shape;
}

RequestShape NewDevice(std::string device)
{
    RequestShape shape;
    shape.newDevice = std::move(device);
    return shape;
}

// The identifier defaults to kId, the key under which the table's answers are kept. Tests with
// several entries pass their own.
Proto::RPCEnrollmentRequest Request(const RequestShape& shape, const std::string& id = kId)
{
    Proto::RPCEnrollmentRequest request;
    request.set_enrollment_id(id);
    auto* enrollment = request.mutable_request();
    if (shape.credential)
    {
        auto* credential = enrollment->mutable_credential();
        for (const auto& password : *shape.credential)
        {
            auto* authenticator = credential->add_authenticators();
            authenticator->set_type(Proto::Authenticator::SHARED_PASSWORD);
            authenticator->set_value(password);
        }
    }
    // The device request and its fingerprint are present for every shape, so two requests with the
    // same identifier differ only in the fields their shapes name.
    auto* device = enrollment->mutable_device_request();
    device->mutable_fingerprint();
    // The mutable accessors create the nested messages on the way down, so they are called only
    // when the shape holds a value. Otherwise a request without a ticket or device would look as
    // if it had one.
    if (shape.ticket)
        device->mutable_clonning_validation()->mutable_uuid()->set_uuid(*shape.ticket);
    if (shape.newDevice)
        device->mutable_new_device_uuid()->set_uuid(*shape.newDevice);
    return request;
}

TEST(EnrollmentResponseCacheTest, NothingKeptNothingRepeated)
{
    CEnrollmentResponseCache cache(10, 3600);
    Proto::RPCEnrollmentResponse out;
    EXPECT_FALSE(cache.Get(Request(Bare()), out));
}

// Whether a kept answer is repeated for the request that arrives, and whether
// it is still kept afterwards.
TEST(EnrollmentResponseCacheTest, KeptAnswerIsRepeatedUntilTheRequestShowsItWasTaken)
{
    // Holds a ticket and a new device together to find out which one counts. The request shows the
    // matching device but no ticket, and the answer is still repeated, so a match on the device
    // does not settle it while a ticket is there.
    Proto::RPCEnrollmentResponse bothIds = CloneSuspended(kTicket);
    bothIds.mutable_failure_response()
        ->mutable_enrollment_result()
        ->mutable_device_failure_result()
        ->mutable_new_device_uuid()
        ->set_uuid(kNewDevice);
    // The success branch is present but has no credential, so there is no password to wait for and
    // the answer is not repeated.
    Proto::RPCEnrollmentResponse noCredential;
    noCredential.set_result_type(Proto::SUCCESS);
    noCredential.mutable_success_response();

    const struct
    {
        const char* name;
        Proto::RPCEnrollmentResponse kept;
        RequestShape request;
        bool repeated;
    } cases[] = {
        {"success, request without credential", Success({"v"}), Bare(), true},
        {"success, request without the authenticator", Success({"v"}), Passwords({}), true},
        {"success, request with another password", Success({"v"}), Passwords({"w"}), true},
        {"success, request with the password", Success({"v"}), Passwords({"v"}), false},
        {"success, first of the request's passwords counts", Success({"v"}), Passwords({"w", "v"}), true},
        {"success, first of the kept passwords counts", Success({"v", "w"}), Passwords({"v"}), false},
        {"success without credential", noCredential, Bare(), false},
        {"clone ticket, request without ticket", CloneSuspended(kTicket), Bare(), true},
        {"clone ticket, request with another ticket", CloneSuspended(kTicket), Ticket(kOtherTicket), true},
        {"clone ticket, request with the ticket", CloneSuspended(kTicket), Ticket(kTicket), false},
        {"new device, request with it", Pending(kNewDevice), NewDevice(kNewDevice), false},
        {"new device, request with another", Pending(kNewDevice), NewDevice(kOtherDevice), true},
        {"new device, request without", Pending(kNewDevice), Bare(), true},
        {"ticket and device, ticket decides", bothIds, NewDevice(kNewDevice), true},
        {"any other failure", NotOnTime(), Passwords({"v"}), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CEnrollmentResponseCache cache(10, 3600);
        cache.Add(kId, c.kept);

        Proto::RPCEnrollmentResponse out;
        EXPECT_EQ(cache.Get(Request(c.request), out), c.repeated);
        // The copy is made before the decision, forgotten or not.
        EXPECT_EQ(out.SerializeAsString(), c.kept.SerializeAsString());

        // For a row that expects true, the second look-up shows that being repeated does not use
        // an answer up: the same request gets it again.
        Proto::RPCEnrollmentResponse again;
        EXPECT_EQ(cache.Get(Request(c.request), again), c.repeated) << "kept after the first look-up";
    }
}

TEST(EnrollmentResponseCacheTest, EntriesAreKeptByIdentifierAndReplacedOrRemoved)
{
    CEnrollmentResponseCache cache(10, 3600);
    cache.Add(kId, Success({"first"}));
    cache.Add("enrolment-2", Success({"other"}));
    // Adding under an identifier already in use replaces the answer, so the look-up below finds
    // "second" and not "first".
    cache.Add(kId, Success({"second"}));

    Proto::RPCEnrollmentResponse out;
    ASSERT_TRUE(cache.Get(Request(Bare()), out));
    EXPECT_EQ(out.success_response().enrollment_result().credential().authenticators(0).value(), "second");

    // Only the named entry may go, which is why the neighbour is looked up as well.
    cache.Remove(kId);
    EXPECT_FALSE(cache.Get(Request(Bare()), out));
    EXPECT_TRUE(cache.Get(Request(Bare(), "enrolment-2"), out));
    // Identifiers are byte strings: a prefix or an embedded zero is another key.
    EXPECT_FALSE(cache.Get(Request(Bare(), std::string("enrolment-2\0", 12)), out));
}

TEST(EnrollmentResponseCacheTest, FullCacheDropsTheLeastRecentlyUsedEntry)
{
    // With room for two, adding "a" and "b" fills the cache. Reading "a" makes it the more recent
    // one, so adding "c" pushes out "b", although "a" was added first.
    CEnrollmentResponseCache cache(2, 3600);
    cache.Add("a", Success({"v"}));
    cache.Add("b", Success({"v"}));
    Proto::RPCEnrollmentResponse out;
    ASSERT_TRUE(cache.Get(Request(Bare(), "a"), out));  // "b" is now the least recently used
    cache.Add("c", Success({"v"}));

    // All three entries hold the same answer and a bare request never shows the password, so a
    // false here can only mean that the entry was pushed out.
    EXPECT_TRUE(cache.Get(Request(Bare(), "a"), out));
    EXPECT_FALSE(cache.Get(Request(Bare(), "b"), out));
    EXPECT_TRUE(cache.Get(Request(Bare(), "c"), out));
}

TEST(EnrollmentResponseCacheTest, IdleEntryExpires)
{
    // The lifetime is given in milliseconds so that it can run out within the test. sleep_for
    // waits at least the time asked for, so the entry has been idle for 80 ms or more against a
    // limit of 30 ms.
    CEnrollmentResponseCache cache(10, std::chrono::milliseconds(30));
    cache.Add(kId, Success({"v"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    Proto::RPCEnrollmentResponse out;
    EXPECT_FALSE(cache.Get(Request(Bare()), out));
}

}  // namespace
}  // namespace Brix::Testing
