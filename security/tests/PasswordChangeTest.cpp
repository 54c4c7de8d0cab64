#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "security/tests/AccountRequests.h"
#include "security/tests/LoginFixture.h"

namespace Brix::Testing
{
namespace
{

namespace Msg = AccountMessages;
namespace Audit = AccountAuditValues;
using Brix::Common::Module::AuditSymbols::ResultDenied;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

constexpr const char* kNewPassword = "Fresh pony 8 stapler";
const std::string kAdministratorName = "Administrator";

/// The administrator's password changes through the session-management path
/// (by login, with the old password) and through the console's (by
/// identification); every answer waits out the log-in's minimum duration.
class PasswordChangeTest : public LoginTest
{
protected:
    std::shared_ptr<Msg::CChangeNativeUserPasswordRequest> ByLogin(const std::string& login,
                                                                   const std::string& old,
                                                                   const std::string& host = kHost)
    {
        auto request = std::make_shared<Msg::CChangeNativeUserPasswordRequest>();
        request->SetUserName(login);
        request->SetActualPassword(old);
        request->SetNewPassword(kNewPassword);
        request->SetConnectedFrom(host);
        return request;
    }

    std::shared_ptr<const Msg::CChangeNativeUserPasswordResponse> Change(
        const std::shared_ptr<Msg::CChangeNativeUserPasswordRequest>& request,
        const std::string& acting = CSecurityKernel::kAdministrator)
    {
        return kernel.Ask<Msg::CChangeNativeUserPasswordResponse>(request, kernel.ContextOf(acting));
    }
};

TEST_F(PasswordChangeTest, ByLoginWithTheOldPasswordReplacesIt)
{
    const auto response = Change(ByLogin(kAdministratorName, kPassword));
    EXPECT_FALSE(response->GetSecondFactorRequired());
    EXPECT_EQ(response->GetIdentification().uuid().uuid(), CSecurityKernel::kAdministrator);
    const auto records = WaitForAuditRecords(kernel, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].domain, Audit::kNativeUser);
    EXPECT_EQ(records[0].action, Audit::kModify);
    EXPECT_EQ(records[0].target, CSecurityKernel::kAdministrator);
    EXPECT_EQ(records[0].detail, "ICU(4294968352;Administrator)");
    EXPECT_TRUE(Notices(kernel).empty());

    EXPECT_EQ(LogIn(kAdministratorName, kNewPassword)->GetStatus(), 0);
    EXPECT_EQ(LogIn(kAdministratorName, kPassword)->GetStatus(), 1);
    ExpectNoSecretLeaked({kPassword, kNewPassword});
}

TEST_F(PasswordChangeTest, RefusalsAreDeniedAndNameTheLogin)
{
    const struct
    {
        const char* name;
        std::string login;
        std::string old;
        const char* text;
    } cases[] = {
        {"unknown login", "Stranger", kPassword, "ChangeNativeUserPassword: Bad old password"},
        {"wrong old password", kAdministratorName, "Wrong horse",
         "ChangeNativeUserPassword: actual password validation failed."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        kernel.asker->ClearReceived();
        sleeps.clear();
        EXPECT_EQ(FailureOf([&] { Change(ByLogin(c.login, c.old)); }), c.text);
        EXPECT_THAT(sleeps, SizeIs(1));
        const auto records = WaitForAuditRecords(kernel, 1);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].result, ResultDenied);
        EXPECT_EQ(records[0].detail, "ICU(4294968352;" + c.login + ")");
    }
    EXPECT_EQ(LogIn(kAdministratorName, kPassword)->GetStatus(), 0);
    ExpectNoSecretLeaked({kPassword, kNewPassword, "Wrong horse"});
}

// Naming the user twice fails before the minimum duration starts and before
// any audit entry.
TEST_F(PasswordChangeTest, LoginAndIdentificationTogetherFailAtOnce)
{
    auto request = ByLogin(kAdministratorName, kPassword);
    request->SetIdentification(Identification(CSecurityKernel::kAdministrator));
    EXPECT_EQ(FailureOf([&] { Change(request); }),
              "User can be identified exclusively by login or object identification structure");
    EXPECT_THAT(sleeps, IsEmpty());
    CreateNativeUser(kernel, "Marker");
    const auto records = WaitForAuditRecords(kernel, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].action, Audit::kCreate);
}

