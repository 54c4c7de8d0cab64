/*
 * Drives the mapper's grant and revoke calls through two fixture helpers, Grant and Revoke, which
 * return the affected users and collect audit entries in m_audit. The tests then compare that
 * result with the committed relation rows, the logged changes and what the users can read. State
 * builds up within a test, so a later step often relies on an earlier grant, and m_audit has to be
 * cleared before the entries of one call can be checked alone. The refusal cases run through the
 * same helpers from a parameter table and compare row counts before and after the call.
 */
#include <gmock/gmock.h>

#include <ostream>

#include "database/mappers/securitymanagement/tests/CompetenceTestSupport.h"

// Granting permission sets to, and revoking them from, a native user (his
// one native group) or a mapped domain group (its members reached through
// it): the relation rows and their changes, the audit entries, the users
// whose rights change and their access at the commit, and the refusals.

namespace Brix::Testing
{
namespace
{

using Brix::Common::Security::CSecurityException;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using ::testing::UnorderedElementsAre;

constexpr int kRead = 1;

class CompetenceGrantsTest : public CCompetenceTest
{
protected:
    // The flag decides how the target uuid is read: as a user when false, as a mapped domain group
    // when true. The acting user is a parameter here so that a test can grant as someone without
    // the needed rights.
    Mapper::AffectedUsers Grant(bool domainGroup, const std::string& target,
                                const std::vector<std::string>& sets,
                                const std::string& actingUser = kAdministrator)
    {
        // The list starts with a wrong entry, so an exact match on the result also proves that the
        // mapper replaces the caller's list and does not append to it.
        Mapper::AffectedUsers affected{"stale"};
        m_mapper->GrantCompetencesToUser(&m_audit, actingUser, domainGroup, ProtoUuid(target), UuidList(sets),
                                         affected);
        return affected;
    }
    Mapper::AffectedUsers Revoke(bool domainGroup, const std::string& target,
                                 const std::vector<std::string>& sets)
    {
        // Prefilled for the same reason as in Grant: a leftover entry would fail the exact
        // matches.
        Mapper::AffectedUsers affected{"stale"};
        m_mapper->RevokeCompetencesFromUser(&m_audit, kAdministrator, domainGroup, ProtoUuid(target),
                                            UuidList(sets), affected);
        return affected;
    }
};

TEST_F(CompetenceGrantsTest, GrantToANativeUserTiesTheSetToHisNativeGroup)
{
    // Without this precondition the read check on Lab at the end would prove nothing about the
    // grant.
    ASSERT_FALSE(CanRead(kOperator, kLab));
    EXPECT_THAT(Grant(false, kOperator, {kLabSet}), ElementsAre(kOperator));

    // The last column compares the relation's uuid with that of the operator's existing
    // assignment; 1 means the new row got a uuid of its own. The expected text is therefore set
    // id, group id, 0 for not removed, and 1.
    EXPECT_EQ(
        Committed("SELECT competence_id, group_id, removed, relation_uuid <> " + Bytes(kOperatorAssignment) +
                  " FROM tbl_competences_to_security_groups WHERE competence_uuid = " + Bytes(kLabSet) +
                  " AND group_uuid = " + Bytes(kOperatorsGroup)),
        Committed("SELECT competence_id FROM tbl_competences WHERE competence_uuid = " + Bytes(kLabSet)) +
            "|" + std::to_string(kOperatorsGroupId) + "|0|1");
    // The change is logged under the relation's uuid, not the set's or the group's, hence the
    // join: type 24 is the relation and operation 1 its creation.
    EXPECT_EQ(Committed("SELECT object_type, operation FROM tbl_static_object_changes c JOIN "
                        "tbl_competences_to_security_groups g ON g.relation_uuid = c.object_uuid WHERE "
                        "g.competence_uuid = " +
                        Bytes(kLabSet)),
              "24|1");
    EXPECT_THAT(m_audit.Texts(), ElementsAre("0x710000000000457 " + kOperator +
                                             " 0x71000000000044f ICU(4294968357;operator;Lab)"));
    EXPECT_TRUE(CanRead(kOperator, kLab));
    // Office was readable through the operator's earlier set, so a grant adds to the sets held and
    // does not replace them.
    EXPECT_TRUE(CanRead(kOperator, kOffice));
}

// Users reached through a mapped domain group are affected; a set granted
// twice is held twice, and one revocation ends both grants.
TEST_F(CompetenceGrantsTest, GrantToADomainGroupReachesItsMembersAndOneRevocationEndsEveryGrant)
{
    const std::string auditors = SeedDomainGroup(41, "Auditors", {kOperator, kAdministrator});
    // Naming the set twice in one call stores two rows and two audit entries, yet each member is
    // reported only once.
    EXPECT_THAT(Grant(true, auditors, {kLabSet, kLabSet}), ElementsAre(kOperator, kAdministrator));
    // Grants gives the removed flag of each matching row, joined by semicolons: two live rows read
    // 0;0, and no row at all reads as empty text.
    EXPECT_EQ(Grants(kLabSet, auditors), "0;0");
    EXPECT_THAT(
        m_audit.Texts(),
        ElementsAre("0x710000000000456 " + auditors + " 0x71000000000044f ICU(4294968359;Auditors;Lab)",
                    "0x710000000000456 " + auditors + " 0x71000000000044f ICU(4294968359;Auditors;Lab)"));
    EXPECT_TRUE(CanRead(kOperator, kLab));

    // Held twice by Auditors and once by a second group of the operator, a
    // change of the set reaches each member once per grant.
    const std::string second = SeedDomainGroup(42, "Second", {kOperator});
    Grant(true, second, {kLabSet});
    Identification stored;
    Mapper::AffectedUsers affected;
    // Unlike a grant, a modification does not merge duplicates: the operator comes up three times,
    // twice through Auditors and once through Second, and the administrator twice through
    // Auditors.
    m_mapper->ModifyCompetence(nullptr, kAdministrator, Id(kLabSet), Data("Lab"),
                               {Right(kLab, kRead), Right(kGroupsAndComputers, kRead)}, stored, affected);
    EXPECT_THAT(affected,
                UnorderedElementsAre(kOperator, kOperator, kOperator, kAdministrator, kAdministrator));

    m_audit.Clear();
    // One call marks both rows removed but writes a single audit entry, and the grant through the
    // second group stays live.
    EXPECT_THAT(Revoke(true, auditors, {kLabSet}), ElementsAre(kOperator, kAdministrator));
    EXPECT_EQ(Grants(kLabSet, auditors), "1;1");
    EXPECT_EQ(Grants(kLabSet, second), "0");
    EXPECT_THAT(m_audit.Texts(), ElementsAre("0x710000000000456 " + auditors +
                                             " 0x71000000000044e ICU(4294968360;Auditors;Lab)"));
}

TEST_F(CompetenceGrantsTest, RevokeFromANativeUserTakesHisAccessAwayAtCommit)
{
    // The second set keeps the operator a holder of something after the revocation, so the test
    // can tell the loss of one set from the loss of all access.
    Grant(false, kOperator, {kLabSet});
    ASSERT_TRUE(CanRead(kOperator, kOffice));
    m_audit.Clear();

    EXPECT_THAT(Revoke(false, kOperator, {kOperatorSet}), ElementsAre(kOperator));
    // A revoked relation keeps its row and only has its removed flag set, which is why the flag is
    // checked and not the row's absence.
    EXPECT_EQ(Grants(kOperatorSet, kOperatorsGroup), "1");
    EXPECT_EQ(LastChange(kOperatorAssignment), "24|3");
    EXPECT_THAT(m_audit.Texts(), ElementsAre("0x710000000000457 " + kOperator +
                                             " 0x71000000000044e ICU(4294968358;operator;Operator)"));
    EXPECT_FALSE(CanRead(kOperator, kOffice));
    EXPECT_TRUE(CanRead(kOperator, kLab));

    // A set the group does not hold: its audit entry, no row changes.
    const std::string changes = Count("tbl_static_object_changes");
    m_audit.Clear();
    // The user is still reported as affected although no grant ended.
    EXPECT_THAT(Revoke(false, kOperator, {kOperatorSet}), ElementsAre(kOperator));
    EXPECT_EQ(m_audit.Texts().size(), 1u);
    EXPECT_EQ(Count("tbl_static_object_changes"), changes);
}

// One refused call and the code it must give. Target and set are indexes into the arrays in the
// test body, so their order there must match the numbers used in the table.
struct TargetRefusal
{
    const char* name;
    bool grant;
    bool domainGroup;
    /// Of the fixture: 0 a missing uuid, 1 the operator, 2 the Operators
    /// group, 3 the administrator.
    int target;
    /// 0 the Lab set, 1 a missing set, 2 the administrator's set.
    int set;
    std::uint64_t code;

    // GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
    // struct's raw bytes.
    friend void PrintTo(const TargetRefusal& value, std::ostream* out) { *out << value.name; }
};

// Takes only the parameter interface, because the fixture already brings in the GoogleTest base
// class and TestWithParam would add it a second time.
class TargetRefusalTest : public CompetenceGrantsTest, public ::testing::WithParamInterface<TargetRefusal>
{
};

TEST_P(TargetRefusalTest, RefusesWithItsLocalizedCodeAndStoresNothing)
{
    const TargetRefusal& refusal = GetParam();
    const std::string targets[] = {SecurityUuid(99), kOperator, kOperatorsGroup, kAdministrator};
    const std::string sets[] = {kLabSet, SecurityUuid(98), kAdministratorSet};
    const std::string grants = Count("tbl_competences_to_security_groups");
    const std::string changes = Count("tbl_static_object_changes");
    const auto call = [&]
    {
        const std::string& target = targets[refusal.target];
        const std::vector<std::string> requested{sets[refusal.set]};
        if (refusal.grant)
            Grant(refusal.domainGroup, target, requested);
        else
            Revoke(refusal.domainGroup, target, requested);
    };
    EXPECT_EQ(LocalizedCode(call), refusal.code);
    EXPECT_EQ(Count("tbl_competences_to_security_groups"), grants);
    EXPECT_EQ(Count("tbl_static_object_changes"), changes);
    // A revocation flips a flag without changing the row count, so the counts above could not
    // reveal one that went through.
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_competences_to_security_groups WHERE removed = 1"), "0");
}

// The cases naming a group as user pass the uuid of an existing group with the flag false and
// expect the same code as an unknown uuid.
INSTANTIATE_TEST_SUITE_P(
    Refusals, TargetRefusalTest,
    ::testing::Values(TargetRefusal{"GrantUnknownUser", true, false, 0, 0, 0x400000026},
                      TargetRefusal{"GrantGroupNamedAsUser", true, false, 2, 0, 0x400000026},
                      TargetRefusal{"GrantUnknownDomainGroup", true, true, 0, 0, 0x400000025},
                      TargetRefusal{"GrantUnknownSet", true, false, 1, 1, 0x400000024},
                      TargetRefusal{"RevokeUnknownUser", false, false, 0, 0, 0x400000026},
                      TargetRefusal{"RevokeGroupNamedAsUser", false, false, 2, 0, 0x400000026},
                      TargetRefusal{"RevokeUnknownDomainGroup", false, true, 0, 0, 0x400000025},
                      TargetRefusal{"RevokeUnknownSet", false, false, 1, 1, 0x400000024},
                      TargetRefusal{"RevokeAdministratorsSetFromAdministrator", false, false, 3, 2,
                                    0x40000000F}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CompetenceGrantsTest, RevokingTheAdministratorsSetFromAnotherGroupSucceeds)
{
    // The set must be held before it can be revoked. Together with the last refusal case this
    // shows that the refusal depends on the pair of set and target, not on the set alone.
    Grant(false, kOperator, {kAdministratorSet});
    Revoke(false, kOperator, {kAdministratorSet});
    EXPECT_EQ(Grants(kAdministratorSet, kOperatorsGroup), "1");
    EXPECT_EQ(Grants(kAdministratorSet, kAdministratorsGroup), "0");
}

TEST_F(CompetenceGrantsTest, ANativeUserWithTwoGroupsCanBeGrantedOrRevokedNothing)
{
    // The operator already belongs to Operators, so this membership gives him a second group, and
    // the mapper can no longer tell which one should carry the grant.
    SeedDomainGroup(43, "Second", {kOperator});
    EXPECT_THAT([&] { Grant(false, kOperator, {kLabSet}); },
                ThrowsMessage<std::runtime_error>(
                    "GrantCompetencesToUser: Native user has not only one native group"));
    EXPECT_THAT([&] { Revoke(false, kOperator, {kOperatorSet}); },
                ThrowsMessage<std::runtime_error>(
                    "RevokeCompetencesFromUser: Native user has not only one native group"));
    // Empty text means no Lab relation was created, and 0 that the existing assignment is still
    // live.
    EXPECT_EQ(Grants(kLabSet, kOperatorsGroup), "");
    EXPECT_EQ(Grants(kOperatorSet, kOperatorsGroup), "0");
}

// The operator may use the sets he reads, but may write no console user.
TEST_F(CompetenceGrantsTest, GrantNeedsWriteOnTheUserAndUseOnTheSet)
{
    EXPECT_THAT([&] { Grant(false, kOperator, {kOperatorSet}, kOperator); },
                ThrowsMessage<CSecurityException>(
                    HasSubstr("is not authorized to access object " + kOperator + " for: write")));
    // The operator's group already held this set, so a grant that slipped through would show as
    // 0;0.
    EXPECT_EQ(Grants(kOperatorSet, kOperatorsGroup), "0");
}

}  // namespace
}  // namespace Brix::Testing
