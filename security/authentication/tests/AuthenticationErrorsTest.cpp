// The statistics of failed token requests reach the trace log at the flush,
// and no secret of a login reaches it at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Services/Authentication/device_authentication_microservice.pb.h"
#include "kernel/testing/LogCapture.h"
#include "security/authentication/tests/AgentServiceFixture.h"

namespace Brix::Testing
{
namespace
{

namespace Auth = Brix::Common::Services::Authentication;
using testing::HasSubstr;
using namespace Brix::Testing::Devices;

// Searched for as a plain substring, so it must match the logged text letter for letter.
constexpr const char* kReport = "Auhentication errors occurred, entity uuid = [";

// Looks through everything captured so far, not only the lines since the last flush, so a count
// that stays the same after a second flush means that no new report was written.
std::vector<std::string> Reports(const CLogCapture& capture)
{
    std::vector<std::string> reports;
    for (const auto& line : capture.Lines())
        if (line.find(kReport) != std::string::npos)
            reports.push_back(line);
    return reports;
}

class AuthenticationErrorsTest : public AgentServiceTest
{
protected:
    // One failure result for a session of the entity.
    void FailFor(const std::string& uuid, const std::string& text)
    {
        // Each call opens a session of its own first. The state of that session is what ties the
        // failure to the entity, so the failure is counted under this uuid.
        Exchange(FailureFor(Initiate(Entity(Auth::DEVICE, uuid)).state(), text));
    }
};

TEST_F(AuthenticationErrorsTest, SevenFailuresAreCountedWithTheFirstSixTextsAndTheFlushForgetsThem)
{
    CLogCapture capture;
    for (int i = 1; i <= 7; ++i)
        FailFor(kPc1, "failure-" + std::to_string(i));
    // Four failures stay below the report.
    for (int i = 1; i <= 4; ++i)
        FailFor(kPc2, "quiet");

    service->FlushErrors();
    const auto reports = Reports(capture);
    ASSERT_EQ(reports.size(), 1u);
    // The seventh failure raises the count to 7 but its text is dropped. The six kept texts are
    // joined by commas, with none after the last, and the bracket added in the comparison proves
    // that the list ends there.
    std::string expected = std::string(kReport) + kPc1 + "], details: error count=[7], top error messages=[";
    for (int i = 1; i <= 6; ++i)
        expected +=
            "[GetSessionToken: authentication result procession - result type=[FAILURE] - result=[failure-" +
            std::to_string(i) + "].]" + (i < 6 ? "," : "");
    EXPECT_THAT(reports[0], HasSubstr(expected + "]"));
    EXPECT_THAT(reports[0], testing::Not(HasSubstr("failure-7")));

    // A second flush with no failures in between must add nothing, so the total stays at one
    // report.
    service->FlushErrors();
    EXPECT_EQ(Reports(capture).size(), 1u);
}

TEST_F(AuthenticationErrorsTest, FailuresWithoutASessionNeedFifteenForAReport)
{
    CLogCapture capture;
    // No session has this state, so the failures cannot be counted under a known entity and are
    // gathered under the all-zero uuid.
    for (int i = 0; i < 14; ++i)
        Exchange(FailureFor("unknown", "no session"));
    service->FlushErrors();
    EXPECT_TRUE(Reports(capture).empty());

    // The report must say 15 and not 29: the first flush forgot the 14 failures although it
    // reported nothing.
    for (int i = 0; i < 15; ++i)
        Exchange(FailureFor("unknown", "no session"));
    service->FlushErrors();
    const auto reports = Reports(capture);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports[0], HasSubstr("entity uuid = [00000000-0000-0000-0000-000000000000], details: error "
                                      "count=[15]"));
}

TEST_F(AuthenticationErrorsTest, TheTraceLogHoldsNoTokenStateNonceKeyOrPassword)
{
    // Capturing begins before the service starts, so lines written during the start are searched
    // too.
    CLogCapture capture;
    service->Start();
    std::vector<std::string> secrets = {idTokens->GetTokenSecret()};

    const auto request = Initiate(Entity(Auth::DEVICE, kPc1));
    const auto result = SuccessFor(request, DeviceClaims(kPc1));
    const auto answer = Exchange(result);
    ASSERT_EQ(answer.result_type(), Auth::SUCCESS);
    // Looking up the entity by its token is one more path on which the token value passes through
    // the service.
    service->GetSessionTokenEntity(
        [&]
        {
            Auth::GetSessionTokenEntityRequest lookup;
            *lookup.mutable_token() = answer.success_response().session_token();
            return lookup;
        }());
    // A second token within the minute fails with the register's text.
    const auto again = Initiate(Entity(Auth::DEVICE, kPc1));
    Exchange(SuccessFor(again, DeviceClaims(kPc1)));
    Exchange(FailureFor(Initiate(Entity(Auth::DEVICE, kPc1)).state(), "denied"));
    service->FlushErrors();

    const auto password = EnrollDevice(kPc2);
    Brix::Common::Microservices::Authentication::DeviceAuthenticationRequest login;
    login.set_device_uuid(kPc2);
    login.set_password(password);
    const auto device = service->AuthenticateDevice(login, Now());
    // The wrong password contains the right one, so the search for the right one would also find a
    // logged failed attempt.
    login.set_password(password + "x");
    service->AuthenticateDevice(login, Now());

    for (const auto& text : {request.state(), request.nonce(), again.state(), again.nonce(),
                             answer.success_response().session_token().token_value(),
                             device.session_token().token_value(), password})
        secrets.push_back(text);
    // With no captured lines the search below would pass without having checked anything.
    ASSERT_FALSE(capture.Lines().empty());
    for (const auto& secret : secrets)
    {
        // An empty secret would be found in every line and a very short one could turn up by
        // chance, so the length is checked before the search.
        ASSERT_GE(secret.size(), 8u);
        for (const auto& line : capture.Lines())
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace Brix::Testing
