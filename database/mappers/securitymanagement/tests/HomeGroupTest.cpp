#include <gmock/gmock.h>

#include <optional>

#include "database/mappers/securitymanagement/tests/SecurityObjectsFixture.h"
#include "database/testing/UuidLiteral.h"

namespace Brix::Testing
{
namespace
{

using Brix::Common::Security::CSecurityException;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

constexpr std::uint64_t kGroupNotFound = 0x400000018;
constexpr std::uint64_t kDomainGroupMissing = 0x400000025;
constexpr std::uint64_t kUserMissing = 0x400000026;
constexpr std::uint64_t kAdministratorHomeGroup = 0x40000002a;

class CHomeGroupTest : public CSecurityObjectsTest
{
protected:
    Identification SetHomeGroup(const std::string& object, const std::string& group, bool domainGroup = false,
                                const std::string& acting = kAdministrator)
    {
        Identification stored;
        m_mapper->ModifyHomeGroup(&m_audit, acting, domainGroup, ProtoUuid(object), ProtoUuid(group), stored);
        return stored;
    }

    /// The home group column as the uuid text it holds; "NULL" for none.
    static std::string HomeGroupOf(const std::string& table, const std::string& column,
                                   const std::string& uuid)
    {
        return Committed(
            "SELECT IFNULL(LOWER(INSERT(INSERT(INSERT(INSERT(HEX(home_group_uuid), 21, 0, '-'), 17, "
            "0, '-'), 13, 0, '-'), 9, 0, '-')), 'NULL') FROM " +
            table + " WHERE " + column + " = " + Bytes(uuid));
    }
    static std::string UserHomeGroup(const std::string& user)
    {
        return HomeGroupOf("tbl_security_users", "user_uuid", user);
    }

    void SetUp() override
    {
        CSecurityObjectsTest::SetUp();
        // The request's own entry, which the operation details.
        m_audit.AddLog(0x0710000000000457, "", 0x0710000000000449, "");
    }
};

// The user's row gets the home group, the caller the stored identification
// and the request's entry its detail; the access hierarchy places the
// user's next objects there.
TEST_F(CHomeGroupTest, AUsersHomeGroupIsStoredAndTakenUpByTheHierarchy)
{
    const Identification stored = SetHomeGroup(kOperator, kLab);
    EXPECT_EQ(stored.uuid().uuid(), kOperator);
    EXPECT_EQ(std::to_string(stored.versionguard()),
              Committed("SELECT transaction_id FROM tbl_static_object_changes WHERE object_version = 2 AND "
                        "object_uuid = " +
                        Bytes(kOperator)));
    EXPECT_EQ(UserHomeGroup(kOperator), kLab);
    EXPECT_EQ(m_audit.entries.back().detail, "ICU(4294968349;operator)");
    EXPECT_EQ(m_groups->GetHomeGroup(kOperator, std::nullopt, 23, -1), kLab);
}

// The new home group is a static group of the hierarchy, or the value that
// stands for none, which needs no lookup.
TEST_F(CHomeGroupTest, TheHomeGroupIsAStaticGroupOrNone)
{
    const std::string dynamicGroup = SecurityUuid(801);
    SeedDynamicGroup(dynamicGroup, kOffice);
    for (const std::string& group : {dynamicGroup, SecurityUuid(802)})
        EXPECT_EQ(LocalizedCode([&] { SetHomeGroup(kOperator, group); }), kGroupNotFound) << group;
    EXPECT_EQ(UserHomeGroup(kOperator), "NULL");

    SetHomeGroup(kOperator, kNoHomeGroup);
    EXPECT_EQ(UserHomeGroup(kOperator), kNoHomeGroup);
}

// The built-in administrator keeps his home group; the refusal comes after
// the access checks, so a user without rights on him is refused as such.
TEST_F(CHomeGroupTest, TheAdministratorsHomeGroupStays)
{
    EXPECT_EQ(LocalizedCode([&] { SetHomeGroup(kAdministrator, kOffice); }), kAdministratorHomeGroup);
    EXPECT_THAT(
        [&] { SetHomeGroup(kAdministrator, kOffice, false, kOperator); },
        ThrowsMessage<CSecurityException>(HasSubstr("is not authorized to access object " + kAdministrator)));
    EXPECT_EQ(UserHomeGroup(kAdministrator), "NULL");
}

// A mapped domain group hands its home group to every member.
TEST_F(CHomeGroupTest, ADomainGroupsHomeGroupReachesItsMembers)
{
    const std::string group = SecurityUuid(811);
    const std::string members[] = {SecurityUuid(812), SecurityUuid(813)};
    SeedDomainGroup(group, "Auditors");
    AddPlacement(group, 21, 0, kRootGroup);
    for (const auto& member : members)
    {
        SeedDomainUser(member, "auditor" + member.substr(33));
        SeedMembership(group, member);
        AddPlacement(member, 20, 0, kRootGroup);
    }
    RebuildAcl();

    const Identification stored = SetHomeGroup(group, kOffice, true);
    EXPECT_EQ(stored.uuid().uuid(), group);
    EXPECT_EQ(HomeGroupOf("tbl_security_groups", "group_uuid", group), kOffice);
    for (const auto& member : members)
        EXPECT_EQ(UserHomeGroup(member), kOffice) << member;
    EXPECT_EQ(m_audit.entries.back().detail, "ICU(4294968354;Auditors)");
}

TEST_F(CHomeGroupTest, MissingAccountsAreRefused)
{
    EXPECT_EQ(LocalizedCode([&] { SetHomeGroup(SecurityUuid(821), kOffice); }), kUserMissing);
    // A native group is no mapped domain group.
    EXPECT_EQ(LocalizedCode([&] { SetHomeGroup(kOperatorsGroup, kOffice, true); }), kDomainGroupMissing);
    EXPECT_EQ(LocalizedCode([&] { SetHomeGroup(SecurityUuid(822), kOffice, true); }), kDomainGroupMissing);
}

}  // namespace
}  // namespace Brix::Testing
