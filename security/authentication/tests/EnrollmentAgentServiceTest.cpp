/*
 * Tests the enrolment agent service together with a real handler chain and a real expiration
 * check, with recording handlers at the end of the chain. A request passed to Enroll is checked
 * for content and age, then offered to the handlers, and the tests look at both the response and
 * what each handler saw. The fixture's clock is shared with the expiration check, so tests that
 * call Enroll set it with SecondsLate first.
 */
#include "security/authentication/EnrollmentAgentService.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "DataDefinition/Network/connection_proto.pb.h"
#include "Services/Authentication/rpc_enrollment.pb.h"
#include "infrastructure/utilities/request/ExpirationHandler.h"
#include "schemas/testing/UtcTimes.h"
#include "security/authentication/EntityEnrollmentHandlerChain.h"
#include "security/authentication/MessageChannel.h"
#include "security/authentication/interfaces/IEntityEnrollmentHandler.h"

namespace Brix::Testing
{
namespace
{

namespace Proto = Brix::Common::Services::Authentication;
using Brix::Authentication::Server::CEnrollmentAgentService;
using Brix::Authentication::Server::CEntityEnrollmentHandlerChain;
using Brix::Authentication::Server::IEntityEnrollmentHandler;
using Brix::Authentication::Server::IMessageChannel;
using Brix::Common::DataDefinition::Network::Connection;
using Brix::Common::Request::CExpirationHandler;

// The enrolment requests were received at noon; the clock says how late it
// is now.
const auto kReceived = MakeUtcTime(2026, 3, 15, 12, 0, 0);

// Records what reached it and takes the requests it is told to.
class CRecordingHandler : public IEntityEnrollmentHandler
{
public:
    CRecordingHandler(bool takes, std::string name) : m_takes(takes), m_name(std::move(name)) {}
    bool HandleEnrollment(const Proto::RPCEnrollmentRequest& request, const Connection& connection,
                          Proto::RPCEnrollmentResponse& response) override
    {
        seen.push_back(request.enrollment_id() + "@" + connection.host());
        if (!m_takes)
            return false;
        response.set_result_type(Proto::SUCCESS);
        // The name travels in the error description even though the result is SUCCESS. It serves
        // as a label that lets a test see which handler wrote the response.
        response.mutable_failure_response()->mutable_enrollment_result()->set_error_description(m_name);
        return true;
    }
    std::vector<std::string> seen;

private:
    bool m_takes;
    std::string m_name;
};

class CSilentChannel : public IMessageChannel
{
public:
    void Send(const std::shared_ptr<Brix::Common::Kernel::IMessage>&) override {}
    std::shared_ptr<Brix::Common::Module::CResponse> SendRequest(
        const std::shared_ptr<Brix::Common::Module::CRequest>&) override
    {
        throw std::logic_error("the enrolment agent service sends no request itself");
    }
    void Close() override {}
};

// Members are built in the order of their declaration, so `expiration` must come before `chain`,
// and both `chain` and `channel` before `service`, which takes them in its constructor.
class EnrollmentAgentServiceTest : public testing::Test
{
protected:
    // The limit is 30 seconds, measured with the lambda that reads `now` at each check, so tests
    // can move the time after construction. The logger writes to a null sink, which keeps expiry
    // messages out of the test output.
    EnrollmentAgentServiceTest()
        : expiration(std::make_shared<CExpirationHandler>(
              std::make_shared<spdlog::logger>("expiration", std::make_shared<spdlog::sinks::null_sink_mt>()),
              30, [this] { return now; })),
          chain(std::make_shared<CEntityEnrollmentHandlerChain>(expiration)),
          channel(std::make_shared<CSilentChannel>()),
          service(channel, chain)
    {
        connection.set_host("agent.example");
    }

    // Calling mutable_device_request() is enough to mark the request as a device request, although
    // the message itself stays empty. The handlers here look only at the enrolment id and the
    // host.
    static Proto::RPCEnrollmentRequest DeviceRequest(const std::string& enrollmentId)
    {
        Proto::RPCEnrollmentRequest request;
        request.set_enrollment_id(enrollmentId);
        request.mutable_request()->mutable_device_request();
        return request;
    }

    // Sets the clock relative to the noon of kReceived, so the date and hour here must match that
    // constant. SecondsLate(31) gives 12:00:31. Each call starts from noon again and does not add
    // to the previous one.
    void SecondsLate(int seconds)
    {
        now = boost::posix_time::ptime(boost::gregorian::date(2026, 3, 15), boost::posix_time::hours(12)) +
              boost::posix_time::seconds(seconds);
    }

