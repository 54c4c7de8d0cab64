#include <gmock/gmock.h>

#include <ostream>

#include "database/mappers/securitymanagement/tests/CompetenceTestSupport.h"
#include "kernel/module/DatabaseException.h"

// Creating, changing and removing permission sets on the seeded store: the
// committed rows and change-log entries, the audit entries, the users whose
// rights change, and the refusals.

namespace Brix::Testing
{
namespace
{

using Brix::Common::Database::CVersionConflictException;
using Brix::Common::Security::CSecurityException;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::ThrowsMessage;

constexpr int kRead = 1;
constexpr int kWrite = 2;
constexpr int kUse = 5;

class CompetenceOperationsTest : public CCompetenceTest
{
protected:
    /// Opens the entry that the caller opens before it asks for a new
    /// permission set or a removal.
    void OpenEntry(const std::string& target = {})
    {
        m_audit.AddLog(0x710000000000455, target, 0x71000000000044a, "");
    }
};

TEST_F(CompetenceOperationsTest, CreateStoresTheSetWithFoldedRightsItsChangeAndItsAuditEntry)
{
    OpenEntry();
    Identification created;
    m_mapper->CreateCompetence(&m_audit, kAdministrator, Data("Audit;ors", "reads the lab"),
                               {Right(kLab, kRead), Right(kGroupsAndComputers, kUse),
                                Right(kGroupsAndComputers, kRead), Right(kLab, kWrite)},
                               created);

    const std::string set = created.uuid().uuid();
    ASSERT_EQ(set.size(), 36u);
    EXPECT_EQ(SetRow(set), "Audit;ors|reads the lab|0");
    // One row per resource at its highest level, each level implying those below.
    EXPECT_EQ(SetRights(set), Digits(kLab) + "|1|1|1;" + Digits(kGroupsAndComputers) + "|1|1|0");
    EXPECT_EQ(LastChange(set), "23|1");
    EXPECT_EQ(CommittedGuard(set), created.versionguard());
    EXPECT_THAT(m_audit.Texts(),
                ElementsAre("0x710000000000455 " + set + " 0x71000000000044a ICU(4294968344;Audit\\;ors)"));

    // A set without rights has no access rows.
    Identification empty;
    m_mapper->CreateCompetence(nullptr, kAdministrator, Data("Empty"), {}, empty);
    EXPECT_EQ(SetRow(empty.uuid().uuid()), "Empty||0");
    EXPECT_EQ(SetRights(empty.uuid().uuid()), "");
}

TEST_F(CompetenceOperationsTest, CreateNeedsWriteOnPermissionSets)
{
    OpenEntry();
    Identification created;
    EXPECT_THAT(
        [&] { m_mapper->CreateCompetence(&m_audit, kOperator, Data("Mine"), {}, created); },
        ThrowsMessage<CSecurityException>(HasSubstr(
            "User " + kOperator + " is not authorized to access object " + kPermissionSets + " for: write")));
    EXPECT_EQ(Count("tbl_competences"), "4");
}

// A permission set hands out no more than its maker holds: as a keeper the
// operator may write permission sets, but reads and uses groups and
// computers in Office only.
TEST_F(CompetenceOperationsTest, ASetAskingMoreThanTheActingUserHoldsIsRefusedAndNothingStored)
{
    MakeOperatorSetKeeper();
    const std::string sets = Count("tbl_competences");
    const std::string changes = Count("tbl_static_object_changes");
    const auto create = [&](const Rights& rights)
    {
        Identification created;
        m_mapper->CreateCompetence(nullptr, kOperator, Data("Mine"), rights, created);
        return created.uuid().uuid();
    };

    EXPECT_THAT(
        [&] {
            create({Right(kOffice, kRead), Right(kGroupsAndComputers, kWrite)});
        },
        ThrowsMessage<CSecurityException>(HasSubstr("inaccessible access level")));
    // No right of his decides groups and computers in Lab, and no console
    // user group has that uuid.
    EXPECT_EQ(LocalizedCode(
                  [&] {
                      create({Right(kLab, kRead), Right(kGroupsAndComputers, kRead)});
                  }),
              kNotAvailableCode);
    // Nor may he widen a set beyond his own rights.
    EXPECT_THAT(
        [&]
        {
            Identification stored;
            Mapper::AffectedUsers affected;
            m_mapper->ModifyCompetence(nullptr, kOperator, Id(kLabSet), Data("Lab"),
                                       {Right(kOffice, kRead), Right(kGroupsAndComputers, kWrite)}, stored,
                                       affected);
        },
        ThrowsMessage<CSecurityException>(HasSubstr("inaccessible access level")));
    EXPECT_EQ(Count("tbl_competences"), sets);
    EXPECT_EQ(Count("tbl_static_object_changes"), changes);
    EXPECT_EQ(SetRights(kLabSet), Digits(kLab) + "|0|0|0;" + Digits(kGroupsAndComputers) + "|1|0|0");

    // What he holds he may hand out.
    const std::string mine = create({Right(kOffice, kRead), Right(kGroupsAndComputers, kUse)});
    EXPECT_EQ(SetRow(mine), "Mine||0");
}

struct ModifyAuditCase
{
    const char* newName;
    const char* detail;

