/*
 * Checks the life of refresh, one-time and device tokens in CTokens on a clock that the tests move
 * by hand. A refresh token opens a session, a one-time token is issued from the text of such a
 * token and depends on its session, and device tokens stand apart with a lifetime given at issue.
 * The store, the clock and the two users are shared within a test and built anew for the next one.
 * Expiry is tested by advancing the clock between issue and lookup, so no test has to wait.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "security/Tokens.h"
#include "security/tests/ManualLoginClock.h"
#include "security/tests/TestUser.h"

namespace Brix::Testing
{
namespace
{

using boost::posix_time::seconds;
using Brix::Security::Server::CTokens;

class TokensTest : public ::testing::Test
{
protected:
    std::shared_ptr<CManualLoginClock> clock = std::make_shared<CManualLoginClock>();
    // Declared after the clock because members are initialised in order and the store takes the
    // clock in its constructor.
    CTokens tokens{clock};
    // The tests compare pointers, so a lookup has to give back this very object and not an equal
    // copy.
    std::shared_ptr<CTestUser> alice =
        std::make_shared<CTestUser>("alice", "00000000-0000-0000-0057-00000000a11c");
    std::shared_ptr<CTestUser> bob =
        std::make_shared<CTestUser>("bob", "00000000-0000-0000-0057-000000000b0b");
};

TEST_F(TokensTest, ARefreshTokenIsFoundByTheDigestOfItsTextAndExpiresAfterTenDays)
{
    const auto issued = tokens.IssueRefreshToken(alice);
    EXPECT_EQ(issued.text.size(), 64u);
    EXPECT_EQ(issued.digest, CTokens::GenerateRefreshTokenHash(issued.text));
    // 864000 seconds are 10 * 24 * 3600, ten days.
    EXPECT_EQ(issued.expiry, clock->now + seconds(864000));
    EXPECT_EQ(tokens.FindRefreshToken(issued.digest).user, alice);
    EXPECT_EQ(tokens.FindRefreshTokensOfSession(issued.session).size(), 1u);

    // A caller's earlier limit replaces the ten days, and a second log-in of the same user opens a
    // session of its own.
    const auto limited = tokens.IssueRefreshToken(alice, clock->now + seconds(60));
    EXPECT_EQ(limited.expiry, clock->now + seconds(60));
    EXPECT_NE(limited.session, issued.session);

    clock->Advance(seconds(864001));
    EXPECT_EQ(tokens.FindRefreshToken(issued.digest).user, nullptr);
}

TEST_F(TokensTest, AOneTimeTokenIsUsedOnceAndLastsThirtySecondsOfTheStoresClock)
{
    const auto session = tokens.IssueRefreshToken(alice);
    // The last second still counts: a token is good at exactly 30 seconds and refused at 31.
    const struct
    {
        int after;  // seconds between issue and use
        bool valid;
    } cases[] = {{0, true}, {30, true}, {31, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.after);
        const auto oneTime = tokens.IssueOneTimeLoginToken(session.text);
        ASSERT_EQ(oneTime.text.size(), 64u);
        EXPECT_EQ(oneTime.expiry, clock->now + seconds(30));
        // The rows advance the clock by 0 + 30 + 31 = 61 seconds in all, far below the session's
        // ten days, so a refusal comes from the one-time token's own age.
        clock->Advance(seconds(c.after));
        const auto used = tokens.ConsumeOneTimeLoginToken(oneTime.text);
        EXPECT_EQ(used.user != nullptr, c.valid);
        EXPECT_EQ(used.refreshToken, c.valid ? session.text : "");
        if (c.valid)
        {
            EXPECT_EQ(used.session, session.session);
        }
        // Gone after its first use, whatever the outcome.
        EXPECT_EQ(tokens.ConsumeOneTimeLoginToken(oneTime.text).user, nullptr);
    }
    // An unknown refresh token is answered with an empty result, not with an exception.
    const auto unknown = tokens.IssueOneTimeLoginToken("not a refresh token");
    EXPECT_TRUE(unknown.text.empty());
    EXPECT_TRUE(unknown.expiry.is_neg_infinity());
}

TEST_F(TokensTest, AOneTimeTokenWhoseSessionWentAwayGivesNothing)
{
    const auto session = tokens.IssueRefreshToken(alice);
    const auto oneTime = tokens.IssueOneTimeLoginToken(session.text);
    // The clock stands still here, so the missing session is the one reason for the refusal.
    tokens.EraseRefreshToken(session.digest);
    EXPECT_EQ(tokens.ConsumeOneTimeLoginToken(oneTime.text).user, nullptr);
}

TEST_F(TokensTest, AReplacedDeviceTokenKeepsItsExpiryAndTheOldTextIsForgotten)
{
    const auto [expiry, old] = tokens.IssueDeviceToken(alice, std::chrono::seconds(604800));
    EXPECT_EQ(tokens.FindDeviceToken(old), alice);
    // 604000 of the 604800 seconds (seven days) are used up, which leaves 800 to the replacement.
    // The 801 seconds further down pass that end; had the replacement started a new term, it would
    // still be found then.
    clock->Advance(seconds(604000));
    const std::string replaced = tokens.ReplaceDeviceToken(old);
    ASSERT_EQ(replaced.size(), 64u);
    EXPECT_EQ(tokens.FindDeviceToken(old), nullptr);
    EXPECT_EQ(tokens.FindDeviceToken(replaced), alice);
    EXPECT_EQ(tokens.ReplaceDeviceToken(old), "");
    clock->Advance(seconds(801));
    EXPECT_EQ(tokens.FindDeviceToken(replaced), nullptr);
    EXPECT_EQ(tokens.FindDeviceToken(""), nullptr);
}

TEST_F(TokensTest, DevicesAreRevokedByUuidTextOrLoginName)
{
    // Names are compared with regard to case, so "ALICE" revokes nothing, and neither does a name
    // without tokens.
    const struct
    {
        std::string given;
        bool aliceGone;
    } cases[] = {{alice->GetUuid(), true}, {"alice", true}, {"ALICE", false}, {"carol", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.given);
        // Issued afresh in each row, since an earlier row may have revoked alice's device.
        const std::string aliceDevice = tokens.IssueDeviceToken(alice, std::chrono::seconds(60)).second;
        const std::string bobDevice = tokens.IssueDeviceToken(bob, std::chrono::seconds(60)).second;
        tokens.RemoveDeviceTokensOfUser(c.given);
        EXPECT_EQ(tokens.FindDeviceToken(aliceDevice) == nullptr, c.aliceGone);
        EXPECT_EQ(tokens.FindDeviceToken(bobDevice), bob);
    }
}

TEST_F(TokensTest, TokensOfAUserNoLongerAuthorisedAreDropped)
{
    const auto session = tokens.IssueRefreshToken(alice);
    const auto oneTime = tokens.IssueOneTimeLoginToken(session.text);
    const std::string device = tokens.IssueDeviceToken(alice, std::chrono::seconds(60)).second;
    const auto other = tokens.IssueRefreshToken(bob);
    // Set after the tokens were issued, on the object the store shares, so the lookups below must
    // ask the user again. Bob's session shows that other users are left alone.
    alice->invalidated = true;
    EXPECT_EQ(tokens.FindRefreshToken(session.digest).user, nullptr);
    EXPECT_EQ(tokens.ConsumeOneTimeLoginToken(oneTime.text).user, nullptr);
    EXPECT_EQ(tokens.FindDeviceToken(device), nullptr);
    EXPECT_EQ(tokens.FindRefreshToken(other.digest).user, bob);
}

}  // namespace
}  // namespace Brix::Testing