// Eleven wrong old passwords from one host reach the password check; the
// twelfth attempt is refused before it, even with the right password. Another
// host counts apart, and a change clears the pair.
TEST_F(PasswordChangeTest, TheAccessLimiterBlocksTheTwelfthAttemptOfAPair)
{
    for (int attempt = 1; attempt <= 11; ++attempt)
    {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(FailureOf([&] { Change(ByLogin(kAdministratorName, "Wrong horse")); }),
                  "ChangeNativeUserPassword: actual password validation failed.");
    }
    WaitForAuditRecords(kernel, 11);
    kernel.asker->ClearReceived();
    EXPECT_THAT(FailureOf([&] { Change(ByLogin(kAdministratorName, kPassword)); }),
                HasSubstr("User Administrator from 192.0.2.10 was blocked."));
    auto records = WaitForAuditRecords(kernel, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].detail, "ICU(4294968352;Administrator)");
    EXPECT_EQ(records[0].target, "");

    // The blocked attempt did not change the password: it still works from
    // another host, and the change clears that host's pair, so eleven more
    // attempts there reach the check again.
    const std::string other = "192.0.2.77";
    for (int attempt = 1; attempt <= 10; ++attempt)
        FailureOf([&] { Change(ByLogin(kAdministratorName, "Wrong horse", other)); });
    EXPECT_NO_THROW(Change(ByLogin(kAdministratorName, kPassword, other)));
    for (int attempt = 1; attempt <= 11; ++attempt)
    {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(FailureOf([&] { Change(ByLogin(kAdministratorName, "Wrong horse", other)); }),
                  "ChangeNativeUserPassword: actual password validation failed.");
    }
}

// While the second factor is outstanding nothing is changed and nothing is
// audited; the answer asks for the factor.
TEST_F(PasswordChangeTest, AnOutstandingSecondFactorKeepsThePassword)
{
    EnableSecondFactor();
    const auto response = Change(ByLogin(kAdministratorName, kPassword));
    EXPECT_TRUE(response->GetSecondFactorRequired());
    EXPECT_EQ(static_cast<int>(response->GetTwoFactorAuthType()), 2);
    // The next audited request's entry is the only one.
    CreateNativeUser(kernel, "Marker");
    const auto records = WaitForAuditRecords(kernel, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].action, Audit::kCreate);
}

// A changed password forgets the user's remembered devices: the next log-in
// asks for the second factor again.
TEST_F(PasswordChangeTest, AChangeForgetsTheRememberedDevices)
{
    EnableSecondFactor();
    LogIn(kAdministratorName, kPassword, CTestSecondFactor::kGoodCode);
    auto remember = Request(kAdministratorName, kPassword, CTestSecondFactor::kGoodCode);
    remember->SetRememberDevice(true);
    const std::string device = LogIn(remember)->GetDeviceToken();
    ASSERT_EQ(device.size(), 64u);

    auto change = ByLogin(kAdministratorName, kPassword);
    change->SetOneTimePassword(CTestSecondFactor::kGoodCode);
    EXPECT_FALSE(Change(change)->GetSecondFactorRequired());
    EXPECT_EQ(LogIn(kAdministratorName, kNewPassword, device)->GetStatus(), 5);
    EXPECT_EQ(LogIn(kAdministratorName, kNewPassword, CTestSecondFactor::kGoodCode)->GetStatus(), 0);
    ExpectNoSecretLeaked({kPassword, kNewPassword, device, CTestSecondFactor::kGoodCode});
}

// From the console, by identification, another user's password changes
// without his old one.
TEST_F(PasswordChangeTest, TheConsoleSetsAnotherUsersPasswordByIdentification)
{
    const auto clerk = CreateNativeUser(kernel, "Clerk");
    auto request = std::make_shared<Msg::CChangeNativeUserPasswordRequest>();
    request->SetIdentification(Identification(clerk.uuid().uuid()));
    request->SetNewPassword(kNewPassword);
    const auto response = Change(request);
    EXPECT_EQ(response->GetIdentification().uuid().uuid(), clerk.uuid().uuid());
    EXPECT_EQ(log.Count("Changing password for native user with uuid " + clerk.uuid().uuid()), 1);
    // The new password passes the check (the clerk holds no permission set,
    // so he is not let in: status 3); the old one fails it (status 1).
    EXPECT_EQ(LogIn("Clerk", kNewPassword)->GetStatus(), 3);
    EXPECT_EQ(LogIn("Clerk", "Initial-Pass-1")->GetStatus(), 1);
}

}  // namespace
}  // namespace Brix::Testing
