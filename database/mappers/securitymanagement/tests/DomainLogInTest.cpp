#include <string>
#include <vector>

#include "database/mappers/securitymanagement/tests/LogInFixture.h"
#include "database/testing/UuidLiteral.h"
#include "kernel/module/security/User.h"
#include "kernel/module/security/UserContext.h"

namespace Brix::Testing
{
namespace
{

constexpr std::uint64_t kNotInAnyMappedGroup = 0x40000000b;
const std::string kUserSid = "S-1-5-21-7-1104";

/// A mapped domain group of the directory group `sid`.
struct DomainGroup
{
    int number;
    std::string sid;
    int autoLogout;
    bool disabled;
    bool twoFactor;
    int twoFactorType;
    /// Empty: NULL.
    std::string home;
};

class CDomainLogInTest : public CLogInTest
{
protected:
    /// The system user, in whose name a domain log-in stores the account, as
    /// an installed server has him: an administrator of his own, placed in
    /// the root group.
    void SetUp() override
    {
        CLogInTest::SetUp();
        const std::string system = "00000000-0000-0000-7002-000000000001";
        const std::string membership = SecurityUuid(90);
        for (const std::string& statement :
             {"INSERT INTO tbl_security_users (user_id, user_uuid, user_login, native) VALUES (90, " +
                  UuidLiteral(system) + ", 'system-user', 1)",
              "INSERT INTO tbl_security_groups_to_users (relation_uuid, group_id, group_uuid, user_id, "
              "user_uuid) VALUES (" +
                  UuidLiteral(membership) + ", " + std::to_string(kAdministratorsGroupId) + ", " +
                  UuidLiteral(kAdministratorsGroup) + ", 90, " + UuidLiteral(system) + ")",
              "INSERT INTO tbl_static_object_ids (object_id, object_uuid) VALUES (90, " +
                  UuidLiteral(system) + ")",
              "INSERT INTO tbl_objects_placement (object_id, object_uuid, object_type, object_subtype, "
              "group_id, "
              "group_uuid) VALUES (90, " +
                  UuidLiteral(system) + ", 20, 1, " + std::to_string(kRootGroupId) + ", " +
                  UuidLiteral(kRootGroup) + ")"})
            Execute(statement);
        m_mapper->InitializeAcl();
    }

    static void AddGroups(const std::vector<DomainGroup>& groups)
    {
        for (const auto& group : groups)
        {
            const std::string uuid = SecurityUuid(group.number);
            Execute(
                "INSERT INTO tbl_security_groups (group_id, group_uuid, group_name, group_sid, native, "
                "auto_logout_time_in_minutes, disabled, two_factor_auth_enabled, two_factor_auth_type, "
                "home_group_uuid) VALUES (" +
                std::to_string(group.number) + ", " + UuidLiteral(uuid) + ", 'group " +
                std::to_string(group.number) + "', '" + group.sid + "', 0, " +
                std::to_string(group.autoLogout) + ", " + (group.disabled ? "1" : "0") + ", " +
                (group.twoFactor ? "1" : "0") + ", " + std::to_string(group.twoFactorType) + ", " +
                (group.home.empty() ? "NULL" : UuidLiteral(group.home)) + ")");
            Execute("INSERT INTO tbl_static_object_ids (object_id, object_uuid) VALUES (" +
                    std::to_string(group.number) + ", " + UuidLiteral(uuid) + ")");
            Execute(
                "INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, object_version, "
                "object_type) VALUES (" +
                UuidLiteral(uuid) + ", " + std::to_string(kSeedGuard) + ", 1, 21)");
        }
    }

    Mapper::UserContextPtr DomainLogIn(const std::string& login, const std::vector<std::string>& groupSids,
                                       const Mapper::UserPtr& current = nullptr)
    {
        m_audit.AddLog(1, "", 2, "");
        Mapper::UserContextPtr context;
        m_mapper->UpdateAuthenticatedDomainUser(&m_audit, login, kUserSid, groupSids, current, m_holder,
                                                Prepare(), context);
        return context;
    }

    /// The domain accounts: login, SID, auto-logout, disabled, two-factor
    /// flag and type, home group.
    static std::string DomainAccounts()
    {
        return Committed(
            "SELECT user_login, user_comment, auto_logout_time_in_minutes, disabled, "
            "two_factor_auth_enabled, "
            "two_factor_auth_type, LOWER(HEX(home_group_uuid)) FROM tbl_security_users WHERE native = 0");
    }

    /// The domain account's memberships: group id and removed flag.
    static std::string Memberships()
    {
        return Committed(
            "SELECT r.group_id, r.removed FROM tbl_security_groups_to_users r JOIN tbl_security_users u ON "
            "u.user_uuid = r.user_uuid WHERE u.native = 0 ORDER BY r.group_id, r.removed");
    }

