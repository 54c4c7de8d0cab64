/*
 * Pins down the counting of log-in attempts with a clock moved by hand: a pair of user and host
 * gets eleven attempts, and the twelfth throws until thirty minutes after the first. The fixture
 * builds a new limiter for each test, so no counts carry over. Tests use up the allowance through
 * Pass, then call CheckAccess once more to see the limit or move the clock to see it end.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "kernel/module/SecurityException.h"
#include "security/UserAccessLimiter.h"
#include "security/tests/ManualLoginClock.h"

namespace Brix::Testing
{
namespace
{

using boost::posix_time::minutes;
using boost::posix_time::seconds;
using Brix::Security::Server::CUserAccessLimiter;
using Brix::Security::Server::CUserBlockedException;
using ::testing::ThrowsMessage;

class UserAccessLimiterTest : public ::testing::Test
{
protected:
    /// Makes `count` attempts of the pair; all must pass.
    void Pass(const std::string& user, const std::string& host, int count)
    {
        // A failed ASSERT leaves Pass but not the calling test, which runs on with the failure
        // recorded.
        for (int i = 0; i < count; ++i)
            ASSERT_NO_THROW(limiter.CheckAccess(user, host)) << "attempt " << i + 1;
    }

    // Must stay above the limiter: members are initialised in the order of declaration, and the
    // limiter takes this pointer.
    std::shared_ptr<CManualLoginClock> clock = std::make_shared<CManualLoginClock>();
    CUserAccessLimiter limiter{clock};
};

TEST_F(UserAccessLimiterTest, ElevenAttemptsPassTheTwelfthIsBlockedUntilTheWindowOfTheFirstEnds)
{
    Pass("admin", "10.0.0.1", 11);
    const auto blocked = [&] { limiter.CheckAccess("admin", "10.0.0.1"); };
    EXPECT_THAT(blocked, ThrowsMessage<CUserBlockedException>(
                             "CUserAccessLimiter::CheckAccess(): User admin from 10.0.0.1 "
                             "was blocked."));
    // Refused attempts do not extend the block: it ends 30 minutes after the
    // first attempt.
    clock->Advance(minutes(29) + seconds(59));
    EXPECT_THROW(blocked(), CUserBlockedException);
    // Now exactly 30:00 after the first attempt, the block is over and the full allowance of
    // eleven is back.
    clock->Advance(seconds(1));
    Pass("admin", "10.0.0.1", 11);
    EXPECT_THROW(blocked(), CUserBlockedException);
}

TEST_F(UserAccessLimiterTest, PairsAreCountedApartEvenWhenTheirJoinedTextsAgree)
{
    Pass("admin", "10.0.0.1", 11);
    EXPECT_THROW(limiter.CheckAccess("admin", "10.0.0.1"), CUserBlockedException);
    const struct
    {
        const char* user;
        const char* host;
    } others[] = {{"admin", "10.0.0.2"}, {"operator", "10.0.0.1"}};
    for (const auto& other : others)
        Pass(other.user, other.host, 11);

    // "a;b" from "c" and "a" from "b;c" are two pairs.
    Pass("a;b", "c", 11);
    EXPECT_THROW(limiter.CheckAccess("a;b", "c"), CUserBlockedException);
    // Joined with a semicolon both pairs read "a;b;c", so a limiter keyed on that text would
    // refuse the first attempt here.
    Pass("a", "b;c", 11);
}

TEST_F(UserAccessLimiterTest, ClearAccessLetsThePairStartAgain)
{
    Pass("admin", "10.0.0.1", 11);
    limiter.ClearAccess("admin", "10.0.0.1");
    // Clearing a pair that was never counted must pass quietly.
    limiter.ClearAccess("nobody", "10.0.0.1");
    Pass("admin", "10.0.0.1", 11);
    EXPECT_THROW(limiter.CheckAccess("admin", "10.0.0.1"), CUserBlockedException);
}

TEST_F(UserAccessLimiterTest, MoreThanAHundredPairsRefuseNewOnesButKnownPairsAreStillCounted)
{
    // Counting from 0 to 100 makes 101 pairs; the 102nd is the one refused.
    for (int i = 0; i <= 100; ++i)
        limiter.CheckAccess("user" + std::to_string(i), "host");
    EXPECT_EQ(limiter.GetTrackedPairs(), 101u);
    EXPECT_THAT(
        [&] { limiter.CheckAccess("late", "host"); },
        ThrowsMessage<CUserBlockedException>(
            "CUserAccessLimiter::CheckAccess(): User late from host was blocked. Too many access requests."));
    EXPECT_NO_THROW(limiter.CheckAccess("user7", "host"));

    // Entries older than the window go at the next counted attempt.
    clock->Advance(minutes(31));
    EXPECT_NO_THROW(limiter.CheckAccess("user7", "host"));
    // Zero and not one: user7's old entry went with the rest, and the attempt that set off the
    // clearing left none of its own.
    EXPECT_EQ(limiter.GetTrackedPairs(), 0u);
    EXPECT_NO_THROW(limiter.CheckAccess("late", "host"));
}

}  // namespace
}  // namespace Brix::Testing
