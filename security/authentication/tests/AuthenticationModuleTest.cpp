#include "security/authentication/AuthenticationModule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "database/mappers/authentication/testing/DeviceTree.h"
#include "database/mappers/authentication/testing/TestFingerprints.h"
#include "database/security/DeviceStorage.h"
#include "kernel/module/InterModuleException.h"
#include "messages/catalogue/Authentication.h"
#include "messages/catalogue/StaticGroups.h"
#include "messages/logs/EventLogReceived.h"
#include "security/authentication/testing/AuthenticationKernel.h"
#include "security/authentication/testing/EnrollmentDatabase.h"

namespace Brix::Testing
{
namespace
{

namespace Msg = Brix::Common::Message::Authentication;
namespace Proto = Brix::Common::Services::Authentication;
using Brix::Authentication::Server::CAuthenticationModule;
using Brix::Common::DataDefinition::Authentication::RELIABLE;
using Brix::Common::DataDefinition::Authentication::UNRELIABLE;
using Brix::Common::DataDefinition::Common::UTCTime;

const std::string kUnknownComputer = "8c000000-0000-4000-8000-0000000000ff";
// The uuid an enrolling agent gives itself.
const std::string kNewDevice = "8c000000-0000-4000-8000-0000000000a1";

UTCTime SecondsAgo(int seconds)
{
    const auto then = boost::posix_time::second_clock::universal_time() - boost::posix_time::seconds(seconds);
    UTCTime time;
    time.set_year(then.date().year());
    time.set_month(then.date().month());
    time.set_day(then.date().day());
    time.set_hour(static_cast<int>(then.time_of_day().hours()));
    time.set_minute(static_cast<int>(then.time_of_day().minutes()));
    time.set_second(static_cast<int>(then.time_of_day().seconds()));
    return time;
}

std::vector<std::string> ResultUuids(
    const std::vector<Brix::Common::DataDefinition::Common::BulkOperationResult>& results)
{
    std::vector<std::string> uuids;
    for (const auto& result : results)
        uuids.push_back(result.uuid().uuid());
    return uuids;
}

template <class Request>
std::shared_ptr<Request> ForComputers(const std::vector<std::string>& uuids)
{
    auto request = std::make_shared<Request>();
    for (const auto& uuid : uuids)
        request->GetComputerUuids().emplace_back().set_uuid(uuid);
    return request;
}

// A first enrolment of a device that the server has never seen.
std::shared_ptr<Msg::CRpcEnrollmentRequest> NewDeviceEnrollment(const std::string& enrollmentId,
                                                                const std::string& machine,
                                                                int secondsAgo = 0)
{
    auto request = std::make_shared<Msg::CRpcEnrollmentRequest>();
    auto& payload = request->GetRequest();
    payload.set_enrollment_id(enrollmentId);
    auto& enrollment = *payload.mutable_request();
    auto& entity = *enrollment.mutable_credential()->mutable_entity_id();
    entity.set_type(Proto::DEVICE);
    entity.mutable_uuid()->set_uuid(kNewDevice);
    *enrollment.mutable_device_request()->mutable_fingerprint() = Devices::Machine(machine);
    request->GetConnection().set_host("127.0.0.1");
    request->SetReceivedTime(SecondsAgo(secondsAgo));
    return request;
}

// The module in its kernel on the shared enrolment database, reset for each
// test.
class AuthenticationModuleTest : public EnrollmentDatabaseTest
{
protected:
    void StartKernel(std::int32_t productType = 3)
    {
        kernel = std::make_unique<CAuthenticationKernel>(Database(), productType);
        kernel->Start();
    }
    void TearDown() override { kernel.reset(); }

    template <class Message>
    bool Subscribed()
    {
        return kernel->module->IsSubscribed(std::make_shared<Message>());
    }

    // Sends the request and answers the sealed response for reading.
    template <class Response>
    std::shared_ptr<const Response> Ask(const std::shared_ptr<Brix::Common::Module::CRequest>& request)
    {
        return kernel->Ask<Response>(request);
    }