    static std::string Hex(const std::string& uuid)
    {
        std::string hex;
        for (const char c : uuid)
        {
            if (c != '-')
                hex += c;
        }
        return hex;
    }
};

// The first log-in makes the account and, in the same call, its memberships
// and what its groups give it: the smallest auto-logout of the enabled
// groups, the home group of a group, the two-factor flag with the group's type.
TEST_F(CDomainLogInTest, FirstLogInCreatesTheAccountWithWhatItsGroupsGive)
{
    AddGroups({{41, "S-41", 30, false, false, 0, kOffice},
               {42, "S-42", 20, false, true, 1, ""},
               {43, "S-43", 5, true, false, 0, ""}});

    const auto context = DomainLogIn("Alice", {"S-43", "S-41", "S-42", "S-unknown", "S-41"});

    ASSERT_NE(context, nullptr);
    const auto user = context->GetUser();
    EXPECT_TRUE(user->IsDomainUser());
    EXPECT_EQ(user->GetName(), "Alice");
    EXPECT_EQ(DomainAccounts(), "Alice|" + kUserSid + "|20|0|1|1|" + Hex(kOffice));
    EXPECT_EQ(Memberships(), "41|0;42|0;43|0");
    EXPECT_EQ(Committed("SELECT LOWER(HEX(user_uuid)) FROM tbl_security_users WHERE native = 0"),
              Hex(user->GetUuid()));
    ASSERT_EQ(m_audit.entries.size(), 1u);
    EXPECT_EQ(m_audit.entries[0].target, user->GetUuid());
    EXPECT_EQ(m_audit.entries[0].user, user->GetUuid());
    // The new two-factor flag asks for the group's kind of factor at once.
    EXPECT_EQ(m_preparedTypes, std::vector<std::int32_t>{1});
    EXPECT_EQ(m_factor->checks, 1);
    EXPECT_EQ(m_factor->seen, "Alice||0||");
}

TEST_F(CDomainLogInTest, WithoutAMatchingMappedGroupNothingIsCreated)
{
    AddGroups({{41, "S-41", 30, false, false, 0, ""}});
    for (const auto& sids : std::vector<std::vector<std::string>>{{"S-unknown"}, {}})
    {
        EXPECT_EQ(LocalizedCode([&] { DomainLogIn("Alice", sids); }), kNotInAnyMappedGroup);
        EXPECT_EQ(DomainAccounts(), "");
        EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_security_groups_to_users"), "3");
    }
}

// Later log-ins find the account by its SID and keep it in step: a group the
// directory no longer reports is left, no enabled group disables the
// account, an enabled one enables it again, and the directory's spelling of
// the login wins.
TEST_F(CDomainLogInTest, LaterLogInsFollowTheGroupsAndTheDirectorysLogin)
{
    AddGroups({{41, "S-41", 30, false, false, 0, kNoHomeGroup}, {43, "S-43", 5, true, false, 0, kLab}});

    const auto first = DomainLogIn("alice", {"S-43"});
    ASSERT_NE(first, nullptr) << "a disabled account is refused by the caller, not here";
    EXPECT_EQ(DomainAccounts(), "alice|" + kUserSid + "|0|1|0|0|" + Hex(kLab));
    EXPECT_TRUE(first->GetUser()->IsInvalidated()) << "a disabled account has no rights";

    const auto second = DomainLogIn("Alice", {"S-41", "S-43"});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetUser()->GetUuid(), first->GetUser()->GetUuid());
    // Office asks for no particular home group, which wins over Lab's.
    EXPECT_EQ(DomainAccounts(), "Alice|" + kUserSid + "|30|0|0|0|" + Hex(kNoHomeGroup));
    EXPECT_EQ(Memberships(), "41|0;43|0");

    ASSERT_NE(DomainLogIn("Alice", {"S-41"}), nullptr);
    EXPECT_EQ(Memberships(), "41|0;43|1");
    EXPECT_EQ(DomainAccounts(), "Alice|" + kUserSid + "|30|0|0|0|" + Hex(kNoHomeGroup));
    EXPECT_EQ(m_factor->checks, 0);
}

// A pending second factor keeps the account's synchronisation but gives no
// context.
TEST_F(CDomainLogInTest, PendingSecondFactorKeepsTheAccountWithoutContext)
{
    AddGroups({{42, "S-42", 20, false, true, 1, ""}});
    m_factor->pass = false;

    EXPECT_EQ(DomainLogIn("Alice", {"S-42"}), nullptr);

    EXPECT_TRUE(m_audit.failuresOnly);
    // The group names no home group, so neither does the account.
    EXPECT_EQ(DomainAccounts(), "Alice|" + kUserSid + "|20|0|1|1|" + std::string(32, '0'));
    EXPECT_EQ(Memberships(), "42|0");
}

}  // namespace
}  // namespace Brix::Testing
