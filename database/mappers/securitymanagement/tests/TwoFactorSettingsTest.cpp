#include <gmock/gmock.h>

#include <optional>

#include "database/mappers/security/SecurityUserRecord.h"
#include "database/mappers/securitymanagement/tests/SecurityObjectsFixture.h"

namespace Brix::Testing
{
namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Common::Security::CSecurityException;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::ThrowsMessage;
using ::testing::UnorderedElementsAre;

constexpr std::uint64_t kDomainGroupMissing = 0x400000025;
constexpr std::uint64_t kUserMissing = 0x400000026;
constexpr std::int32_t kService = 1;
constexpr std::int32_t kThirdParty = 2;

/// A two-factor object that records what it is handed and called with: it
/// drops a registration by emptying it and unlocks by clearing the flag.
class CRecordingTwoFactor : public CSecurityManagementMapper::ITwoFactorAuthentication
{
public:
    explicit CRecordingTwoFactor(std::int32_t type) : m_type(type) {}

    bool Authenticate(bool&) override
    {
        calls.push_back("Authenticate");
        return false;
    }
    void Unlock() override
    {
        calls.push_back("Unlock " + login + " locked=" + std::to_string(locked) + " " + state);
        locked = 0;
    }
    void Remove() override
    {
        calls.push_back("Remove " + login + " locked=" + std::to_string(locked) + " " + appLink + " " +
                        state);
        locked = 0;
        appLink.clear();
        state.clear();
    }
    std::int32_t GetType() const override { return m_type; }

    std::vector<std::string> calls;

private:
    std::int32_t m_type;
};

struct TwoFactorColumns
{
    bool enabled = false;
    std::int32_t type = 0;
    bool locked = false;
    std::string appLink;
    std::string state;
};

class CTwoFactorSettingsTest : public CSecurityObjectsTest
{
protected:
    void SetUp() override
    {
        CSecurityObjectsTest::SetUp();
        m_audit.AddLog(0x0710000000000457, "", 0x0710000000000449, "");
    }

    /// Runs the operation with a prepare function that puts a recording
    /// object of the third-party kind into the holder and notes the type it
    /// was asked for.
    void Modify(const std::string& object, bool domainGroup, bool enable, bool unlock,
                std::optional<std::int32_t> type = std::nullopt, const std::string& acting = kAdministrator)
    {
        Mapper::TwoFactorHolder holder;
        const Mapper::TwoFactorPrepare prepare = [this](Mapper::TwoFactorHolder& target, std::int32_t asked)
        {
            preparedTypes.push_back(asked);
            twoFactor = std::make_shared<CRecordingTwoFactor>(kThirdParty);
            target = twoFactor;
        };
        m_mapper->ModifyTwoFactorAuthentication(
            &m_audit, acting, domainGroup, ProtoUuid(object), enable, unlock,
            [this](const std::string& user) { members.push_back(user); }, holder, prepare, type);
    }

    void SetColumns(const std::string& user, const TwoFactorColumns& columns)
    {
        auto work = NewWork();
        CSecurityUserRecord record;
        ASSERT_TRUE(record.Load(*work, user));
        record.twoFactorAuthEnabled = columns.enabled;
        record.twoFactorAuthType =
            static_cast<Brix::Common::DataDefinition::Security::TwoFactorAuthType>(columns.type);
        record.twoFactorAuthIsLocked = columns.locked;
        record.twoFactorAuthAppLink = columns.appLink;
        record.twoFactorAuthState = columns.state;
        record.Store(*work, kAdministrator, -1);
        work->Commit();
    }

    TwoFactorColumns Columns(const std::string& user)
    {
        auto work = NewWork();
        CSecurityUserRecord record;
        EXPECT_TRUE(record.Load(*work, user));
        return {record.twoFactorAuthEnabled, record.twoFactorAuthType, record.twoFactorAuthIsLocked,
                record.twoFactorAuthAppLink, record.twoFactorAuthState};
    }

    /// A mapped domain group, placed with its members in the root group.
    void SeedPlacedDomainGroup(const std::string& group, const std::string& name, bool twoFactor,
                               const std::vector<std::string>& users)
    {
        SeedDomainGroup(group, name);
        AddPlacement(group, 21, 0, kRootGroup);
        Execute("UPDATE tbl_security_groups SET two_factor_auth_enabled = " +
                std::to_string(twoFactor ? 1 : 0) + " WHERE group_uuid = " + Bytes(group));
        for (const auto& user : users)
        {
            if (Committed("SELECT COUNT(*) FROM tbl_security_users WHERE user_uuid = " + Bytes(user)) == "0")
            {
                SeedDomainUser(user, "member" + user.substr(33));
                AddPlacement(user, 20, 0, kRootGroup);
            }
            SeedMembership(group, user);
        }
    }

