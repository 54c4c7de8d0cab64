// An enrolled agent logs in through the agent endpoint over loopback TLS:
// the endpoint forwards each step on the bus to the authentication module,
// whose services answer each other over the bus and keep their records on
// MariaDB. The session token it gets is the one other modules resolve.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include <grpcpp/grpcpp.h>

#include "Services/Authentication/rpc_authentication.grpc.pb.h"
#include "Services/Authentication/rpc_enrollment.grpc.pb.h"
#include "database/mappers/authentication/testing/DeviceTree.h"
#include "database/mappers/authentication/testing/TestFingerprints.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/catalogue/Authentication.h"
#include "network/agentserver/testing/AgentEndpointServer.h"
#include "network/agentserver/testing/LoopbackTls.h"
#include "security/authentication/testing/AgentLogin.h"
#include "security/authentication/testing/AuthenticationKernel.h"
#include "security/authentication/testing/EnrollmentDatabase.h"

namespace Brix::Testing
{
namespace
{

namespace Auth = Brix::Common::Services::Authentication;
namespace Msg = Brix::Common::Message::Authentication;

class AgentLoginTest : public EnrollmentDatabaseTest
{
protected:
    void SetUp() override
    {
        EnrollmentDatabaseTest::SetUp();
        kernel = std::make_unique<CAuthenticationKernel>(Database());
        kernel->Start();
        endpoint = std::make_unique<CAgentEndpointServer>(kernel->collection);
        // The agent enrols before it has a certificate and logs in with one.
        const int port = endpoint->server.GetSelectedPort();
        enrolment = Auth::EnrollmentService::NewStub(LoopbackChannel(port, false, 1));
        login = Auth::AuthenticationService::NewStub(LoopbackChannel(port, true, 2));
    }
    void TearDown() override
    {
        login.reset();
        enrolment.reset();
        endpoint.reset();
        kernel.reset();
    }

    // The computer is in the groups already, so its enrolment answers its
    // shared password.
    std::string Enrol(const std::string& device)
    {
        Auth::RPCEnrollmentRequest request;
        request.set_enrollment_id("login-" + device);
        auto& entity = *request.mutable_request()->mutable_credential()->mutable_entity_id();
        entity.set_type(Auth::DEVICE);
        entity.mutable_uuid()->set_uuid(device);
        *request.mutable_request()->mutable_device_request()->mutable_fingerprint() = Devices::Machine("pc1");
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
        Auth::RPCEnrollmentResponse response;
        EXPECT_TRUE(enrolment->EnrollEntity(&context, request, &response).ok());
        return SharedPassword(response);
    }

    // The device that other modules learn for the token, or the answer's
    // error text.
    std::string Resolve(const std::string& token)
    {
        auto request = std::make_shared<Msg::CGetSessionTokenEntityRequest>();
        request->GetRequest().mutable_token()->set_token_value(token);
        const auto response = kernel->Ask<Msg::CGetSessionTokenEntityResponse>(request);
        const auto& answer = std::as_const(*response).GetResponse();
        if (answer.result_type() != Auth::SUCCESS)
            return "refused: " + Auth::TokenStatus_Name(answer.error_result().token_status());
        return answer.success_result().entity().device_entity_claims().uuid().uuid();
    }

    std::unique_ptr<CAuthenticationKernel> kernel;
    std::unique_ptr<CAgentEndpointServer> endpoint;
    std::unique_ptr<Auth::EnrollmentService::Stub> enrolment;
    std::unique_ptr<Auth::AuthenticationService::Stub> login;
};

TEST_F(AgentLoginTest, TheEnrolledAgentGetsASessionTokenThatResolvesToItsDeviceUntilRemoved)
{
    const auto password = Enrol(Devices::kPc1);
    ASSERT_FALSE(password.empty());
    const auto result = LogInAgent(*login, Devices::kPc1, password);
    ASSERT_TRUE(result.Succeeded()) << result.failedStep << ": " << result.failure;
    EXPECT_EQ(Resolve(result.sessionToken), Devices::kPc1);
    EXPECT_EQ(Resolve("no-such-token"), "refused: TOKEN_INVALID");

    // Another module drops the device's tokens.
    auto removal = std::make_shared<Msg::CRemoveEntitySessionTokenMessage>();
    removal->GetEntity().set_type(Auth::DEVICE);
    removal->GetEntity().mutable_uuid()->set_uuid(Devices::kPc1);
    kernel->Post(removal);
    EXPECT_TRUE(WaitUntil([&] { return Resolve(result.sessionToken) != Devices::kPc1; }));
}

TEST_F(AgentLoginTest, AWrongSharedPasswordEndsTheLoginAtTheSubmission)
{
    ASSERT_FALSE(Enrol(Devices::kPc1).empty());
    const auto result = LogInAgent(*login, Devices::kPc1, "not-the-password-of-the-device");
    EXPECT_EQ(result.failedStep, "submit") << result.failure;
    EXPECT_TRUE(result.sessionToken.empty());
}

}  // namespace
}  // namespace Brix::Testing
