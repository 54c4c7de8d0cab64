/*
 * Tests the requests that work on a session after its log-in: making and using one-time tokens,
 * refreshing, listing and removing sessions, revoking remembered devices, and the rights these
 * need. A password log-in yields the refresh token, which the helpers of the fixture then pass on
 * in the other requests. Sessions live both in the module's memory and in the database, and some
 * tests empty the memory to reach the stored copy. Time passes by advancing the manual clock, and
 * users with chosen rights stand in where a request has to be refused or allowed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "kernel/module/InterModuleException.h"
#include "security/OrvathRights.h"
#include "security/ServerSecurityModule.h"
#include "security/tests/LoginFixture.h"
#include "security/tests/TestUser.h"

namespace Brix::Testing
{
namespace
{

namespace Msg = Brix::Common::Message::Security;
using boost::posix_time::seconds;
using Brix::Common::Module::CLocalizedException;
using Brix::Common::Security::CUserContext;
using Brix::Security::Server::CServerSecurityModule;
using Brix::Security::Server::CTokens;
using ::testing::ThrowsMessage;

/// A user who holds exactly the given pairs of right and access kind.
class CRightsUser : public CTestUser
{
public:
    // The user name is the same for all such users; tests tell them apart by uuid and rights.
    CRightsUser(std::string uuid, std::set<std::pair<std::string, int>> rights)
        : CTestUser("rights", std::move(uuid)), m_rights(std::move(rights))
    {
    }
    bool IsAuthorized(const std::string& right, Brix::Common::Security::AccessType kind) const override
    {
        // The access kind is stored as an int and must match together with the right: a user given
        // {right, 0} is not authorized for the same right with kind 2.
        return m_rights.count({right, kind}) != 0;
    }

private:
    std::set<std::pair<std::string, int>> m_rights;
};

// Adds one helper per request to the log-in fixture. They differ in whose context they send: a
// one-time token is asked for as a chosen user, a list as the administrator, and a refresh with an
// empty context.
class LoginTokenRequestsTest : public LoginTest
{
protected:
    std::shared_ptr<CUserContext> Administrator()
    {
        return kernel.ContextOf(CSecurityKernel::kAdministrator);
    }

    std::shared_ptr<const Msg::CGenerateOneTimeLoginTokenResponse> OneTimeToken(
        const std::string& refreshToken, const std::shared_ptr<CUserContext>& as)
    {
        auto request = std::make_shared<Msg::CGenerateOneTimeLoginTokenRequest>();
        request->SetSessionToken(refreshToken);
        return kernel.Ask<Msg::CGenerateOneTimeLoginTokenResponse>(request, as);
    }

    // Redeeming is an ordinary log-in request with empty user name and password, so it passes
    // through the same handler as a password log-in.
    std::shared_ptr<const Msg::CAuthenticateUserResponse> UseOneTimeToken(const std::string& token)
    {
        auto request = Request("", "");
        request->SetLoginOneTimeToken(token);
        return LogIn(request);
    }

    // The context is empty because the refresh token alone has to identify the session and its
    // user.
    std::shared_ptr<const Msg::CAuthGrpcRefreshResponse> Refresh(const std::string& token)
    {
        auto request = std::make_shared<Msg::CAuthGrpcRefreshRequest>();
        request->SetRefreshToken(token);
        return kernel.Ask<Msg::CAuthGrpcRefreshResponse>(request, std::make_shared<CUserContext>());
    }

    std::size_t ListedSessions()
    {
        const std::shared_ptr<const Msg::CAuthGrpcListRefreshTokensResponse> listed =
            kernel.Ask<Msg::CAuthGrpcListRefreshTokensResponse>(
                std::make_shared<Msg::CAuthGrpcListRefreshTokensRequest>(), Administrator());
        return listed->GetSessions().size();
    }
};

TEST_F(LoginTokenRequestsTest, AOneTimeTokenYieldsItsSessionOnceAndOnlyForThirtySeconds)
{
    const auto session = LogIn("Administrator", kPassword);
    const std::string refresh = session->GetSessionToken();

    const auto oneTime = OneTimeToken(refresh, Administrator());
    ASSERT_EQ(oneTime->GetLoginOneTimeToken().size(), 64u);
    const auto used = UseOneTimeToken(oneTime->GetLoginOneTimeToken());
    EXPECT_EQ(used->GetStatus(), 0);
    // The one-time token leads back to the existing session: the same refresh token comes out, not
    // a new one.
    EXPECT_EQ(used->GetSessionToken(), refresh);
    // On a log-in answer GetUserUuid identifies the session; the user's own uuid is in
    // GetUserContext, checked below. Mixing the two up breaks the removal of sessions.
    EXPECT_EQ(used->GetUserUuid(), session->GetUserUuid());
    ASSERT_NE(used->GetUserContext(), nullptr);
    EXPECT_EQ(used->GetUserContext()->GetUserUuid(), CSecurityKernel::kAdministrator);

    // The first use spent the token, so the same text now counts as an invalid one, although no
    // time has passed.
    const auto again = UseOneTimeToken(oneTime->GetLoginOneTimeToken());
    EXPECT_EQ(again->GetStatus(), 1);
    EXPECT_EQ(again->GetFailureMessage(), "Used invalid one time login token");

    // A fresh token that is not used before it expires: 31 seconds is one past its limit of 30.
    const auto late = OneTimeToken(refresh, Administrator());
    clock->Advance(seconds(31));
    EXPECT_EQ(UseOneTimeToken(late->GetLoginOneTimeToken())->GetStatus(), 1);
    ExpectNoSecretLeaked({kPassword, refresh, oneTime->GetLoginOneTimeToken()});

    // An empty token is refused with a message of its own, apart from an unknown one. The matcher
    // names std::exception here, so a derived type is accepted too.
    EXPECT_THAT([&] { OneTimeToken("", Administrator()); },
                ThrowsMessage<std::exception>("GenerateOneTimeLoginToken: Refresh token is empty."));
    EXPECT_THAT([&] { OneTimeToken("unknown", Administrator()); },
                ThrowsMessage<CLocalizedException>("GetOrLoadRefreshToken: Invalid refresh token."));
}

TEST_F(LoginTokenRequestsTest, ARefreshAfterARestartReloadsTheSessionFromTheDatabase)
{
    const auto session = LogIn("Administrator", kPassword);
    const std::string refresh = session->GetSessionToken();
    // What a restart leaves of the memory: nothing.
    kernel.module->GetTokens() = CTokens(clock);

    // Memory holds no session now, so this answer has to be built from the database row.
    const auto refreshed = Refresh(refresh);
    EXPECT_EQ(refreshed->GetRefreshToken(), refresh);
    EXPECT_EQ(refreshed->GetSessionUuid(), session->GetUserUuid());
    // The expiry is compared in serialized form. Being equal, it shows that a refresh keeps the
    // end set at log-in and does not push it back.
    EXPECT_EQ(refreshed->GetRefreshTokenExpiration().SerializeAsString(),
              session->GetSessionTokenExpiration().SerializeAsString());
    ASSERT_NE(refreshed->GetUserContext(), nullptr);
    EXPECT_EQ(refreshed->GetUserContext()->GetUserUuid(), CSecurityKernel::kAdministrator);
    // And now memory knows it again: a one-time token can be made from it.
    EXPECT_EQ(OneTimeToken(refresh, Administrator())->GetLoginOneTimeToken().size(), 64u);

    EXPECT_THROW(Refresh("unknown"), CLocalizedException);
    // 864000 seconds are ten days, so this is one second beyond them and the stored session has
    // expired.
    clock->Advance(seconds(864001));
    // Emptied again, because the refresh above had put the session back into memory.
    kernel.module->GetTokens() = CTokens(clock);
    // The same expired token is reported differently by the two requests: a refresh calls it
    // invalid, a one-time token request known but expired.
    EXPECT_THAT([&] { Refresh(refresh); },
                ThrowsMessage<CLocalizedException>("GetOrLoadRefreshToken: Invalid refresh token."));
    EXPECT_THAT(
        [&] { OneTimeToken(refresh, Administrator()); },
        ThrowsMessage<CLocalizedException>("GenerateOneTimeLoginToken: Refresh token known but expired."));
}

TEST_F(LoginTokenRequestsTest, SessionsAreListedAndRemoved)
{
    // The baseline: SetUp writes a password but opens no session.
    EXPECT_EQ(ListedSessions(), 0u);
    const auto first = LogIn("Administrator", kPassword);
    LogIn("Administrator", kPassword);
    const auto listed = kernel.Ask<Msg::CAuthGrpcListRefreshTokensResponse>(
        std::make_shared<Msg::CAuthGrpcListRefreshTokensRequest>(), Administrator());
    ASSERT_EQ(listed->GetSessions().size(), 2u);
    const auto& record = listed->GetSessions()[0];
    // The first entry has id 0.
    EXPECT_EQ(record.id(), 0u);
    EXPECT_FALSE(record.iscurrentsession());
    EXPECT_EQ(record.username(), Administrator()->GetUserName());
    EXPECT_EQ(record.useragent(), "test agent");
    ASSERT_EQ(record.connectedfrom_size(), 1);
    EXPECT_EQ(record.connectedfrom(0).host(), kHost);

    auto remove = std::make_shared<Msg::CAuthGrpcRemoveRefreshTokenRequest>();
    // The uuid to remove by is the session's, which the log-in answer carries in GetUserUuid.
    remove->SetSessionUuid(first->GetUserUuid());
    kernel.Ask<Msg::CAuthGrpcRemoveRefreshTokenResponse>(remove, Administrator());
    // One of two sessions is left, in the list as well as in the table.
    EXPECT_EQ(ListedSessions(), 1u);
    EXPECT_EQ(StoredTokenDigests().size(), 1u);
    // The stored row is gone too, so a refresh cannot bring the removed session back from the
    // database.
    EXPECT_THROW(Refresh(first->GetSessionToken()), CLocalizedException);
}

TEST_F(LoginTokenRequestsTest, RevokedDevicesAskForTheSecondFactorAgain)
{
    EnableSecondFactor();
    // One log-in does both: the good code enrols the administrator, and the device is remembered
    // with it.
    auto remember = Request("Administrator", kPassword, CTestSecondFactor::kGoodCode);
    remember->SetRememberDevice(true);
    const std::string device = LogIn(remember)->GetDeviceToken();
    ASSERT_EQ(device.size(), 64u);

    auto revoke = std::make_shared<Msg::CRevokeRememberedDeviceTokenRequest>();
    // The request names the user whose devices are to be forgotten, which need not be the user who
    // sends it.
    revoke->GetUserUuid().set_uuid(CSecurityKernel::kAdministrator);
    // A user with no rights at all and a uuid other than the administrator's.
    const auto stranger = std::make_shared<CUserContext>(std::make_shared<CRightsUser>(
        "00000000-0000-0000-0057-000000000999", std::set<std::pair<std::string, int>>{}));
    EXPECT_THAT([&] { kernel.Ask<Msg::CRevokeRememberedDeviceTokenResponse>(revoke, stranger); },
                ThrowsMessage<CLocalizedException>(
                    "RevokeRememberedDeviceToken: User does not have Users privilegies"));
    // The refused request changed nothing: the device token still stands in for the code.
    EXPECT_EQ(LogIn("Administrator", kPassword, device)->GetStatus(), 0);

    kernel.Ask<Msg::CRevokeRememberedDeviceTokenResponse>(revoke, Administrator());
    // The replaced device token is forgotten as well.
    EXPECT_EQ(LogIn("Administrator", kPassword, device)->GetStatus(), 5);
}

// A one-time token for an own session needs one of the login-token rights;
// for another user's session only use on the administrator right will do.
TEST_F(LoginTokenRequestsTest, TheRightsOfAOneTimeTokenRequest)
{
    // The session belongs to the administrator, so a request sent under the uuid in `own` is for
    // an own session and one under `other` is for somebody else's.
    const std::string refresh = LogIn("Administrator", kPassword)->GetSessionToken();
    const std::string own = CSecurityKernel::kAdministrator;
    const std::string other = "00000000-0000-0000-0057-000000000998";
    const std::string lastPair = "00000000-0000-0000-7022-000000000039";
    // The second and third cases differ just in the access kind, 0 or 2, and show that the right
    // alone is not enough. The fourth holds the pair that suffices for an own session and is
    // refused for another user's; the last holds a different right and is allowed.
    const struct
    {
        std::string uuid;
        std::set<std::pair<std::string, int>> rights;
        const char* refusal;  // nullptr: allowed
    } cases[] = {
        {own, {{"00000000-0000-0000-7004-000000000043", 0}}, nullptr},
        {own, {{lastPair, 0}}, nullptr},
        {own,
         {{lastPair, 2}},
         "GenerateOneTimeLoginToken: User does not have Orvath User Read privilegies, so he "
         "cannot generate one time token login"},
        {other,
         {{lastPair, 0}},
         "GenerateOneTimeLoginToken: User does not have Orvath Administrator Use privilegies"},
        {other, {{"00000000-0000-0000-7004-000000000044", 1}}, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.uuid + " with " + std::to_string(c.rights.size()) + " right");
        // The context is built from the case alone, so the administrator's real rights do not
        // count even where the uuid is the administrator's.
        const auto as = std::make_shared<CUserContext>(std::make_shared<CRightsUser>(c.uuid, c.rights));
        if (c.refusal)
        {
            EXPECT_THAT([&] { OneTimeToken(refresh, as); }, ThrowsMessage<CLocalizedException>(c.refusal));
        }
        else
        {
            // All cases share one refresh token, since making a one-time token does not use it up.
            EXPECT_EQ(OneTimeToken(refresh, as)->GetLoginOneTimeToken().size(), 64u);
        }
    }
}

// Every pair of the rights file counts, each with its own access kind only.
TEST(OrvathRightsTest, EveryPairOfTheTableGrantsAndNoOtherKindDoes)
{
    const auto rights = Brix::Security::Server::OrvathRights();
    // Pins the size, so that a pair added to or dropped from the table has to be changed here as
    // well.
    ASSERT_EQ(rights.size(), 44u);
    EXPECT_STREQ(rights.front().right, "00000000-0000-0000-7022-000000000030");
    for (const auto& pair : rights)
    {
        SCOPED_TRACE(std::string(pair.right) + " " + std::to_string(pair.kind));
        // The user holds this single pair, so a grant can come from no other entry of the table.
        const CUserContext holder(std::make_shared<CRightsUser>(
            "u", std::set<std::pair<std::string, int>>{{pair.right, pair.kind}}));
        EXPECT_TRUE(CServerSecurityModule::HasAnyOrvathRight(holder));
    }
    // Two near misses held together: the right at the front of the table with kind 2, and another
    // right of the same group with kind 0. Neither may grant anything.
    const CUserContext wrongKind(std::make_shared<CRightsUser>(
        "u", std::set<std::pair<std::string, int>>{{"00000000-0000-0000-7022-000000000030", 2},
                                                   {"00000000-0000-0000-7022-000000000001", 0}}));
    EXPECT_FALSE(CServerSecurityModule::HasAnyOrvathRight(wrongKind));
}

}  // namespace
}  // namespace Brix::Testing
