/*
 * Drives the authentication module through a running kernel, as other modules would, and checks
 * its answers, the messages it posts and the database rows it leaves. A test starts the kernel,
 * sends a request with Ask() or a message with Post(), and reads the reply. The kernel's responder
 * plays the other modules: it records what the module sends them and can be given answers. It
 * works on its own thread, so tests that expect a posted message wait for it before they compare.
 * Error replies come out of Ask() as exceptions.
 */
#include "security/authentication/AuthenticationModule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "database/mappers/authentication/testing/DeviceTree.h"
#include "database/mappers/authentication/testing/TestFingerprints.h"
#include "database/security/DeviceStorage.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/catalogue/Authentication.h"
#include "messages/catalogue/Logs.h"
#include "messages/catalogue/Reports.h"
#include "messages/catalogue/Scheduler.h"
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

// The seconds are subtracted from the full time before it is split into fields, so the borrow
// reaches minutes, hours and the date: 31 seconds before 00:00:10 is 23:59:39 on the day before.
// The clock is UTC and counts whole seconds.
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

// Keeps order and duplicates, so a comparison with the requested uuids also proves one result for
// each item. Whether an item succeeded is not looked at.
std::vector<std::string> ResultUuids(
    const std::vector<Brix::Common::DataDefinition::Common::BulkOperationResult>& results)
{
    std::vector<std::string> uuids;
    for (const auto& result : results)
        uuids.push_back(result.uuid().uuid());
    return uuids;
}

// Works for any request whose GetComputerUuids() gives a list that can be changed. The uuids go in
// as given, in the same order.
template <class Request>
std::shared_ptr<Request> ForComputers(const std::vector<std::string>& uuids)
{
    auto request = std::make_shared<Request>();
    for (const auto& uuid : uuids)
        request->GetComputerUuids().emplace_back().set_uuid(uuid);
    return request;
}

// An enrolment of the device, naming only its uuid unless `credential` is
// given.
std::shared_ptr<Msg::CRpcEnrollmentRequest> DeviceEnrollment(const std::string& enrollmentId,
                                                             const std::string& deviceUuid,
                                                             const std::string& machine, int secondsAgo,
                                                             const Proto::Credential* credential = nullptr)
{
    auto request = std::make_shared<Msg::CRpcEnrollmentRequest>();
    auto& payload = request->GetRequest();
    payload.set_enrollment_id(enrollmentId);
    auto& enrollment = *payload.mutable_request();
    if (credential)
        *enrollment.mutable_credential() = *credential;
    // The type and uuid are written after the credential is copied, so they replace those in the
    // copy while its other fields stay. The entity therefore names the given device in both cases.
    auto& entity = *enrollment.mutable_credential()->mutable_entity_id();
    entity.set_type(Proto::DEVICE);
    entity.mutable_uuid()->set_uuid(deviceUuid);
    *enrollment.mutable_device_request()->mutable_fingerprint() = Devices::Machine(machine);
    request->GetConnection().set_host("127.0.0.1");
    // The age of a request is judged by this time, so a test can make one late without waiting.
    request->SetReceivedTime(SecondsAgo(secondsAgo));
    return request;
}

// A first enrolment of a device that the server has never seen.
std::shared_ptr<Msg::CRpcEnrollmentRequest> NewDeviceEnrollment(const std::string& enrollmentId,
                                                                const std::string& machine,
                                                                int secondsAgo = 0)
{
    return DeviceEnrollment(enrollmentId, kNewDevice, machine, secondsAgo);
}

// The module in its kernel on the shared enrolment database, reset for each
// test.
class AuthenticationModuleTest : public EnrollmentDatabaseTest
{
protected:
    // The default of 3 is the server product, under which marking hardware as unreliable is
    // accepted. Tests that must give the responder an answer before the start build the kernel
    // themselves instead.
    void StartKernel(std::int32_t productType = 3)
    {
        kernel = std::make_unique<CAuthenticationKernel>(Database(), productType);
        kernel->Start();
    }
    // The kernel goes while the rest of the fixture is still whole. If a test never started one,
    // the reset does nothing.
    void TearDown() override { kernel.reset(); }

