// The devices' password login on the real storages and session token
// register.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ctime>

#include <stdexcept>
#include <string>
#include <vector>

#include "Services/Authentication/device_authentication_microservice.pb.h"
#include "Services/Authentication/hardware.pb.h"
#include "database/mappers/authentication/testing/DeviceTree.h"
#include "database/security/DeviceStorage.h"
#include "security/authentication/tests/AgentServiceFixture.h"

namespace Brix::Testing
{
namespace
{

namespace Device = Brix::Common::Microservices::Authentication;
using Code = Device::DeviceAuthenticationResponse;
using namespace Brix::Testing::Devices;

Device::DeviceAuthenticationRequest Login(const std::string& uuid, const std::string& password)
{
    Device::DeviceAuthenticationRequest request;
    request.set_device_uuid(uuid);
    request.set_password(password);
    return request;
}

class DeviceAuthenticationTest : public AgentServiceTest
{
protected:
    // Stamps the request with the current time. The test for late requests calls the service
    // itself because it needs an older stamp.
    Device::DeviceAuthenticationResponse Authenticate(const Device::DeviceAuthenticationRequest& request)
    {
        return service->AuthenticateDevice(request, Now());
    }
};

TEST_F(DeviceAuthenticationTest, TheRightPasswordGivesATokenAndASecondOneWithinAMinuteIsRefused)
{
    const auto password = EnrollDevice(kPc1);

    // The validity is reckoned from the service's clock.
    now = issued + std::chrono::seconds(1000);
    // The clock now stands 1000 s past the issue time, so the answer has to give the validity that
    // remains, not the full span.
    const auto granted = Authenticate(Login(kPc1, password));
    ASSERT_EQ(granted.response_code(), Code::SUCCESS);
    EXPECT_FALSE(granted.session_token().token_value().empty());
    EXPECT_FALSE(granted.new_collision_token().empty());
    // 120 hours and the register's random extra of up to 48.
    EXPECT_GE(granted.validityduration().seconds(), 120 * 3600 - 1000 - 5);
    // With 5 s of tolerance the range is 430995 to 603805 seconds: 432000 - 1000 - 5 at the low
    // end, 604800 - 1000 + 5 at the high end.
    EXPECT_LE(granted.validityduration().seconds(), 168 * 3600 - 1000 + 5);
    EXPECT_EQ(granted.validityduration().nanos(), 0);

    // Takes the token back to the service to prove that it was registered for this very device and
    // is not just a non-empty text.
    const auto resolved = service->GetSessionTokenEntity(
        [&]
        {
            Brix::Common::Services::Authentication::GetSessionTokenEntityRequest request;
            *request.mutable_token() = granted.session_token();
            return request;
        }());
    EXPECT_EQ(resolved.success_result().entity().device_entity_claims().uuid().uuid(), kPc1);

    // The clock has not moved since the first login, so this one falls within the minute even with
    // the right password.
    const auto again = Authenticate(Login(kPc1, password));
    EXPECT_EQ(again.response_code(), Code::SESSION_TOKEN_ALREADY_ISSUED);
    EXPECT_TRUE(again.session_token().token_value().empty());
}

// Each case must be refused without a token. The unreliable device logs in with its correct
// password, so that refusal comes from the hardware mark alone.
TEST_F(DeviceAuthenticationTest, AWrongOrMissingPasswordOrAnInadmissibleDeviceIsDenied)
{
    const auto password = EnrollDevice(kPc1);
    const auto unreliablePassword = EnrollDevice(kPc2);
    std::vector<std::string> changed;
    Database().Devices()->MarkDeviceHardwareAsUnreliable(kWriter, kPc2,
                                                         [&](const auto& devices) { changed = devices; });
    struct Case
    {
        const char* name;
        Device::DeviceAuthenticationRequest request;
    };
    // Flips the lowest bit of the last byte, which keeps the length. The refusal then depends on
    // comparing the password to its very end.
    std::string oneByteOff = password;
    oneByteOff.back() ^= 1;
    const std::vector<Case> cases = {
        {"one byte off", Login(kPc1, oneByteOff)},
        {"a prefix", Login(kPc1, password.substr(0, password.size() - 1))},
        {"empty", Login(kPc1, "")},
        {"not enrolled", Login(kPc3, password)},
        {"unreliable hardware without a salt", Login(kPc2, unreliablePassword)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto answer = Authenticate(c.request);
        EXPECT_EQ(answer.response_code(), Code::ACCESS_DENIED);
        EXPECT_TRUE(answer.session_token().token_value().empty());
    }
    // The right password still works after the refusals. Had one of them issued a token for this
    // device, the answer would be SESSION_TOKEN_ALREADY_ISSUED instead.
    EXPECT_EQ(Authenticate(Login(kPc1, password)).response_code(), Code::SUCCESS);
}

TEST_F(DeviceAuthenticationTest, AMalformedUuidIsAnInvalidRequestAndALateOneTemporarilyUnavailable)
{
    const auto password = EnrollDevice(kPc1);
    // The upper-case form makes a case of its own only as long as kPc1 contains a letter.
    std::string upper = kPc1;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& uuid : {upper, std::string(""), kPc1.substr(1)})
    {
        SCOPED_TRACE(uuid);
        // FAIL records the failure and returns from the test, so an accepted uuid ends the loop.
        // Any exception of another type escapes this handler and fails the test as well.
        try
        {
            Authenticate(Login(uuid, password));
            FAIL() << "malformed uuid accepted";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "Invalid request");
        }
    }
    // The stamp lies 31 seconds back on the real system clock. Uuid and password are correct, so
    // lateness alone explains the refusal, and the login after it succeeds because no token was
    // issued here.
    const auto late = service->AuthenticateDevice(
        Login(kPc1, password), Utc(std::chrono::system_clock::from_time_t(std::time(nullptr) - 31)));
    EXPECT_EQ(late.response_code(), Code::TEMPORARY_UNAVAILABLE);
    EXPECT_EQ(Authenticate(Login(kPc1, password)).response_code(), Code::SUCCESS);
}

}  // namespace
}  // namespace Brix::Testing
