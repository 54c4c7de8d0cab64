/*
 * Pins how CUserContext treats a missing user, a system user and a user who is denied, and how it
 * keeps the current context and the locale. The current context belongs to a thread, so the test
 * that touches it runs on a thread of its own, while the others use local contexts. Several tests
 * compare full exception texts, so rewording a message in the implementation breaks them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "kernel/module/SecurityException.h"
#include "kernel/module/security/SystemUser.h"
#include "kernel/module/security/UserContext.h"

namespace Brix::Common::Security
{
namespace
{

TEST(UserContextTest, FreshThreadHasAnEmptyContextThatRefusesEverything)
{
    // A new thread cannot have inherited a context from an earlier test, and the join keeps the
    // test open until the checks have run.
    std::thread(
        []
        {
            auto context = CUserContext::GetCurrent();
            ASSERT_TRUE(context);
            EXPECT_EQ(context->GetUserName(), "null");
            EXPECT_EQ(context->GetUserUuid(), "");
            EXPECT_TRUE(context->IsUserInvalidated());
            // This is the first object in the system user's list of rights, so the refusal is due
            // to the missing user and not to an unknown object.
            EXPECT_FALSE(CUserContext::IsCurrentUserAuthorized("00000000-0000-0000-7004-000000000001", 0));
            EXPECT_THAT([&] { context->CheckAccess("x", 0); },
                        ::testing::ThrowsMessage<CSecurityException>("CUserContext: User is null"));
            EXPECT_EQ(CUserContext::GetCurrent(), context);

            CUserContext::SetCurrent(nullptr);
            auto fresh = CUserContext::GetCurrent();
            ASSERT_TRUE(fresh);
            // The old context is still held by the local pointer, so the new one cannot have
            // reused its address and the comparison is meaningful.
            EXPECT_NE(fresh, context);
        })
        .join();
}

TEST(UserContextTest, SystemUserMayDoAnythingAndListsItsRightsInOrder)
{
    CUserContext context(std::make_shared<CSystemUser>());
    for (int access : {0, 1, 2})
    {
        EXPECT_TRUE(context.IsAuthorized("", access));
        // An object absent from the list of rights is allowed too, so authorization does not
        // depend on that list.
        EXPECT_TRUE(context.IsAuthorized("not-a-listed-object", access));
    }
    EXPECT_NO_THROW(context.CheckAccess("anything", 2));
    std::vector<AccessRight> rights;
    context.GetUser()->GetAccessRights(rights);
    // Asserted before the indexing below, which needs all 51 entries to exist.
    ASSERT_EQ(rights.size(), 51u);
    EXPECT_EQ(rights[0].objectUuid, "00000000-0000-0000-7004-000000000001");
    EXPECT_EQ(rights[26].objectUuid, "00000000-0000-0000-7004-000000000020");
    EXPECT_EQ(rights[50].objectUuid, "00000000-0000-0000-7004-000000000031");
    EXPECT_EQ(rights[50].accessType, 2);
    EXPECT_EQ(rights[50].groupUuid, "00000000-0000-0000-7001-000000000001");
    const auto json = context.GetUserAccessRightsJson();
    EXPECT_THAT(json, ::testing::StartsWith(
                          "{ \"name\" : \"system-user\", \"uuid\" : "
                          "\"00000000-0000-0000-7002-000000000001\", \"accessRights\" : [ { "
                          "\"uuid\" : \"00000000-0000-0000-7004-000000000001\", \"accessType\" : 0 }"));
    EXPECT_THAT(json, ::testing::EndsWith(" ] }"));
    EXPECT_THROW(context.GetUser()->GetAccessRightsMatrix(), std::runtime_error);
}

TEST(UserContextTest, DenialNamesTheObjectAccessAndUser)
{
    // Inherits from the system user to replace only the name, the UUID and the authorization
    // answer.
    class COperator : public CSystemUser
    {
    public:
        // The apostrophe shows that the message puts the name between its quotes without escaping
        // it.
        std::string GetName() const override { return "o'perator1"; }
        std::string GetUuid() const override { return "12345678-0000-0000-0000-000000000009"; }
        bool IsAuthorized(const std::string&, AccessType) const override { return false; }
    };
    CUserContext context(std::make_shared<COperator>());
    EXPECT_THAT(
        [&] { context.CheckAccess("00000000-0000-0000-7004-000000000019", 2); },
        ::testing::ThrowsMessage<CSecurityException>(
            "CUserContext: Operation (00000000-0000-0000-7004-000000000019, 2) was not authorized for user "
            "'o'perator1' (12345678-0000-0000-0000-000000000009)"));
}

TEST(UserContextTest, LocaleIsSetOnlyOnce)
{
    CUserContext context;
    // An empty locale does not count as setting it, so "de-DE" is still accepted; the third call
    // throws and leaves that value in place.
    context.SetLocale("");
    context.SetLocale("de-DE");
    EXPECT_THAT([&] { context.SetLocale("en-US"); }, ::testing::ThrowsMessage<std::runtime_error>(
                                                         "Cannot reset the locale. It can be set only once"));
    EXPECT_EQ(context.GetLocale(), "de-DE");
}

}  // namespace
}  // namespace Brix::Common::Security