    // Only asks whether the module takes this message type. The empty message is never posted, so
    // no handler runs.
    template <class Message>
    bool Subscribed()
    {
        return kernel->module->IsSubscribed(std::make_shared<Message>());
    }

    // Sends the request and answers the sealed response for reading.
    template <class Response>
    std::shared_ptr<const Response> Ask(const std::shared_ptr<Brix::Common::Module::CRequest>& request)
    {
        // An error reply is thrown as CInterModuleExceptionDefault, so a returned response means
        // that the module answered the request without an error.
        return kernel->Ask<Response>(request);
    }

    std::unique_ptr<CAuthenticationKernel> kernel;
};

TEST_F(AuthenticationModuleTest, StartBeforeInitializeFailsAndSecondStartDoesNothing)
{
    // This module stands apart from the kernel and never gets its resources, so Start() has to
    // refuse.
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
    // The salt has a fixed size of 16 bytes, so this also shows that the answer was really filled
    // in.
    EXPECT_EQ(salt->GetResponse().salt().size(), 16u);
}

// Every service group takes its requests on its processor and the answers
// to its own requests on its reply processor; the module's processor takes
// the maintenance jobs.
TEST_F(AuthenticationModuleTest, SubscribesEveryServiceGroupAndTheMaintenanceJobs)
{
    StartKernel();
    using Brix::Common::Message::Logs::CRefreshAgentStateResponse;
    using Brix::Common::Message::Reports::CGenerateReportResponse;
    // The subscriptions are asked for while the list is built, so the kernel must be running by
    // then. The names serve only to label a failure. A new message type belongs in the group of
    // the service that handles it.
    const std::vector<std::pair<std::string, std::vector<bool>>> groups = {
        {"enrolment server",
         {Subscribed<Msg::CSetComputerMasterSettingsRequest>(),
          Subscribed<Msg::CGetComputerMasterSettingsRequest>(),
          Subscribed<Msg::CSetComputerHardwareDetectionReliabilityRequest>(),
          Subscribed<Msg::CResetAuthenticationRequest>(), Subscribed<Msg::CStoreCloningAnswerRequest>()}},
        {"enrolment server and agent replies",
         {Subscribed<CGenerateReportResponse>(), Subscribed<CRefreshAgentStateResponse>()}},
        {"enrolment agent",
         {Subscribed<Msg::CRpcEnrollmentRequest>(),
          Subscribed<Msg::CRpcGenerateDeviceFingerprintSaltRequest>()}},
        {"identity provider",
         {Subscribed<Msg::CProofIdentityRequest>(), Subscribed<Msg::CValidateAuthenticatorsRequest>()}},
        {"agent authentication",
         {Subscribed<Msg::CRpcInitiateAuthenticationRequest>(), Subscribed<Msg::CRpcGetSessionTokenRequest>(),
          Subscribed<Msg::CGetSessionTokenEntityRequest>(), Subscribed<Msg::CCertificateIssuedMessage>(),
          Subscribed<Msg::CRemoveEntitySessionTokenMessage>(),
          Subscribed<Msg::CDeviceAuthenticationRequest>()}},
        {"agent authentication replies", {Subscribed<Msg::CGetPublicKeyResponse>()}},
        {"identity verifier",
         {Subscribed<Msg::CRpcExecuteAuthenticationRequest>(),
          Subscribed<Msg::CRpcSubmitAuthenticatorsRequest>(), Subscribed<Msg::CGetPublicKeyRequest>()}},
        {"identity verifier replies",
         {Subscribed<Msg::CProofIdentityResponse>(), Subscribed<Msg::CValidateAuthenticatorsResponse>()}},
        {"maintenance",
         {Subscribed<Msg::CSynchronizeDevicesMessage>(),
          Subscribed<Msg::CAutoHandlingCloningTicketsMessage>(),
          Subscribed<Msg::CAuthenticationModuleFlushErrorsMessage>()}},
    };
    // Each(true) also accepts an empty list, so a group without entries would check nothing.
    for (const auto& [name, subscribed] : groups)
        EXPECT_THAT(subscribed, testing::Each(true)) << name;
}