    // Holds not_a_date_time until SecondsLate is called, so a test has to set it before its first
    // Enroll.
    boost::posix_time::ptime now;
    std::shared_ptr<CExpirationHandler> expiration;
    std::shared_ptr<CEntityEnrollmentHandlerChain> chain;
    std::shared_ptr<CSilentChannel> channel;
    Connection connection;
    CEnrollmentAgentService service;
};

// A request that waited more than 30 seconds on the bus is refused as
// temporarily unavailable and no handler sees it; one of exactly 30 seconds
// is still handled.
TEST_F(EnrollmentAgentServiceTest, RefusesRequestsThatWaitedTooLong)
{
    const auto handler = std::make_shared<CRecordingHandler>(true, "device");
    // This handler would take any request, so an empty `seen` can only mean that the late request
    // was stopped before it got there.
    chain->AddHandler(handler);

    SecondsLate(31);
    const auto late = service.Enroll(DeviceRequest("late"), connection, kReceived);
    EXPECT_EQ(late.result_type(), Proto::FAILURE);
    const auto& failure = late.failure_response().enrollment_result();
    // The refusal is given as a device failure, the kind that matches the request, so the agent
    // finds the error where it expects it.
    ASSERT_TRUE(failure.has_device_failure_result());
    EXPECT_EQ(failure.device_failure_result().error_type(),
              Proto::DeviceEnrollmentFailureResult::TEMPORARILY_UNAVAILABLE);
    EXPECT_EQ(failure.error_description(), "Request was not processed on time");
    EXPECT_TRUE(handler->seen.empty());

    SecondsLate(30);
    const auto inTime = service.Enroll(DeviceRequest("in-time"), connection, kReceived);
    EXPECT_EQ(inTime.result_type(), Proto::SUCCESS);
    // The list covers both calls: the late request is missing from it, and the one at exactly the
    // limit is its only entry.
    EXPECT_THAT(handler->seen, testing::ElementsAre("in-time@agent.example"));
}

// The handlers are asked in registration order until one takes the request;
// later ones are not asked.
TEST_F(EnrollmentAgentServiceTest, FirstHandlerThatTakesTheRequestAnswers)
{
    const auto refusing = std::make_shared<CRecordingHandler>(false, "refusing");
    const auto taking = std::make_shared<CRecordingHandler>(true, "taking");
    const auto last = std::make_shared<CRecordingHandler>(true, "last");
    // The order of these calls is the order in which the handlers are asked. The refusing one
    // comes first to show that a refusal passes the request on, and the last one would also take
    // it if it were asked.
    chain->AddHandler(refusing);
    chain->AddHandler(taking);
    chain->AddHandler(last);

    SecondsLate(0);
    const auto response = service.Enroll(DeviceRequest("id-1"), connection, kReceived);
    EXPECT_EQ(response.failure_response().enrollment_result().error_description(), "taking");
    EXPECT_EQ(refusing->seen.size(), 1u);
    EXPECT_EQ(taking->seen.size(), 1u);
    EXPECT_TRUE(last->seen.empty());
}

// A request that no handler takes (a user enrolment) ends in an error that
// travels back to the caller.
TEST_F(EnrollmentAgentServiceTest, RequestNoHandlerTakesIsAnError)
{
    chain->AddHandler(std::make_shared<CRecordingHandler>(false, "devices only"));
    // The request is on time, so the error below cannot come from the expiration check.
    SecondsLate(0);
    Proto::RPCEnrollmentRequest request;
    request.mutable_request()->mutable_local_user_request();
    try
    {
        service.Enroll(request, connection, kReceived);
        // Reached only when Enroll returns normally. An exception of a type other than
        // std::runtime_error is not caught below and fails the test through GoogleTest.
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(),
                     "CEntityEnrollmentHandlerChain: no suitable handler for request processing registered.");
    }
}

// A request without its inner request is answered, not thrown, and never
// reaches the chain: its result type stays unspecified.
TEST_F(EnrollmentAgentServiceTest, RequestWithoutContentIsUnknown)
{
    const auto handler = std::make_shared<CRecordingHandler>(true, "device");
    chain->AddHandler(handler);
    SecondsLate(0);
    // Two kinds of incomplete request: one that is entirely empty and one with just an enrolment
    // id. The second shows that an id alone does not make a request valid. The lambda is called on
    // the spot because the id has to be set on a named object first.
    for (const auto& request : {Proto::RPCEnrollmentRequest(), []
                                {
                                    Proto::RPCEnrollmentRequest onlyId;
                                    onlyId.set_enrollment_id("id-only");
                                    return onlyId;
                                }()})
    {
        const auto response = service.Enroll(request, connection, kReceived);
        EXPECT_EQ(response.result_type(), Proto::RESULT_UNSPECIFIED);
        const auto& failure = response.failure_response().enrollment_result();
        // With no inner request the service cannot tell a device from a user, so the error uses
        // the result meant for unknown requests and not the device one.
        ASSERT_TRUE(failure.has_unknown_request_failure_result());
        EXPECT_EQ(failure.unknown_request_failure_result().error_type(),
                  Proto::UnknownRequestFailureResult::UNKNOWN_REQUEST);
        EXPECT_EQ(failure.error_description(), "Enrollment request is not initialized correctly.");
    }
    // Checked after the loop, so it holds for both requests; the handler would have taken either
    // of them.
    EXPECT_TRUE(handler->seen.empty());
}

// Needs neither a handler nor the clock, since the service makes the salt itself.
TEST_F(EnrollmentAgentServiceTest, SaltsAreSixteenFreshBytes)
{
    std::set<std::string> salts;
    for (int i = 0; i < 8; ++i)
    {
        const auto salt = service.GenerateDeviceFingerprintSalt().salt();
        // The salt is held in a std::string as raw bytes, so size() counts bytes and a zero byte
        // inside does not shorten it.
        EXPECT_EQ(salt.size(), 16u);
        salts.insert(salt);
    }
    // A set keeps equal values once, so 8 entries after 8 calls mean that no salt was repeated.
    // With 16 random bytes each, a chance repeat is too unlikely to make the test unstable.
    EXPECT_EQ(salts.size(), 8u);
}

}  // namespace
}  // namespace Brix::Testing
