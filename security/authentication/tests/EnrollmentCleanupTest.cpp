// A login that names its enrolment ends the enrolment's cached answer, even
// when the login itself is then refused; a login that came too late leaves
// it.
#include <gtest/gtest.h>
#include <ctime>

#include <stdexcept>
#include <string>

#include "Services/Authentication/credential.pb.h"
#include "Services/Authentication/device_authentication_microservice.pb.h"
#include "Services/Authentication/enrollment.pb.h"
#include "Services/Authentication/rpc_enrollment.pb.h"
#include "security/authentication/tests/AgentServiceFixture.h"

namespace Brix::Testing
{
namespace
{

namespace Auth = Brix::Common::Services::Authentication;
using namespace Brix::Testing::Devices;

constexpr const char* kEnrollment = "enrolment-1";

class EnrollmentCleanupTest : public AgentServiceTest
{
protected:
    void SetUp() override
    {
        AgentServiceTest::SetUp();
        // A kept success whose credential the repeated request does not show
        // is answered again, so Get tells whether it is still kept.
        Auth::RPCEnrollmentResponse kept;
        auto& authenticator = *kept.mutable_success_response()
                                   ->mutable_enrollment_result()
                                   ->mutable_credential()
                                   ->add_authenticators();
        authenticator.set_type(Auth::Authenticator::SHARED_PASSWORD);
        authenticator.set_value("issued");
        enrollmentResponses->Add(kEnrollment, kept);
    }

    bool Kept()
    {
        Auth::RPCEnrollmentRequest repeated;
        repeated.set_enrollment_id(kEnrollment);
        Auth::RPCEnrollmentResponse response;
        return enrollmentResponses->Get(repeated, response);
    }

    // 31 s before now by the whole-second clock the expiration handler reads, so
    // the request is late even just after a second has begun.
    static auto Late() { return Utc(std::chrono::system_clock::from_time_t(std::time(nullptr) - 31)); }
};

TEST_F(EnrollmentCleanupTest, InitiatingEndsTheEnrolmentUnlessTooLate)
{
    Auth::RPCInitiateAuthenticationRequest request;
    *request.mutable_entity_id() = Entity(Auth::STAFF_USER, kWriter);
    request.set_enrollment_id(kEnrollment);
    const auto late = service->InitiateAuthentication(request, Late());
    EXPECT_EQ(late.failure_ressponse().error_type(),
              Auth::RPCInitiateAuthenticationFailureResponse::TEMPORARILY_UNAVAILABLE);
    EXPECT_EQ(late.failure_ressponse().error_description(), "Request was not retrieved from bus on time");
    ASSERT_TRUE(Kept());

    EXPECT_THROW(service->InitiateAuthentication(request, Now()), std::runtime_error);
    EXPECT_FALSE(Kept());
}

TEST_F(EnrollmentCleanupTest, AuthenticatingADeviceEndsTheEnrolmentUnlessTooLate)
{
    Brix::Common::Microservices::Authentication::DeviceAuthenticationRequest request;
    request.set_enrollment_id(kEnrollment);
    request.set_device_uuid("8C000000-0000-4000-8000-000000000001");
    request.set_password("whatever");
    service->AuthenticateDevice(request, Late());
    ASSERT_TRUE(Kept());

    EXPECT_THROW(service->AuthenticateDevice(request, Now()), std::runtime_error);
    EXPECT_FALSE(Kept());
}

}  // namespace
}  // namespace Brix::Testing
