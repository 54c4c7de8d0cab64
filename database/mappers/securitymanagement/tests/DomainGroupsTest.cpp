/*
 * Creates, modifies and removes mapped domain groups through the mapper and compares what the
 * database then holds with literal rows. The tests share the fixture's mapper, audit double,
 * two-factor double and seeded users. Each stores its groups and members, takes the change records
 * or counts it needs, makes the mapper call and reads the committed state back. The snapshots have
 * to come after the setup and before the call, because the tests prove "not stored" by comparing
 * the two readings.
 */
#include <gmock/gmock.h>

#include "database/mappers/securitymanagement/tests/ConsoleAccountsFixture.h"
#include "kernel/module/DatabaseException.h"

namespace Brix::Testing
{
namespace
{

using Brix::Common::Security::CSecurityException;
using testing::HasSubstr;
using testing::UnorderedElementsAreArray;

// Uuids in the form the row strings show them, 32 uppercase hex digits without dashes, so they
// match a home_group_uuid column read back as text.
constexpr const char* kOfficeHex = "00000000000000000B0B000000000002";
constexpr const char* kLabHex = "00000000000000000B0B000000000003";
// Having no home group is stored as a uuid of its own; members who lose their last enabled group
// are expected to carry it.
constexpr const char* kNoHomeGroupHex = "00000000000000007001000000000000";

// A new mapped domain group takes its data from the request and the acting
// user's home group, and names itself in the caller's audit entry.
TEST_F(CConsoleAccountsTest, CreateMappedDomainSecurityGroupStoresGroup)
{
    // Moves the acting administrator to Lab first, so that the home group at the end of the
    // expected row can be traced to him.
    Execute("UPDATE tbl_security_users SET home_group_uuid = " + Bytes(kLab) +
            " WHERE user_uuid = " + Bytes(kAdministrator));
    GroupData data = GroupDataFor("S-1-5-21-7");
    // The request says "enabled" while the table stores "disabled", so false here must come back
    // as 1 in the row below.
    data.set_accoutenabled(false);
    data.set_autologouttimeminutes(25);
    OpenCallerEntry();
    Identification created;
    m_mapper->CreateMappedDomainSecurityGroup(&m_audit, kAdministrator, Data("Domain Admins", "admins"), data,
                                              created);
    // The uuid is known only from the call's result, and all the lookups below depend on it.
    const std::string group = created.uuid().uuid();

    // After the SID the row reads: native 0, 25 minutes, disabled 1, two-factor flag 0 and type 0,
    // home group Lab, removed 0.
    EXPECT_EQ(
        Committed("SELECT group_name, group_comment, group_email, group_phone, group_sid, native, "
                  "auto_logout_time_in_minutes, disabled, two_factor_auth_enabled, two_factor_auth_type, "
                  "home_group_uuid, removed FROM tbl_security_groups WHERE group_uuid = " +
                  Bytes(group)),
        std::string("Domain Admins|admins|group@example.test|+1 555 0199|S-1-5-21-7|0|25|1|0|0|") + kLabHex +
            "|0");
    EXPECT_EQ(Change(group), "21|1|1");
    // The returned guard has to equal the stored one, since a modification with a guard that does
    // not match is refused.
    EXPECT_EQ(created.versionguard(), Guard(group));
    // Still one entry: the call fills in the entry opened above and adds none of its own.
    ASSERT_EQ(m_audit.entries.size(), 1u);
    EXPECT_EQ(m_audit.entries[0].detail, "ICU(4294968353;Domain Admins)");
    EXPECT_EQ(m_audit.entries[0].target, group);
}

// A SID that a live group has is refused, the empty one too as soon as a
// native group exists; an acting user without write on the access type of
// domain groups is refused. Nothing is stored.
TEST_F(CConsoleAccountsTest, CreateMappedDomainSecurityGroupRefusals)
{
    StoreDomainGroup({"S-1-5-21-7", 30});
    CreateUser("alice");
    // Counted after the first group is stored, so a refused call must leave exactly this number.
    const std::string before = Committed("SELECT COUNT(*) FROM tbl_security_groups");
    Identification created;
    for (const std::string sid : {"S-1-5-21-7", ""})
    {
        SCOPED_TRACE(sid);
        EXPECT_EQ(LocalizedCode(
                      [&]
                      {
                          m_mapper->CreateMappedDomainSecurityGroup(nullptr, kAdministrator, Data("again"),
                                                                    GroupDataFor(sid), created);
                      }),
                  0x40000000cu);
    }
    // Caught by hand because the message itself is compared, which names the user, the object and
    // the missing right.
    try
    {
        m_mapper->CreateMappedDomainSecurityGroup(nullptr, kOperator, Data("mine"),
                                                  GroupDataFor("S-1-5-21-8"), created);
        // Reached when the call returns without throwing. The failure is not fatal, so the count
        // at the end is still checked.
        ADD_FAILURE() << "the operator may not create domain groups";
    }
    catch (const CSecurityException& e)
    {
        // No group exists yet to check the right on, so the object named is the access type and
        // not a group uuid.
        EXPECT_STREQ(e.what(),
                     ("AuthorizeUser: User " + kOperator +
                      " is not authorized to access object 00000000-0000-0000-7004-000000000002 for: "
                      "write")
                         .c_str());
    }
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_security_groups"), before);
}

// Each change of a group is audited by kind, and its members follow it: the
// smallest auto-logout time of their enabled groups, or disabled without a
// home group when none is enabled; a member already in step is not stored.
TEST_F(CConsoleAccountsTest, ModifyMappedDomainSecurityGroupRecomputesMembers)
{
    // The text given here is both name and SID: the modifications below pass "Sales" as SID, and
    // the last check finds it unchanged beside the new name. The members start in step, "both"
    // with 20 as the smaller of 30 and 20.
    const std::string group = StoreDomainGroup({"Sales", 30});
    const std::string other = StoreDomainGroup({"Support", 20});
    const std::string only = StoreDomainUser({"only", 30, false, {group}});
    const std::string both = StoreDomainUser({"both", 20, false, {group, other}});
    const std::string outside = StoreDomainUser({"outside", 20, false, {other}});

    // One modification and what it must leave behind. The rows read disabled flag, auto-logout
    // minutes, home group; bothStored tells whether the change record of "both" must differ
    // afterwards.
    struct Step
    {
        const char* name;
        const char* description;
        bool enabled;
        std::int32_t autoLogout;
        std::vector<std::string> details;
        std::string onlyRow;
        std::string bothRow;
        bool bothStored;
    };
    // The steps build on each other, so their order matters. At 10 minutes both members drop to
    // 10. With Sales disabled, "only" has no enabled group left and is disabled, while "both"
    // returns to Support's 20. Enabled again at 40, "only" gets 40 but not his former home group,
    // and "both" stays at min(40, 20) = 20 and is not stored. Repeating the same request audits
    // nothing.
    const Step steps[] = {
        {"Sales",
         "",
         true,
         10,
         {"ICU(4294968354;Sales)"},
         std::string("0|10|") + kOfficeHex,
         std::string("0|10|") + kOfficeHex,
         true},
        {"Sales",
         "",
         false,
         10,
         {"ICU(4294968354;Sales)"},
         std::string("1|0|") + kNoHomeGroupHex,
         std::string("0|20|") + kOfficeHex,
         true},
        {"Field Sales",
         "road",
         true,
         40,
         {"ICU(4294968355;Sales;Field Sales)", "ICU(4294969608;Field Sales;road)",
          "ICU(4294968354;Field Sales)"},
         std::string("0|40|") + kNoHomeGroupHex,
         std::string("0|20|") + kOfficeHex,
         false},
        {"Field Sales",
         "road",
         true,
         40,
         {},
         std::string("0|40|") + kNoHomeGroupHex,
         std::string("0|20|") + kOfficeHex,
         false},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name + std::string(" ") + std::to_string(step.autoLogout));
        // Drops the entries of the previous step, as the details are compared as a complete list.
        m_audit.Clear();
        const std::string bothChange = Change(both);
        GroupData data = GroupDataFor("Sales");
        data.set_accoutenabled(step.enabled);
        data.set_autologouttimeminutes(step.autoLogout);
        Identification stored;
        // Filled beforehand to show that the call replaces the list; a leftover "stale" would fail
        // the comparison below.
        Mapper::AffectedUsers affected{"stale"};
        // The guard is read anew in each pass, because one left over from before a stored change
        // would count as a version conflict.
        m_mapper->ModifyMappedDomainSecurityGroup(&m_audit, kAdministrator, Id(group, Guard(group)),
                                                  Data(step.name, step.description), data, stored, affected);
        std::vector<std::string> details;
        for (const auto& entry : m_audit.entries)
        {
            EXPECT_EQ(entry.domain, 0x0710000000000456u);
            EXPECT_EQ(entry.action, 0x0710000000000449u);
            EXPECT_EQ(entry.target, group);
            details.push_back(entry.detail);
        }
        // Compares the order too: for the third step the rename comes first, then the comment,
        // then the remaining data.
        EXPECT_EQ(details, step.details);
        // Affected means being a member, not being rewritten: "both" is listed even in the steps
        // that leave his row alone.
        EXPECT_THAT(affected, UnorderedElementsAreArray({only, both}));
        EXPECT_EQ(stored.versionguard(), Guard(group));
        EXPECT_EQ(LogoutRow(only), step.onlyRow);
        EXPECT_EQ(LogoutRow(both), step.bothRow);
        EXPECT_EQ(Change(both) != bothChange, step.bothStored);
    }
    // A member of Support alone, so no change of Sales may reach him.
    EXPECT_EQ(LogoutRow(outside), std::string("0|20|") + kOfficeHex);
    EXPECT_EQ(Committed("SELECT group_name, group_comment, group_sid, native FROM tbl_security_groups WHERE "
                        "group_uuid = " +
                        Bytes(group)),
              "Field Sales|road|Sales|0");
}

// Removing a group takes its grants and memberships with it and recomputes
// each member over the groups left to him: a member left without an enabled
// group is disabled, and one whose remaining groups ask for no second factor
// loses his registration; a member already in step keeps his row.
TEST_F(CConsoleAccountsTest, RemoveMappedDomainSecurityGroupRecomputesMembersAndTwoFactor)
{
    // The fields after the name are auto-logout, disabled and two-factor. The three groups that
    // stay separate the two questions asked of a member's remaining groups: whether one is
    // enabled, and whether one asks for a second factor.
    const std::string removed = StoreDomainGroup({"Removed", 30, false, true});
    const std::string disabledTwoFactor = StoreDomainGroup({"Dormant2FA", 15, true, true});
    const std::string enabledPlain = StoreDomainGroup({"Plain", 45, false, false});
    const std::string disabledPlain = StoreDomainGroup({"DormantPlain", 15, true, false});
    const std::string grant = StoreGrant(kOperatorSet, removed);
    const std::string noHome = std::string("1|0|") + kNoHomeGroupHex;

    // A disabled group still counts for the second factor: "keeps" is disabled but stays
    // registered. "moves" takes 45 from Plain and loses his registration, as Plain asks for none.
    // With 0xffff (65535) and no enabled group left, a member counts as in step, so "idle" and
    // "idlekept" keep their rows, still enabled. "idle2fa" differs only in losing his
    // registration, and that is enough to have him stored and disabled.
    const struct
    {
        DomainUser user;
        std::string row;
        bool unregistered;
        bool stored;
    } members[] = {
        {{"only", 30, true, {removed}}, noHome, true, true},
        {{"keeps", 30, true, {removed, disabledTwoFactor}}, noHome, false, true},
        {{"moves", 30, true, {removed, enabledPlain}}, std::string("0|45|") + kOfficeHex, true, true},
        {{"idle", 0xffff, false, {removed}}, std::string("0|65535|") + kOfficeHex, false, false},
        {{"idle2fa", 0xffff, true, {removed, disabledPlain}}, noHome, true, true},
        {{"idlekept", 0xffff, true, {removed, disabledTwoFactor}},
         std::string("0|65535|") + kOfficeHex,
         false,
         false},
    };
    // These lists run parallel to members; the checks after the call use the same index for all of
    // them.
    std::vector<std::string> uuids;
    std::vector<std::string> memberships;
    std::vector<std::string> expectedRemovals;
    for (const auto& member : members)
    {
        uuids.push_back(StoreDomainUser(member.user));
        // Read before the removal, so that this very membership can be looked up afterwards.
        memberships.push_back(
            Committed("SELECT HEX(relation_uuid) FROM tbl_security_groups_to_users WHERE "
                      "group_uuid = " +
                      Bytes(removed) + " AND user_uuid = " + Bytes(uuids.back())));
        if (member.unregistered)
            expectedRemovals.push_back(member.user.login + " state-" + member.user.login + " link-" +
                                       member.user.login + " locked=1");
    }
    std::vector<std::string> changesBefore;
    for (const auto& uuid : uuids)
        changesBefore.push_back(Change(uuid));

    OpenCallerEntry();
    Mapper::AffectedUsers affected;
    // The guard handed in is that of the grant, which is stored after the group and removed
    // together with it.
    m_mapper->RemoveMappedDomainSecurityGroup(&m_audit, kAdministrator, Id(removed, Guard(grant)), m_holder,
                                              m_twoFactor.Prepare(), affected);

    EXPECT_THAT(affected, UnorderedElementsAreArray(uuids));
    // Three removals are expected: "only", "moves" and "idle2fa".
    EXPECT_THAT(m_twoFactor.Removals(), UnorderedElementsAreArray(expectedRemovals));
    // The kind of factor is asked for once per member, six times in all, also for "idle", who has
    // no registration.
    EXPECT_EQ(m_twoFactor.types.size(), std::size(members));
    for (std::size_t i = 0; i < std::size(members); ++i)
    {
        const auto& member = members[i];
        SCOPED_TRACE(member.user.login);
        EXPECT_EQ(LogoutRow(uuids[i]), member.row);
        const std::string& login = member.user.login;
        // Without the first condition "idle", who never had a factor, would be expected to have
        // one.
        const bool registered = member.user.twoFactor && !member.unregistered;
        EXPECT_EQ(TwoFactorOf(uuids[i]), registered ? "1|1|link-" + login + "|state-" + login : "0|0||");
        EXPECT_EQ(Change(uuids[i]) != changesBefore[i], member.stored);
        // Memberships are marked as removed and not deleted; the accounts themselves stay.
        EXPECT_EQ(Removed("tbl_security_groups_to_users", "relation_uuid", memberships[i]), "1");
        EXPECT_EQ(Removed("tbl_security_users", "user_uuid", uuids[i]), "0");
    }
    EXPECT_EQ(Removed("tbl_competences_to_security_groups", "relation_uuid", grant), "1");
    EXPECT_EQ(Removed("tbl_security_groups", "group_uuid", removed), "1");
    for (const auto& kept : {disabledTwoFactor, enabledPlain, disabledPlain})
        EXPECT_EQ(Removed("tbl_security_groups", "group_uuid", kept), "0");
    // The memberships of "keeps" and "idlekept" in the other group survive.
    EXPECT_EQ(
        Committed("SELECT COUNT(*) FROM tbl_security_groups_to_users WHERE removed = 0 AND group_uuid = " +
                  Bytes(disabledTwoFactor)),
        "2");
    // The whole removal is one audit entry; the recomputed members add none.
    ASSERT_EQ(m_audit.entries.size(), 1u);
    EXPECT_EQ(m_audit.entries[0].detail, "ICU(4294968356;Removed)");
}

// Only live mapped domain groups are changed or removed; a stale guard
// refuses the removal before any member's registration goes, and a user
// without write on the group is refused. Nothing of a refused call is stored.
TEST_F(CConsoleAccountsTest, DomainGroupChangesRefused)
{
    // Asks for a second factor and has a registered member, so a refusal that came too late would
    // show as a lost registration.
    const std::string group = StoreDomainGroup({"Sales", 30, false, true});
    const std::string member = StoreDomainUser({"member", 30, true, {group}});
    const std::string gone = StoreDomainGroup({"Gone", 30});
    Mapper::AffectedUsers affected;
    m_mapper->RemoveMappedDomainSecurityGroup(nullptr, kAdministrator, Id(gone), m_holder,
                                              m_twoFactor.Prepare(), affected);
    // Taken after "Gone" is removed, so its removed flag is part of what must not change.
    const std::string before = Committed("SELECT group_name, removed FROM tbl_security_groups");

    // A uuid that was never stored, a group already removed and one that is not a mapped domain
    // group all give the same code.
    for (const auto& missing : {SecurityUuid(999), gone, kAdministratorsGroup})
    {
        SCOPED_TRACE(missing);
        Identification stored;
        EXPECT_EQ(LocalizedCode(
                      [&]
                      {
                          m_mapper->ModifyMappedDomainSecurityGroup(nullptr, kAdministrator, Id(missing),
                                                                    Data("renamed"), GroupDataFor("x"),
                                                                    stored, affected);
                      }),
                  0x400000025u);
        EXPECT_EQ(LocalizedCode(
                      [&]
                      {
                          m_mapper->RemoveMappedDomainSecurityGroup(nullptr, kAdministrator, Id(missing),
                                                                    m_holder, m_twoFactor.Prepare(),
                                                                    affected);
                      }),
                  0x400000025u);
    }
    Identification stored;
    // One below the stored guard is enough for a conflict, both here and in the removal that
    // follows.
    EXPECT_THROW(
        m_mapper->ModifyMappedDomainSecurityGroup(nullptr, kAdministrator, Id(group, Guard(group) - 1),
                                                  Data("renamed"), GroupDataFor("Sales"), stored, affected),
        Brix::Common::Database::CVersionConflictException);
    EXPECT_THROW(
        m_mapper->RemoveMappedDomainSecurityGroup(nullptr, kAdministrator, Id(group, Guard(group) - 1),
                                                  m_holder, m_twoFactor.Prepare(), affected),
        Brix::Common::Database::CVersionConflictException);
    EXPECT_TRUE(m_twoFactor.Removals().empty());
    try
    {
        // Passes no stale guard, so that the refusal comes from the missing right and not from a
        // version conflict.
        m_mapper->RemoveMappedDomainSecurityGroup(nullptr, kOperator, Id(group), m_holder,
                                                  m_twoFactor.Prepare(), affected);
        ADD_FAILURE() << "the operator may not write domain groups";
    }
    catch (const CSecurityException& e)
    {
        // Here the right is checked on the group itself, unlike at creation, where the access type
        // is named.
        EXPECT_THAT(e.what(), HasSubstr("CUniqueModifier::AuthorizeUser: User " + kOperator +
                                        " is not authorized to access object " + group + " for: write"));
    }
    EXPECT_EQ(Committed("SELECT group_name, removed FROM tbl_security_groups"), before);
    EXPECT_EQ(TwoFactorOf(member), "1|1|link-member|state-member");
}

}  // namespace
}  // namespace Brix::Testing
