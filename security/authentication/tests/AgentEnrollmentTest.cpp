// Simulated agents without a client certificate enrol through the agent
// endpoint over loopback TLS; the endpoint forwards their calls on the bus to
// the authentication module, which runs on MariaDB.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include <grpcpp/grpcpp.h>

#include "Services/Authentication/rpc_enrollment.grpc.pb.h"
#include "database/mappers/authentication/testing/DeviceTree.h"
#include "database/mappers/authentication/testing/TestFingerprints.h"
#include "database/security/DeviceStorage.h"
#include "kernel/ResourceCollection.h"
#include "messages/catalogue/StaticGroups.h"
#include "network/agentserver/testing/AgentEndpointServer.h"
#include "network/agentserver/testing/LoopbackTls.h"
#include "security/authentication/testing/AuthenticationKernel.h"
#include "security/authentication/testing/EnrollmentDatabase.h"

namespace Brix::Testing
{
namespace
{

namespace Proto = Brix::Common::Services::Authentication;

class AgentEnrollmentTest : public EnrollmentDatabaseTest
{
protected:
    void SetUp() override
    {
        EnrollmentDatabaseTest::SetUp();
        kernel = std::make_unique<CAuthenticationKernel>(Database());
        kernel->Start();
        endpoint = std::make_unique<CAgentEndpointServer>(kernel->collection);
        // An agent that has no certificate yet.
        stub =
            Proto::EnrollmentService::NewStub(LoopbackChannel(endpoint->server.GetSelectedPort(), false, 1));
    }
    void TearDown() override
    {
        stub.reset();
        endpoint.reset();
        kernel.reset();
    }

    // Without `credential` the agent names only its uuid, as before its
    // first enrolment.
    Proto::RPCEnrollmentResponse Enroll(const std::string& enrollmentId, const std::string& deviceUuid,
                                        const Proto::DeviceFingerprint& fingerprint,
                                        const Proto::Credential* credential = nullptr)
    {
        Proto::RPCEnrollmentRequest request;
        request.set_enrollment_id(enrollmentId);
        auto& enrollment = *request.mutable_request();
        if (credential)
            *enrollment.mutable_credential() = *credential;
        auto& entity = *enrollment.mutable_credential()->mutable_entity_id();
        entity.set_type(Proto::DEVICE);
        entity.mutable_uuid()->set_uuid(deviceUuid);
        *enrollment.mutable_device_request()->mutable_fingerprint() = fingerprint;
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
        Proto::RPCEnrollmentResponse response;
        const auto status = stub->EnrollEntity(&context, request, &response);
        EXPECT_TRUE(status.ok()) << status.error_code() << " " << status.error_message();
        return response;
    }

    std::size_t NewComputersDetected()
    {
        return kernel->responder
            ->Received(Brix::Common::Message::StaticGroups::CNewComputerDetected::GetClassType())
            .size();
    }

    std::unique_ptr<CAuthenticationKernel> kernel;
    std::unique_ptr<CAgentEndpointServer> endpoint;
    std::unique_ptr<Proto::EnrollmentService::Stub> stub;
};

// A computer the groups already hold enrols: it gets its credentials and
// stands in the device storage; the same enrolment id gets the cached answer;
// a new enrolment with its credentials and the same fingerprint is
// recognised as that device.
TEST_F(AgentEnrollmentTest, AgentWithoutCertificateEnrolsAndIsRecognised)
{
    const auto fingerprint = Devices::Machine("pc1");
    const auto enrolled = Enroll("enrolment-1", Devices::kPc1, fingerprint);
    ASSERT_EQ(enrolled.result_type(), Proto::SUCCESS) << enrolled.DebugString();
    const auto& credential = enrolled.success_response().enrollment_result().credential();
    EXPECT_EQ(credential.entity_id().uuid().uuid(), Devices::kPc1);
    EXPECT_FALSE(credential.authenticators().empty());
    Proto::DeviceEntity device;
    EXPECT_TRUE(Database().Devices()->GetDevice(Devices::kPc1, device));

    const auto repeated = Enroll("enrolment-1", Devices::kPc1, fingerprint);
    EXPECT_EQ(repeated.SerializeAsString(), enrolled.SerializeAsString());

    const auto recognised = Enroll("enrolment-2", Devices::kPc1, fingerprint, &credential);
    EXPECT_EQ(recognised.result_type(), Proto::SUCCESS) << recognised.DebugString();
    EXPECT_EQ(NewComputersDetected(), 0u);
}

// A device the groups do not hold yet is announced to them and waits for its
// computer.
TEST_F(AgentEnrollmentTest, UnknownComputerIsAnnouncedAndWaits)
{
    const std::string uuid = "8c000000-0000-4000-8000-0000000000b1";
    const auto pending = Enroll("enrolment-new", uuid, Devices::Machine("pc-new"));
    EXPECT_EQ(pending.result_type(), Proto::FAILURE);
    EXPECT_EQ(pending.failure_response().enrollment_result().device_failure_result().error_type(),
              Proto::DeviceEnrollmentFailureResult::DEVICE_REGISTRATION_PENDING);
    EXPECT_EQ(NewComputersDetected(), 1u);
}

TEST_F(AgentEnrollmentTest, SaltComesOverTheAgentPort)
{
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
    Proto::RPCGenerateDeviceFingerprintSaltResponse response;
    const auto status = stub->GenerateDeviceFingerprintSalt(
        &context, Proto::RPCGenerateDeviceFingerprintSaltRequest(), &response);
    ASSERT_TRUE(status.ok()) << status.error_message();
    EXPECT_EQ(response.salt().size(), 16u);
}

}  // namespace
}  // namespace Brix::Testing