// The start arms the three maintenance jobs on the scheduler, and a job's
// message posted as the scheduler would runs it on the module's processor,
// which arms its next run.
TEST_F(AuthenticationModuleTest, TheStartArmsTheMaintenanceJobsAndEachRunArmsItsNext)
{
    StartKernel();
    using Brix::Common::Message::Scheduler::CRegisterSleepEvent;
    // Writes each registration as its sleep time, a slash and the type of the message to be sent
    // back, in order of arrival. The list is never cleared, so later calls see the earlier
    // registrations as well.
    const auto armed = [&]
    {
        std::vector<std::string> events;
        for (const auto& message : kernel->responder->Received(CRegisterSleepEvent::GetClassType()))
        {
            const auto event = std::dynamic_pointer_cast<const CRegisterSleepEvent>(message);
            events.push_back(std::to_string(event->GetSleepTime()) + "/" +
                             std::to_string(event->GetUserData()->GetType()));
        }
        return events;
    };
    // The responder's inbox runs on a thread of its own.
    EXPECT_TRUE(WaitUntil([&] { return armed().size() >= 3; }));
    // The order is part of the check. Types 688 and 691 are the synchronisation and the flush of
    // errors, as the runs below show, which leaves 698 for the cloning tickets.
    EXPECT_THAT(armed(), testing::ElementsAre("300/688", "360/698", "86400/691"));

    kernel->Post(std::make_shared<Msg::CSynchronizeDevicesMessage>());
    kernel->Post(std::make_shared<Msg::CAuthenticationModuleFlushErrorsMessage>());
    EXPECT_TRUE(WaitUntil([&] { return armed().size() >= 5; }));
    // Two runs add two registrations to the first three. The synchronisation waits 300 after the
    // start but 14400 after a run, while the flush keeps 86400 both times. The cloning ticket job
    // was not run, so 698 does not appear again.
    EXPECT_THAT(armed(), testing::ElementsAre("300/688", "360/698", "86400/691", "14400/688", "86400/691"));
}

// An enrolment forwarded on the bus reaches the device enrolment handler: a
// new device is announced to the groups, and the same enrolment id gets the
// same answer again without a second announcement.
TEST_F(AuthenticationModuleTest, EnrolmentOnTheBusReachesTheDeviceHandler)
{
    StartKernel();
    const auto first = Ask<Msg::CRpcEnrollmentResponse>(NewDeviceEnrollment("enrol-1", "pc-new"));
    const auto& answer = first->GetResponse();
    // For a device that the server has never seen, a failure is the expected answer: the
    // registration is pending, and the uuid that the agent chose is confirmed.
    ASSERT_EQ(answer.result_type(), Proto::FAILURE) << answer.DebugString();
    const auto& failure = answer.failure_response().enrollment_result().device_failure_result();
    EXPECT_EQ(failure.error_type(), Proto::DeviceEnrollmentFailureResult::DEVICE_REGISTRATION_PENDING);
    EXPECT_EQ(failure.new_device_uuid().uuid(), kNewDevice) << answer.DebugString();
    // The announcement is posted: it reaches the responder on its own thread.
    const auto detected = [this]
    {
        return kernel->responder
            ->Received(Brix::Common::Message::StaticGroups::CNewComputerDetected::GetClassType())
            .size();
    };
    EXPECT_TRUE(WaitUntil([&] { return detected() == 1; }));

    const auto again = Ask<Msg::CRpcEnrollmentResponse>(NewDeviceEnrollment("enrol-1", "pc-new"));
    // The whole serialised answer is compared, so any field that differs on the repeat fails the
    // test, not only another result type.
    EXPECT_EQ(again->GetResponse().SerializeAsString(), answer.SerializeAsString());
    EXPECT_EQ(detected(), 1u);
}

