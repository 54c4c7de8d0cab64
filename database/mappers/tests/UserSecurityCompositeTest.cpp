/*
 * Checks how a composite merges the answers of its member sources: authorization stops at the
 * first grant, the home group search stops at the first non-empty answer, and direct rights are
 * gathered from the members together. A stub with preset answers logs the calls it gets. The tests
 * keep shared pointers to the stubs, so they can change an answer after the stub was added.
 */
#include <gtest/gtest.h>

#include "database/mappers/UserSecurity.h"

namespace
{
using namespace Brix::Database::Common::DAL::OdbcOtl::Server;

class CFixedSource : public CUserSecurity
{
public:
    CFixedSource(bool authorized, std::string home) : authorized(authorized), home(std::move(home)) {}
    bool IsUserAuthorized(const std::string&, const std::string&, bool, bool, bool) override
    {
        ++asked;
        return authorized;
    }
    bool HasUser(const std::string&) override { return authorized; }
    std::string GetHomeGroup(const std::string&, const std::optional<std::string>& accessType,
                             const std::optional<std::int32_t>&, const std::optional<std::int32_t>&) override
    {
        // A missing access type is logged as a marker, which keeps it distinct from an empty
        // string.
        hints.push_back(accessType.value_or("<none>"));
        return home;
    }
    void GetUserDirectAccessRights(const std::string&, std::vector<CRight>& rights, bool,
                                   std::vector<std::string>& groups, std::vector<std::string>&,
                                   std::vector<CEffectiveRight>&) override
    {
        ++asked;
        // An empty home group doubles as "no direct rights", so one field steers both this method
        // and GetHomeGroup.
        if (!home.empty())
        {
            rights.push_back({});
            groups.push_back(home);
        }
    }
    bool authorized;
    std::string home;
    // Counts authorization and direct-rights calls; HasUser and GetHomeGroup leave it alone.
    int asked = 0;
    std::vector<std::string> hints;
};

TEST(UserSecurityCompositeTest, EmptyCompositeDeniesAndAddsNothing)
{
    CUserSecurityComposite composite;
    EXPECT_FALSE(composite.IsUserAuthorized("u", "o", true, false, false));
    EXPECT_FALSE(composite.HasUser("u"));
    EXPECT_EQ(composite.GetHomeGroup("u", std::nullopt, 0, std::nullopt), "");
    // Starts with one right already in the list, so the size check below shows that the composite
    // neither clears nor extends the caller's output.
    std::vector<CUserSecurity::CRight> rights(1);
    std::vector<std::string> groups, types;
    std::vector<CUserSecurity::CEffectiveRight> effective;
    composite.GetUserDirectAccessRights("u", rights, false, groups, types, effective);
    EXPECT_EQ(rights.size(), 1u);
    EXPECT_TRUE(groups.empty());
}

TEST(UserSecurityCompositeTest, MembersAreAskedInOrderAndCombined)
{
    auto hierarchy = std::make_shared<CFixedSource>(true, "");
    auto staff = std::make_shared<CFixedSource>(false, "");
    CUserSecurityComposite composite;
    composite.AddMember(hierarchy);
    composite.AddMember(staff);
    EXPECT_TRUE(composite.IsUserAuthorized("u", "o", true, false, false));
    // The first member granted access, so the second was not consulted.
    EXPECT_EQ(staff->asked, 0);
    EXPECT_TRUE(composite.HasUser("u"));
    // Every member is asked with the same access type until one answers.
    EXPECT_EQ(composite.GetHomeGroup("u", std::string("hint"), 1, 0), "");
    EXPECT_EQ(hierarchy->hints, std::vector<std::string>{"hint"});
    EXPECT_EQ(staff->hints, std::vector<std::string>{"hint"});
    hierarchy->home = "group";
    EXPECT_EQ(composite.GetHomeGroup("u", std::nullopt, 1, std::nullopt), "group");
    std::vector<CUserSecurity::CRight> rights;
    std::vector<std::string> groups, types;
    std::vector<CUserSecurity::CEffectiveRight> effective;
    // Swaps the roles: the first member now contributes nothing, and the group must come from the
    // second.
    hierarchy->home.clear();
    staff->home = "staff";
    composite.GetUserDirectAccessRights("u", rights, false, groups, types, effective);
    EXPECT_EQ(groups, std::vector<std::string>{"staff"});
    // One authorization call plus one direct-rights call; the home group queries in between do not
    // count.
    EXPECT_EQ(hierarchy->asked, 2);
}

}  // namespace
