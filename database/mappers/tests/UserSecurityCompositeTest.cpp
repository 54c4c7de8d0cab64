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
    bool IsKnownUser(const std::string&) override { return authorized; }
    std::string GetHomeGroup(const std::string&, std::optional<std::string> hint, std::int32_t, bool) override
    {
        hints.push_back(hint.value_or("<none>"));
        return home;
    }
    void GetUserDirectAccessRights(const std::string&, std::vector<std::string>& rights, bool,
                                   const std::vector<std::string>&, const std::vector<std::string>&,
                                   std::vector<std::string>&) override
    {
        ++asked;
        if (!home.empty())
            rights.push_back(home);
    }
    bool authorized;
    std::string home;
    int asked = 0;
    std::vector<std::string> hints;
};

TEST(UserSecurityCompositeTest, EmptyCompositeDeniesAndAddsNothing)
{
    CUserSecurityComposite composite;
    EXPECT_FALSE(composite.IsUserAuthorized("u", "o", true, false, false));
    EXPECT_FALSE(composite.IsKnownUser("u"));
    EXPECT_EQ(composite.GetHomeGroup("u", std::nullopt, 0, false), "");
    std::vector<std::string> rights{"kept"}, details;
    composite.GetUserDirectAccessRights("u", rights, false, {}, {}, details);
    EXPECT_EQ(rights, std::vector<std::string>{"kept"});
}

TEST(UserSecurityCompositeTest, MembersAreAskedInOrderAndCombined)
{
    auto hierarchy = std::make_shared<CFixedSource>(true, "");
    auto staff = std::make_shared<CFixedSource>(false, "");
    CUserSecurityComposite composite;
    composite.AddMember(hierarchy);
    composite.AddMember(staff);
    EXPECT_TRUE(composite.IsUserAuthorized("u", "o", true, false, false));
    EXPECT_EQ(staff->asked, 0);
    // Every member receives its own copy of the hint.
    EXPECT_EQ(composite.GetHomeGroup("u", std::string("hint"), 1, true), "");
    EXPECT_EQ(hierarchy->hints, std::vector<std::string>{"hint"});
    EXPECT_EQ(staff->hints, std::vector<std::string>{"hint"});
    hierarchy->home = "group";
    EXPECT_EQ(composite.GetHomeGroup("u", std::nullopt, 1, true), "group");
    std::vector<std::string> rights, details;
    hierarchy->home.clear();
    staff->home = "staff";
    composite.GetUserDirectAccessRights("u", rights, false, {}, {}, details);
    EXPECT_EQ(rights, std::vector<std::string>{"staff"});
    EXPECT_EQ(hierarchy->asked, 2);
}

}  // namespace