// A device whose hardware was marked malformed enrols from other sound
// hardware: the enrolment asks its agent to report its state again and waits
// for the answer, which reaches the enrolment agent service's own reply
// processor.
TEST_F(AuthenticationModuleTest, AnswersToTheEnrolmentsOwnRequestsReachIt)
{
    kernel = std::make_unique<CAuthenticationKernel>(Database());
    // The answer is set before the kernel starts, so it is in place before any enrolment can ask
    // for it.
    kernel->SetAnswer(
        Brix::Common::Message::Logs::CRefreshAgentStateRequest::GetClassType(), [](const auto&)
        { return std::make_shared<Brix::Common::Message::Logs::CRefreshAgentStateResponse>(); });
    kernel->Start();
    const auto enrolled =
        Ask<Msg::CRpcEnrollmentResponse>(DeviceEnrollment("enrol-pc1", Devices::kPc1, "pc1", 0));
    ASSERT_EQ(enrolled->GetResponse().result_type(), Proto::SUCCESS) << enrolled->GetResponse().DebugString();
    // The mark has to follow the first enrolment, which must succeed on hardware still held to be
    // sound and which supplies the credential used below.
    Database().Devices()->MarkDeviceAsHardwareMalformed(Devices::kPc1);

    const auto credential = enrolled->GetResponse().success_response().enrollment_result().credential();
    // Same device uuid and the credential it was given, but another machine's fingerprint: this is
    // what makes it a move to other hardware and not a new device.
    const auto moved = Ask<Msg::CRpcEnrollmentResponse>(
        DeviceEnrollment("enrol-pc1-moved", Devices::kPc1, "pc1-other", 0, &credential));
    // Any outcome but a server error is accepted, because the test is about the reply arriving and
    // not about the decision. The presence of a failure is asked first, since reading an unset
    // protobuf field gives default values.
    EXPECT_FALSE(
        moved->GetResponse().has_failure_response() &&
        moved->GetResponse().failure_response().enrollment_result().device_failure_result().error_type() ==
            Proto::DeviceEnrollmentFailureResult::SERVER_ERROR)
        << moved->GetResponse().DebugString();
    const auto refreshes =
        kernel->responder->Received(Brix::Common::Message::Logs::CRefreshAgentStateRequest::GetClassType());
    // Exactly one refresh, and for this device: the first enrolment, on sound hardware, must not
    // have asked for any.
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(
        std::dynamic_pointer_cast<const Brix::Common::Message::Logs::CRefreshAgentStateRequest>(refreshes[0])
            ->GetComputerUuid()
            .uuid(),
        Devices::kPc1);
}