    std::unique_ptr<CAuthenticationKernel> kernel;
};

TEST_F(AuthenticationModuleTest, StartBeforeInitializeFailsAndSecondStartDoesNothing)
{
    CAuthenticationModule fresh;
    try
    {
        fresh.Start();
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(
            error.what(),
            "CAuthenticationModule: The module can not be started, because it has not been initialized yet.");
    }

    StartKernel();
    EXPECT_EQ(kernel->module->GetName(), "AuthenticationModule");
    EXPECT_NO_THROW(kernel->module->Start());
    // Still answering after the second start.
    const auto salt = Ask<Msg::CRpcGenerateDeviceFingerprintSaltResponse>(
        std::make_shared<Msg::CRpcGenerateDeviceFingerprintSaltRequest>());
    EXPECT_EQ(salt->GetResponse().salt().size(), 16u);
}

// The services composed here take their requests; those of the services
// not composed yet, and the maintenance messages, find no subscriber.
TEST_F(AuthenticationModuleTest, SubscribesTheComposedServicesOnly)
{
    StartKernel();
    EXPECT_TRUE(Subscribed<Msg::CRpcEnrollmentRequest>());
    EXPECT_TRUE(Subscribed<Msg::CRpcGenerateDeviceFingerprintSaltRequest>());
    EXPECT_TRUE(Subscribed<Msg::CSetComputerMasterSettingsRequest>());
    EXPECT_TRUE(Subscribed<Msg::CGetComputerMasterSettingsRequest>());
    EXPECT_TRUE(Subscribed<Msg::CStoreCloningAnswerRequest>());
    EXPECT_TRUE(Subscribed<Msg::CSetComputerHardwareDetectionReliabilityRequest>());
    EXPECT_TRUE(Subscribed<Msg::CResetAuthenticationRequest>());

    EXPECT_FALSE(Subscribed<Msg::CRpcInitiateAuthenticationRequest>());
    EXPECT_FALSE(Subscribed<Msg::CGetPublicKeyRequest>());
    EXPECT_FALSE(Subscribed<Msg::CProofIdentityRequest>());
    EXPECT_FALSE(Subscribed<Msg::CSynchronizeDevicesMessage>());
    EXPECT_FALSE(Subscribed<Msg::CAutoHandlingCloningTicketsMessage>());
    EXPECT_FALSE(Subscribed<Msg::CAuthenticationModuleFlushErrorsMessage>());
}

// An enrolment forwarded on the bus reaches the device enrolment handler: a
// new device is announced to the groups, and the same enrolment id gets the
// same answer again without a second announcement.
TEST_F(AuthenticationModuleTest, EnrolmentOnTheBusReachesTheDeviceHandler)
{
    StartKernel();
    const auto first = Ask<Msg::CRpcEnrollmentResponse>(NewDeviceEnrollment("enrol-1", "pc-new"));
    const auto& answer = first->GetResponse();
    ASSERT_EQ(answer.result_type(), Proto::FAILURE) << answer.DebugString();
    const auto& failure = answer.failure_response().enrollment_result().device_failure_result();
    EXPECT_EQ(failure.error_type(), Proto::DeviceEnrollmentFailureResult::DEVICE_REGISTRATION_PENDING);
    EXPECT_EQ(failure.new_device_uuid().uuid(), kNewDevice) << answer.DebugString();
    const auto detected = kernel->responder->Received(
        Brix::Common::Message::StaticGroups::CNewComputerDetected::GetClassType());
    EXPECT_EQ(detected.size(), 1u);

    const auto again = Ask<Msg::CRpcEnrollmentResponse>(NewDeviceEnrollment("enrol-1", "pc-new"));
    EXPECT_EQ(again->GetResponse().SerializeAsString(), answer.SerializeAsString());
    EXPECT_EQ(
        kernel->responder->Received(Brix::Common::Message::StaticGroups::CNewComputerDetected::GetClassType())
            .size(),
        1u);
}

// A request that waited on the bus for more than 30 seconds is refused
// before any handler sees it.
TEST_F(AuthenticationModuleTest, LateEnrolmentIsTemporarilyUnavailable)
{
    StartKernel();
    const auto late = Ask<Msg::CRpcEnrollmentResponse>(NewDeviceEnrollment("enrol-late", "pc-late", 31));
    const auto& answer = late->GetResponse();
    EXPECT_EQ(answer.result_type(), Proto::FAILURE);
    EXPECT_EQ(answer.failure_response().enrollment_result().device_failure_result().error_type(),
              Proto::DeviceEnrollmentFailureResult::TEMPORARILY_UNAVAILABLE);
    EXPECT_EQ(answer.failure_response().enrollment_result().error_description(),
              "Request was not processed on time");
    EXPECT_TRUE(
        kernel->responder->Received(Brix::Common::Message::StaticGroups::CNewComputerDetected::GetClassType())
            .empty());
}

// An enrolment of a user, which no handler takes, comes back as the error of
// the bus request.
TEST_F(AuthenticationModuleTest, ServiceExceptionBecomesTheErrorReply)
{
    StartKernel();
    auto request = std::make_shared<Msg::CRpcEnrollmentRequest>();
    request->GetRequest().mutable_request()->mutable_local_user_request();
    request->SetReceivedTime(SecondsAgo(0));
    try
    {
        Ask<Msg::CRpcEnrollmentResponse>(request);
        FAIL() << "no exception";
    }
    catch (const Brix::Common::Module::CInterModuleExceptionDefault& error)
    {
        EXPECT_THAT(error.what(),
                    testing::HasSubstr("no suitable handler for request processing registered."));
    }
}

// The console's requests on several computers answer one result per
// computer, in request order, in a sealed response.
TEST_F(AuthenticationModuleTest, ConsoleRequestsAnswerPerItemInOrder)
{
    StartKernel();
    const std::vector<std::string> computers = {kUnknownComputer, Devices::kPc2, Devices::kPc1};

    auto reliability = ForComputers<Msg::CSetComputerHardwareDetectionReliabilityRequest>(computers);
    reliability->SetReliability(UNRELIABLE);
    const auto marked = Ask<Msg::CSetComputerHardwareDetectionReliabilityResponse>(reliability);
    EXPECT_EQ(ResultUuids(marked->GetResults()), computers);
    EXPECT_THROW(
        std::const_pointer_cast<Msg::CSetComputerHardwareDetectionReliabilityResponse>(marked)->SetResults(
            {}),
        std::exception);

    auto master = ForComputers<Msg::CSetComputerMasterSettingsRequest>(computers);
    master->SetIsMaster(false);
    const auto unmarked = Ask<Msg::CSetComputerMasterSettingsResponse>(master);
    EXPECT_EQ(ResultUuids(unmarked->GetResults()), computers);

    auto answers = std::make_shared<Msg::CStoreCloningAnswerRequest>();
    for (const auto& ticket :
         {"7c000000-0000-4000-8000-000000000002", "7c000000-0000-4000-8000-000000000001"})
        answers->GetTicketUuids().emplace_back().set_uuid(ticket);
    answers->SetAnswer(Brix::Common::DataDefinition::Authentication::CloningTicketAnswer(1));
    const auto stored = Ask<Msg::CStoreCloningAnswerResponse>(answers);
    EXPECT_THAT(
        ResultUuids(stored->GetResults()),
        testing::ElementsAre("7c000000-0000-4000-8000-000000000002", "7c000000-0000-4000-8000-000000000001"));
}

// Master settings of a computer that is not enrolled are no error: the
// response comes without settings.
TEST_F(AuthenticationModuleTest, MasterSettingsOfAnUnknownComputerAreAbsent)
{
    StartKernel();
    auto request = std::make_shared<Msg::CGetComputerMasterSettingsRequest>();
    request->GetComputerUuid().set_uuid(kUnknownComputer);
    const auto response = Ask<Msg::CGetComputerMasterSettingsResponse>(request);
    EXPECT_FALSE(response->GetMasterSettings().has_value());
}

// Marking hardware unreliable is for the server product only; other values
// go to the facade directly.
TEST_F(AuthenticationModuleTest, UnreliableHardwareOutsideTheServerIsRefused)
{
    StartKernel(1);
    auto request = ForComputers<Msg::CSetComputerHardwareDetectionReliabilityRequest>({Devices::kPc1});
    request->SetReliability(UNRELIABLE);
    try
    {
        Ask<Msg::CSetComputerHardwareDetectionReliabilityResponse>(request);
        FAIL() << "no exception";
    }
    catch (const Brix::Common::Module::CInterModuleExceptionDefault& error)
    {
        EXPECT_STREQ(error.what(), "Unexpected application execution");
    }

    request = ForComputers<Msg::CSetComputerHardwareDetectionReliabilityRequest>({Devices::kPc1});
    request->SetReliability(RELIABLE);
    const auto response = Ask<Msg::CSetComputerHardwareDetectionReliabilityResponse>(request);
    EXPECT_EQ(response->GetResults().size(), 1u);
}

// A reset removes every stored hardware record and posts nothing.
TEST_F(AuthenticationModuleTest, ResetRemovesHardwareAndPostsNothing)
{
    StartKernel();
    std::string hardware;
    Database().Devices()->EstablishFingerprint(Devices::Machine("pc-reset"), hardware);
    ASSERT_NE(Database().Rows("SELECT COUNT(*) FROM tbl_authentication_hardware"), "0");
    kernel->responder->ClearReceived();

    const auto response =
        Ask<Msg::CResetAuthenticationResponse>(std::make_shared<Msg::CResetAuthenticationRequest>());
    EXPECT_TRUE(response->IsReadOnly());
    EXPECT_EQ(Database().Rows("SELECT COUNT(*) FROM tbl_authentication_hardware"), "0");
    EXPECT_TRUE(kernel->responder->Received(Msg::CRemoveEntitySessionTokenMessage::GetClassType()).empty());
    EXPECT_TRUE(
        kernel->responder->Received(Brix::Common::Message::Logs::CEventLogReceived::GetClassType()).empty());
}

}  // namespace
}  // namespace Brix::Testing