    std::shared_ptr<CRecordingTwoFactor> twoFactor;
    std::vector<std::int32_t> preparedTypes;
    std::vector<std::string> members;
};

// Switching it off drops the registration through the two-factor object,
// also for a user who had it off, and the user takes the object's kind; the
// unlock flag does not count then. No secret reaches the audit log.
TEST_F(CTwoFactorSettingsTest, SwitchingOffDropsTheRegistration)
{
    for (const bool wasEnabled : {true, false})
    {
        SCOPED_TRACE(wasEnabled);
        m_audit.Clear();
        m_audit.AddLog(0x0710000000000457, "", 0x0710000000000449, "");
        SetColumns(kOperator, {wasEnabled, kService, true, "otpauth://operator", "seed-" + RandomPassword()});
        Modify(kOperator, false, false, true, kService);

        EXPECT_THAT(preparedTypes, ElementsAre(kService));
        preparedTypes.clear();
        ASSERT_EQ(twoFactor->calls.size(), 1u);
        EXPECT_THAT(twoFactor->calls[0], HasSubstr("Remove operator locked=1 otpauth://operator seed-"));
        const TwoFactorColumns columns = Columns(kOperator);
        EXPECT_FALSE(columns.enabled);
        EXPECT_EQ(columns.type, kThirdParty);
        EXPECT_FALSE(columns.locked);
        EXPECT_EQ(columns.appLink, "");
        EXPECT_EQ(columns.state, "");
        EXPECT_EQ(m_audit.entries.back().detail, "ICU(4294968349;operator)");
        EXPECT_EQ(m_audit.AllText().find("seed-"), std::string::npos);
    }
}

// Unlocking hands the registration to the object when there is one; a user
// without registration is not unlocked, and the stored kind stays without a
// kind asked for.
TEST_F(CTwoFactorSettingsTest, UnlockingNeedsARegistration)
{
    SetColumns(kOperator, {true, kService, true, "otpauth://operator", "registered"});
    Modify(kOperator, false, true, true);
    EXPECT_THAT(preparedTypes, ElementsAre(kService));
    EXPECT_THAT(twoFactor->calls, ElementsAre("Unlock operator locked=1 registered"));
    const TwoFactorColumns unlocked = Columns(kOperator);
    EXPECT_TRUE(unlocked.enabled);
    EXPECT_EQ(unlocked.type, kService);
    EXPECT_FALSE(unlocked.locked);
    EXPECT_EQ(unlocked.state, "registered");

    SetColumns(kOperator, {false, kService, true, "", ""});
    Modify(kOperator, false, true, true, kThirdParty);
    EXPECT_THAT(twoFactor->calls, IsEmpty());
    const TwoFactorColumns enabled = Columns(kOperator);
    EXPECT_TRUE(enabled.enabled);
    EXPECT_EQ(enabled.type, kThirdParty);
    EXPECT_TRUE(enabled.locked);
}

// A domain group's setting reaches each member: a member keeps or gains
// two-factor authentication while any of his groups, disabled or not, has
// it, and loses it (his registration dropped) otherwise. Every member is
// reported, changed or not; the unlock flag does not count for a group.
TEST_F(CTwoFactorSettingsTest, ADomainGroupsSettingReachesEveryMember)
{
    const std::string group = SecurityUuid(851);
    const std::string other = SecurityUuid(852);
    const std::string onlyHere = SecurityUuid(861);
    const std::string off = SecurityUuid(862);
    const std::string alsoElsewhere = SecurityUuid(863);
    // The other group asks for two-factor authentication while disabled.
    SeedPlacedDomainGroup(other, "Admins", true, {alsoElsewhere});
    Execute("UPDATE tbl_security_groups SET disabled = 1 WHERE group_uuid = " + Bytes(other));
    SeedPlacedDomainGroup(group, "Auditors", true, {onlyHere, off, alsoElsewhere});
    RebuildAcl();
    SetColumns(onlyHere, {true, kService, false, "", "registered"});
    SetColumns(alsoElsewhere, {true, kService, false, "", "registered"});

    Modify(group, true, false, true);
    EXPECT_THAT(members, UnorderedElementsAre(onlyHere, off, alsoElsewhere));
    EXPECT_THAT(twoFactor->calls, ElementsAre(HasSubstr("Remove member861")));
    EXPECT_EQ(Committed("SELECT two_factor_auth_enabled FROM tbl_security_groups WHERE group_uuid = " +
                        Bytes(group)),
              "0");
    EXPECT_FALSE(Columns(onlyHere).enabled);
    EXPECT_EQ(Columns(onlyHere).state, "");
    EXPECT_FALSE(Columns(off).enabled);
    EXPECT_TRUE(Columns(alsoElsewhere).enabled);
    EXPECT_EQ(m_audit.entries.back().detail, "ICU(4294968354;Auditors)");

    members.clear();
    Modify(group, true, true, true, kThirdParty);
    EXPECT_THAT(preparedTypes, ElementsAre(0, kThirdParty));
    EXPECT_THAT(members, UnorderedElementsAre(onlyHere, off, alsoElsewhere));
    EXPECT_THAT(twoFactor->calls, IsEmpty());
    for (const auto& member : {onlyHere, off})
    {
        EXPECT_TRUE(Columns(member).enabled) << member;
        EXPECT_EQ(Columns(member).type, kThirdParty) << member;
    }
}

TEST_F(CTwoFactorSettingsTest, MissingAccountsAndMissingRightsAreRefused)
{
    EXPECT_EQ(LocalizedCode([&] { Modify(SecurityUuid(871), false, false, false); }), kUserMissing);
    EXPECT_EQ(LocalizedCode([&] { Modify(kOperatorsGroup, true, false, false); }), kDomainGroupMissing);
    EXPECT_THAT(
        [&] { Modify(kAdministrator, false, false, false, std::nullopt, kOperator); },
        ThrowsMessage<CSecurityException>(HasSubstr("is not authorized to access object " + kAdministrator)));
    EXPECT_THAT(preparedTypes, IsEmpty());
}

}  // namespace
}  // namespace Brix::Testing
