/*
 * Runs log-ins through the security module and checks both the answer and what is left behind:
 * rows in the refresh token table, log lines and audit records. The tests cover passwords, the
 * minimum answer time, the blocking of repeated failures, the second factor, remembered devices
 * and refused log-ins. In the answers, status 0 comes with a session token, 1 is a refused
 * credential and 5 an outstanding second factor; blocks and lockouts arrive as exceptions instead.
 * Several tests depend on the order of their log-ins, because failure counts, enrolment and device
 * tokens carry over from one to the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/algorithm/hex.hpp>
#include <boost/algorithm/string/case_conv.hpp>

#include <algorithm>
#include <chrono>
#include <string>

#include "database/testing/ResultRows.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"
#include "kernel/testing/WaitUntil.h"
#include "security/ServerSecurityModule.h"
#include "security/tests/LoginFixture.h"

namespace Brix::Testing
{
namespace
{

using boost::posix_time::minutes;
using Brix::Common::Module::CLocalizedException;
using Brix::Common::Security::CSecurityException;
using Brix::Security::Server::CTokens;
using Brix::Security::Server::CUserBlockedException;
using ::testing::ElementsAre;
using ::testing::ThrowsMessage;

// Hashes with the module's own function and writes lower-case digits, because StoredTokenDigests
// reads the column through LOWER(HEX()) and the two texts are compared as they are.
std::string HexDigest(const std::string& token)
{
    const auto digest = CTokens::GenerateRefreshTokenHash(token);
    std::string hex;
    boost::algorithm::hex_lower(digest.begin(), digest.end(), std::back_inserter(hex));
    return hex;
}

/// The stored two_factor_auth_performed of the refresh token.
std::string SecondFactorPerformed(const CSecurityKernel& kernel, const std::string& token)
{
    // The row is found by digest, as the table is not searched by the token's plain text. The
    // result is the column as text, "0" or "1".
    return CommittedRowsText(kernel.ConnectionString(),
                             "SELECT two_factor_auth_performed FROM tbl_authentication_refresh_token_data "
                             "WHERE token_hash = UNHEX('" +
                                 HexDigest(token) + "')");
}

TEST_F(LoginTest, APasswordLogInGetsARefreshTokenStoredOnlyAsItsDigest)
{
    const auto response = LogIn("Administrator", kPassword);
    EXPECT_EQ(response->GetStatus(), 0);
    ASSERT_NE(response->GetUserContext(), nullptr);
    EXPECT_EQ(response->GetUserContext()->GetUserUuid(), CSecurityKernel::kAdministrator);
    const std::string token = response->GetSessionToken();
    ASSERT_EQ(token.size(), 64u);
    // ElementsAre also demands that this is the single row in the table, so a second stored token
    // would fail here.
    EXPECT_THAT(StoredTokenDigests(), ElementsAre(HexDigest(token)));
    EXPECT_EQ(SecondFactorPerformed(kernel, token), "0");
    EXPECT_TRUE(response->GetDeviceToken().empty());
    EXPECT_EQ(log.Count("Authentication was successful"), 1);
    // The audit names the issued token only as "********".
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            // The audit record may arrive after the log-in's answer, so the list is fetched anew
            // at each poll, for up to ten seconds.
            const auto details = AuditDetails();
            return std::find(details.begin(), details.end(), "ICU(4294987785;********;Administrator)") !=
                   details.end();
        },
        std::chrono::seconds(10)));

    const auto wrong = LogIn("Administrator", "not the password");
    EXPECT_EQ(wrong->GetStatus(), 1);
    EXPECT_EQ(wrong->GetUserContext(), nullptr);
    EXPECT_TRUE(wrong->GetSessionToken().empty());
    // Still the one row of the first log-in: the wrong password added none.
    EXPECT_EQ(StoredTokenDigests().size(), 1u);
    ExpectNoSecretLeaked({kPassword, "not the password", token});
}

// The real sleeper: every answer leaves no sooner than 700 ms after the
// handler started, whatever the outcome.
TEST_F(LoginTest, EveryAnswerWaitsForTheMinimumDuration)
{
    // An empty function takes the recording sleeper of SetUp out again, so this test really waits.
    kernel.module->SetMinimumDurationSleeper({});
    for (const char* password : {kPassword, "wrong"})
    {
        SCOPED_TRACE(password);
        // Measured on the real steady clock, since the fixture's login clock moves just when a
        // test advances it.
        const auto started = std::chrono::steady_clock::now();
        LogIn("Administrator", password);
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(700));
    }
    const auto started = std::chrono::steady_clock::now();
    // Whether the unknown user gets an answer or an exception does not matter here; the time is
    // checked after both.
    try
    {
        LogIn("Nobody", "wrong");  // no such user: an answer all the same
    }
    catch (const std::exception&)
    {
    }
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(700));
}

TEST_F(LoginTest, TheTwelfthWrongLogInOfAUserFromAHostIsBlockedWithoutAnyCheck)
{
    // Eleven wrong passwords are still answered with status 1; the twelfth attempt, made below, is
    // the first to throw.
    for (int i = 0; i < 11; ++i)
        ASSERT_EQ(LogIn("Administrator", "wrong")->GetStatus(), 1) << "attempt " << i + 1;
    const std::string blocked =
        "CUserAccessLimiter::CheckAccess(): User Administrator from " + std::string(kHost) + " was blocked.";
    // Even the right password is not checked now.
    EXPECT_THAT([&] { LogIn("Administrator", kPassword); }, ThrowsMessage<CUserBlockedException>(blocked));
    EXPECT_EQ(log.Count("Checking native user password"), 12);

    // The count belongs to the pair of user and host: the same user from another host gets in, and
    // another name from the blocked host is still answered with status 1.
    auto otherHost = Request("Administrator", kPassword);
    otherHost->SetConnectedFrom("192.0.2.99");
    EXPECT_EQ(LogIn(otherHost)->GetStatus(), 0);
    EXPECT_EQ(LogIn("Operator", "wrong")->GetStatus(), 1);

    // Thirty minutes on the manual clock lift the block without any real waiting.
    clock->Advance(minutes(30));
    EXPECT_EQ(LogIn("Administrator", kPassword)->GetStatus(), 0);
    // The success cleared the pair: eleven more wrong ones pass to the check.
    for (int i = 0; i < 11; ++i)
        ASSERT_EQ(LogIn("Administrator", "wrong")->GetStatus(), 1) << "attempt " << i + 1;
    EXPECT_THROW(LogIn("Administrator", "wrong"), CUserBlockedException);
}

TEST_F(LoginTest, OneTimeTokenAttemptsAreCountedPerHostWhateverTheToken)
{
    // Each guess is a different text and the user name stays empty, so a count kept per token
    // would stay at one and the twelfth attempt would not be blocked.
    for (int i = 0; i < 11; ++i)
    {
        auto request = Request("", "");
        request->SetLoginOneTimeToken("guess-" + std::to_string(i));
        const auto response = LogIn(request);
        ASSERT_EQ(response->GetStatus(), 1);
        EXPECT_EQ(response->GetFailureMessage(), "Used invalid one time login token");
    }
    auto request = Request("", "");
    request->SetLoginOneTimeToken("another guess");
    EXPECT_THROW(LogIn(request), CUserBlockedException);
    // Password log-ins from the same host are a pair of their own.
    EXPECT_EQ(LogIn("Administrator", kPassword)->GetStatus(), 0);
}

TEST_F(LoginTest, TheSecondFactorIsAskedForEnrolledCheckedAndLocked)
{
    EnableSecondFactor();
    // The password is right but no code is given, so the factor is outstanding: the answer carries
    // the enrolment link but no user context and no session token, and nothing is stored.
    const auto first = LogIn("Administrator", kPassword);
    EXPECT_EQ(first->GetStatus(), 5);
    EXPECT_EQ(first->GetProvisionedMobileAppUrl(), CTestSecondFactor::kLink);
    EXPECT_EQ(first->GetTwoFactorAuthType(), 2);
    EXPECT_EQ(first->GetUserContext(), nullptr);
    EXPECT_TRUE(first->GetSessionToken().empty());
    EXPECT_TRUE(StoredTokenDigests().empty());
    EXPECT_EQ(log.Count("Two factor authentication phase was successful"), 1);

    // The good code both enrols the administrator and completes this log-in, which is why the
    // stored row says the second factor was performed.
    const auto enrolled = LogIn("Administrator", kPassword, CTestSecondFactor::kGoodCode);
    EXPECT_EQ(enrolled->GetStatus(), 0);
    EXPECT_EQ(enrolled->GetSessionToken().size(), 64u);
    EXPECT_EQ(SecondFactorPerformed(kernel, enrolled->GetSessionToken()), "1");

    // Counting starts after enrolment: this code and the next are wrong codes one and two, and
    // both are still answered with status 5.
    const auto wrong = LogIn("Administrator", kPassword, "111111");
    EXPECT_EQ(wrong->GetStatus(), 5);
    EXPECT_EQ(wrong->GetFailureMessage(), "AuthenticateUser: Two factor authentication failed");
    EXPECT_EQ(LogIn("Administrator", kPassword, "111112")->GetStatus(), 5);
    // The third wrong code locks; from then on the lock is an error reply.
    const auto locking = [&] { LogIn("Administrator", kPassword, "111113"); };
    // On the third wrong code CTestSecondFactor sets its lock without throwing, so this error is
    // raised by its caller, as the "AuthenticateUser:" prefix shows.
    EXPECT_THAT(locking, ThrowsMessage<CLocalizedException>(
                             "AuthenticateUser: User is locked out from two factor authentication"));
    EXPECT_THROW(LogIn("Administrator", kPassword, CTestSecondFactor::kGoodCode), CLocalizedException);
    // The one row is from the enrolling log-in; neither the wrong codes nor the lock added
    // another.
    EXPECT_EQ(StoredTokenDigests().size(), 1u);
}

TEST_F(LoginTest, ARememberedDeviceStandsInForTheSecondFactorAndIsReplacedOnUse)
{
    EnableSecondFactor();
    // Enrols the administrator first, so that the device is remembered by an ordinary log-in with
    // a code.
    LogIn("Administrator", kPassword, CTestSecondFactor::kGoodCode);
    auto remember = Request("Administrator", kPassword, CTestSecondFactor::kGoodCode);
    remember->SetRememberDevice(true);
    const std::string device = LogIn(remember)->GetDeviceToken();
    ASSERT_EQ(device.size(), 64u);

    // The device token travels in the one-time password field, in place of a code.
    const auto skipped = LogIn("Administrator", kPassword, device);
    EXPECT_EQ(skipped->GetStatus(), 0);
    const std::string replaced = skipped->GetDeviceToken();
    ASSERT_EQ(replaced.size(), 64u);
    EXPECT_NE(replaced, device);
    // The factor was skipped, not passed, and the stored row keeps that difference: "0" here,
    // against "1" after a real code.
    EXPECT_EQ(SecondFactorPerformed(kernel, skipped->GetSessionToken()), "0");
    // The old text is spent: it is now a wrong one-time password.
    EXPECT_EQ(LogIn("Administrator", kPassword, device)->GetStatus(), 5);
    EXPECT_EQ(LogIn("Administrator", kPassword, replaced)->GetStatus(), 0);
    ExpectNoSecretLeaked({kPassword, device, replaced, CTestSecondFactor::kGoodCode});
}

// A log-in that the final checks refuse gets no token, in memory or stored.
TEST_F(LoginTest, APublicApiLogInOfTheRootUserIsRefusedBeforeAnyTokenIsIssued)
{
    auto request = Request("Administrator", kPassword);
    request->SetIsPublicApi(true);
    EXPECT_THAT(
        [&] { LogIn(request); },
        ThrowsMessage<CSecurityException>("AuthenticateUser: User 'Administrator' can not use Public API"));
    EXPECT_TRUE(StoredTokenDigests().empty());
    // The missing log line shows that the refusal came before a token was issued, not that one was
    // issued and then taken back.
    EXPECT_EQ(log.Count("Issuing token for user"), 0);
}

// With no kind of second factor installed, users without one still log in;
// a user whose second factor is on is refused without a token.
TEST_F(LoginTest, NoSecondFactorKindInstalledRefusesOnlyUsersWhoNeedOne)
{
    // Overwrites both kinds installed by SetUp with an empty set.
    kernel.module->GetSecondFactorKinds() = Brix::Security::Server::CSecondFactorKinds();
    EXPECT_EQ(LogIn("Administrator", kPassword)->GetStatus(), 0);
    EnableSecondFactor();
    EXPECT_ANY_THROW(LogIn("Administrator", kPassword));
    // The row is from the first log-in, made before the second factor was switched on.
    EXPECT_EQ(StoredTokenDigests().size(), 1u);
}

}  // namespace
}  // namespace Brix::Testing