// A request that waited on the bus for more than 30 seconds is refused
// before any handler sees it.
TEST_F(AuthenticationModuleTest, LateEnrolmentIsTemporarilyUnavailable)
{
    StartKernel();
    // At 31 seconds the request is just past the limit. The time is cut to whole seconds, which
    // can only make the request look older, so the test does not depend on the moment it runs.
    const auto late = Ask<Msg::CRpcEnrollmentResponse>(NewDeviceEnrollment("enrol-late", "pc-late", 31));
    const auto& answer = late->GetResponse();
    EXPECT_EQ(answer.result_type(), Proto::FAILURE);
    EXPECT_EQ(answer.failure_response().enrollment_result().device_failure_result().error_type(),
              Proto::DeviceEnrollmentFailureResult::TEMPORARILY_UNAVAILABLE);
    EXPECT_EQ(answer.failure_response().enrollment_result().error_description(),
              "Request was not processed on time");
    // A new device that reached the handler would be announced to the groups, so the missing
    // announcement shows that the refusal came earlier.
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
    // Calling the mutable accessor is enough to mark the user request as present, even though
    // nothing is filled in.
    request->GetRequest().mutable_request()->mutable_local_user_request();
    // A current time keeps the limit of 30 seconds out of play, so the error can only come from
    // the missing handler.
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
    // The unknown computer stands first to show that it gets a result of its own and does not stop
    // or shift those of the computers after it.
    const std::vector<std::string> computers = {kUnknownComputer, Devices::kPc2, Devices::kPc1};

    auto reliability = ForComputers<Msg::CSetComputerHardwareDetectionReliabilityRequest>(computers);
    reliability->SetReliability(UNRELIABLE);
    const auto marked = Ask<Msg::CSetComputerHardwareDetectionReliabilityResponse>(reliability);
    EXPECT_EQ(ResultUuids(marked->GetResults()), computers);
    // The response is handed out as const, so the constness has to be cast away to reach the
    // setter. The throw proves that the object itself refuses changes once it is sealed.
    EXPECT_THROW(
        std::const_pointer_cast<Msg::CSetComputerHardwareDetectionReliabilityResponse>(marked)->SetResults(
            {}),
        std::exception);

    auto master = ForComputers<Msg::CSetComputerMasterSettingsRequest>(computers);
    master->SetIsMaster(false);
    const auto unmarked = Ask<Msg::CSetComputerMasterSettingsResponse>(master);
    EXPECT_EQ(ResultUuids(unmarked->GetResults()), computers);

    auto answers = std::make_shared<Msg::CStoreCloningAnswerRequest>();
    // The tickets are given in descending order, so results sorted by uuid would fail the
    // comparison below.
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
    // Ask() returning at all rules out an error reply. The missing settings are then told by the
    // empty optional.
    EXPECT_FALSE(response->GetMasterSettings().has_value());
}

// Marking hardware unreliable is for the server product only; other values
// go to the facade directly.
TEST_F(AuthenticationModuleTest, UnreliableHardwareOutsideTheServerIsRefused)
{
    // Product type 1 is not the server, and it stays in force for both requests of this test.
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
    // The same computer under the same product is accepted with RELIABLE, so the refusal above
    // depends on the value and not on the product alone.
    request->SetReliability(RELIABLE);
    const auto response = Ask<Msg::CSetComputerHardwareDetectionReliabilityResponse>(request);
    EXPECT_EQ(response->GetResults().size(), 1u);
}

// A reset removes every stored hardware record and posts nothing.
TEST_F(AuthenticationModuleTest, ResetRemovesHardwareAndPostsNothing)
{
    StartKernel();
    std::string hardware;
    // Stores one hardware record for the reset to remove. The string only receives the output of
    // the call and is not used afterwards.
    Database().Devices()->EstablishFingerprint(Devices::Machine("pc-reset"), hardware);
    // Without a record at this point, the count of zero after the reset would prove nothing.
    // Rows() gives text, hence the comparison with "0".
    ASSERT_NE(Database().Rows("SELECT COUNT(*) FROM tbl_authentication_hardware"), "0");
    // Drops what the responder received during the start, so that the checks below see only what
    // the reset sends.
    kernel->responder->ClearReceived();

    const auto response =
        Ask<Msg::CResetAuthenticationResponse>(std::make_shared<Msg::CResetAuthenticationRequest>());
    EXPECT_TRUE(response->IsReadOnly());
    EXPECT_EQ(Database().Rows("SELECT COUNT(*) FROM tbl_authentication_hardware"), "0");
    // Neither a removal of session tokens nor an audit entry may follow from a reset.
    EXPECT_TRUE(kernel->responder->Received(Msg::CRemoveEntitySessionTokenMessage::GetClassType()).empty());
    EXPECT_TRUE(
        kernel->responder->Received(Brix::Common::Message::Logs::CEventLogReceived::GetClassType()).empty());
}

}  // namespace
}  // namespace Brix::Testing