    friend void PrintTo(const ModifyAuditCase& value, std::ostream* out) { *out << value.newName; }
};

class ModifyAuditTest : public CompetenceOperationsTest, public ::testing::WithParamInterface<ModifyAuditCase>
{
};

// The operator's set is changed to Lab: its rows and change, the audit entry,
// the operator as the one affected user, and his access at the commit.
TEST_P(ModifyAuditTest, ModifyReplacesTheSetAndTheMembersRightsAtCommit)
{
    ASSERT_TRUE(CanRead(kOperator, kOffice));
    ASSERT_FALSE(CanRead(kOperator, kLab));
    Identification stored;
    Mapper::AffectedUsers affected{"stale"};
    m_mapper->ModifyCompetence(&m_audit, kAdministrator, Id(kOperatorSet, kSeedGuard),
                               Data(GetParam().newName, "lab"),
                               {Right(kLab, kRead), Right(kGroupsAndComputers, kRead)}, stored, affected);

    EXPECT_EQ(stored.uuid().uuid(), kOperatorSet);
    EXPECT_EQ(stored.versionguard(), CommittedGuard(kOperatorSet));
    EXPECT_EQ(SetRow(kOperatorSet), std::string(GetParam().newName) + "|lab|0");
    EXPECT_EQ(SetRights(kOperatorSet), Digits(kLab) + "|1|0|0;" + Digits(kGroupsAndComputers) + "|1|0|0");
    EXPECT_EQ(LastChange(kOperatorSet), "23|2");
    EXPECT_THAT(m_audit.Texts(),
                ElementsAre("0x710000000000455 " + kOperatorSet + " 0x710000000000449 " + GetParam().detail));
    EXPECT_THAT(affected, ElementsAre(kOperator));
    EXPECT_FALSE(CanRead(kOperator, kOffice));
    EXPECT_TRUE(CanRead(kOperator, kLab));
}

INSTANTIATE_TEST_SUITE_P(Names, ModifyAuditTest,
                         ::testing::Values(ModifyAuditCase{"Operator", "ICU(4294968345;Operator)"},
                                           ModifyAuditCase{"Lab#1", "ICU(4294968346;Operator;Lab\\#1)"}));

TEST_F(CompetenceOperationsTest, ModifyRefusesAMissingSetTheAdministratorsSetAndAStaleGuard)
{
    const auto modify = [&](const std::string& set, std::int64_t guard)
    {
        Identification stored;
        Mapper::AffectedUsers affected;
        m_mapper->ModifyCompetence(&m_audit, kAdministrator, Id(set, guard), Data("Changed"), {}, stored,
                                   affected);
    };
    EXPECT_EQ(LocalizedCode([&] { modify(SecurityUuid(99), -1); }), 0x400000024u);
    EXPECT_THAT(m_audit.Texts(), IsEmpty());
    // The administrator's set fails after its audit entry and the check of
    // the acting user's write access, before anything is written.
    EXPECT_EQ(LocalizedCode([&] { modify(kAdministratorSet, -1); }), 0x40000000Du);
    EXPECT_THAT(m_audit.Texts(), ElementsAre("0x710000000000455 " + kAdministratorSet +
                                             " 0x710000000000449 ICU(4294968346;Administrator;Changed)"));
    EXPECT_THROW(modify(kOperatorSet, kSeedGuard - 1), CVersionConflictException);

    EXPECT_EQ(SetRow(kAdministratorSet), "Administrator||0");
    EXPECT_EQ(SetRow(kOperatorSet), "Operator||0");
    EXPECT_EQ(LastChange(kOperatorSet), "23|seeded");
    EXPECT_TRUE(CanRead(kOperator, kOffice));
}

TEST_F(CompetenceOperationsTest, RemoveMarksTheSetAndItsGrantsRemovedAndTheMembersLoseItsRights)
{
    // A second set keeps the operator known to the access lists.
    Mapper::AffectedUsers affected;
    m_mapper->GrantCompetencesToUser(nullptr, kAdministrator, false, ProtoUuid(kOperator),
                                     UuidList({kLabSet}), affected);
    OpenEntry(kOperatorSet);

    affected = {"stale"};
    m_mapper->RemoveCompetence(&m_audit, kAdministrator, Id(kOperatorSet, kSeedGuard), affected);

    EXPECT_EQ(SetRow(kOperatorSet), "Operator||1");
    EXPECT_EQ(Grants(kOperatorSet, kOperatorsGroup), "1");
    EXPECT_EQ(LastChange(kOperatorSet), "23|3");
    EXPECT_EQ(LastChange(kOperatorAssignment), "24|3");
    EXPECT_THAT(m_audit.Texts(), ElementsAre("0x710000000000455 " + kOperatorSet +
                                             " 0x71000000000044a ICU(4294968347;Operator)"));
    EXPECT_THAT(affected, ElementsAre(kOperator));
    EXPECT_FALSE(CanRead(kOperator, kOffice));
    EXPECT_TRUE(CanRead(kOperator, kLab));
}

TEST_F(CompetenceOperationsTest, RemoveRefusesAMissingSetTheAdministratorsSetAndAGrantNewerThanTheGuard)
{
    const auto remove = [&](const std::string& set, std::int64_t guard)
    {
        Mapper::AffectedUsers affected;
        m_mapper->RemoveCompetence(nullptr, kAdministrator, Id(set, guard), affected);
    };
    EXPECT_EQ(LocalizedCode([&] { remove(SecurityUuid(99), -1); }), 0x400000024u);
    EXPECT_EQ(LocalizedCode([&] { remove(kAdministratorSet, -1); }), 0x40000000Eu);

    // The grant changed after the guard the caller read the set with.
    Execute("UPDATE tbl_static_object_changes SET transaction_id = " + std::to_string(kSeedGuard + 2) +
            " WHERE object_uuid = " + Bytes(kOperatorAssignment));
    EXPECT_THROW(remove(kOperatorSet, kSeedGuard), CVersionConflictException);

    EXPECT_EQ(SetRow(kAdministratorSet), "Administrator||0");
    EXPECT_EQ(SetRow(kOperatorSet), "Operator||0");
    EXPECT_EQ(Grants(kOperatorSet, kOperatorsGroup), "0");
    EXPECT_TRUE(CanRead(kOperator, kOffice));
}

}  // namespace
}  // namespace Brix::Testing
