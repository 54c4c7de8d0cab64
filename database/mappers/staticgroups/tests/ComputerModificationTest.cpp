/*
 * Changes seeded computers through ModifyComputer and MuteComputer and reads the outcome back from
 * the committed row, the change log, the audit entries and the hierarchy. Both calls take an
 * identification with a guard and hand back one with a new guard, which the next call on the same
 * computer has to present. The change log is compared as "guard version", and a seeded computer
 * starts at "5 1". The refusal tests rely on that start to show that neither number moved.
 */
#include <gtest/gtest.h>

#include "database/mappers/staticgroups/tests/StaticGroupsFixture.h"

// Changing one computer's name and description, and muting computers: the
// audit entries of what changed, the write right, the guard, and the rows
// and change log left untouched by a refusal.

namespace Brix::Testing
{
namespace
{

class ComputerModificationTest : public CStaticGroupsMapperTest
{
protected:
    // Gives "name|description|muted", for example "pc1||0" for the untouched pc1.
    static std::string Row(int id)
    {
        return Committed(
            "SELECT computer_name, computer_comment, muted FROM tbl_computers WHERE computer_id = " +
            std::to_string(id));
    }
    static std::string Entry(const std::string& computer, const std::string& detail)
    {
        return "0x710000000000452 " + computer + " 0x710000000000449 " + detail;
    }
};

TEST_F(ComputerModificationTest, ANewNameAndDescriptionEachWriteTheirAuditEntry)
{
    // Receives the identification with the guard that the change produced.
    StaticObjectIdentification stored;
    m_mapper->ModifyComputer(&m_audit, kOfficer, Seeded(kPc1), Data("desk;1", "by the window"), false,
                             stored);

    EXPECT_EQ(Row(101), "desk;1|by the window|0");
    EXPECT_EQ(stored.uuid().uuid(), kPc1);
    EXPECT_NE(stored.versionguard(), kSeedGuard);
    EXPECT_EQ(ChangeRow(kPc1), std::to_string(stored.versionguard()) + " 2");
    // The rename entry carries the old name, the group and the new name. The description entry
    // follows it and already uses the new name. The semicolon in desk;1 is escaped because
    // semicolons separate the fields.
    EXPECT_EQ(m_audit.entries, (std::vector<std::string>{
                                   Entry(kPc1, "ICU(4294968381;pc1;All\\\\Office;desk\\;1)"),
                                   Entry(kPc1, "ICU(4294969604;desk\\;1;All\\\\Office;by the window)")}));

    // The same name without a description: no rename entry, the description goes.
    m_audit.entries.clear();
    // Passes the guard of the first change, the seeded one being outdated by now, and takes the
    // next one back in the same variable.
    m_mapper->ModifyComputer(&m_audit, kOfficer, stored, Data("desk;1"), false, stored);
    EXPECT_EQ(Row(101), "desk;1||0");
    EXPECT_EQ(m_audit.entries,
              (std::vector<std::string>{Entry(kPc1, "ICU(4294969604;desk\\;1;All\\\\Office;)")}));
}

TEST_F(ComputerModificationTest, RefusedModificationsChangeNothing)
{
    struct Case
    {
        const char* what;
        std::string user;
        StaticObjectIdentification computer;
        std::string name;
        bool allowDuplicates;
        std::string failure;
    };
    // "PC2" collides with pc2 although the case differs. The stale guard is kSeedGuard - 1, so 4
    // against the stored 5; that case allows duplicates and names a free "x", which leaves the
    // guard as its one reason to fail.
    const std::vector<Case> cases{
        {"missing", kAdmin, Seeded(kUnknownObject), "x", false,
         "ModifyComputer: Specified computer was not found (0x400000017)"},
        {"no write right", kOfficer, Seeded(kPc3), "x", false,
         "CUniqueModifier::AuthorizeUser: User " + kOfficer + " is not authorized to access object " + kPc3 +
             " for: write"},
        {"name taken", kAdmin, Seeded(kPc1), "PC2", false,
         "ModifyComputer: computer with same name already exists (0x300000019)"},
        {"stale guard", kAdmin, Identification(kPc1, kSeedGuard - 1), "x", true,
         "Store: Guard conflict on object (COMPUTER) with uuid " + kPc1 +
             " and guard 5 against provided guard 4"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        StaticObjectIdentification stored;
        EXPECT_EQ(Failure(
                      [&]
                      {
                          m_mapper->ModifyComputer(&m_audit, test.user, test.computer, Data(test.name),
                                                   test.allowDuplicates, stored);
                      }),
                  test.failure);
        // The same state is expected after each case, so the cases can share one seeding. A case
        // that did change something would also fail the ones after it.
        EXPECT_EQ(Row(101), "pc1||0");
        EXPECT_EQ(Row(103), "pc3||0");
        EXPECT_EQ(ChangeRow(kPc1), "5 1");
        EXPECT_EQ(m_hierarchy->GetComputerName(kPc1), "pc1");
    }

    StaticObjectIdentification stored;
    // The rename refused above passes once duplicates are allowed. That the seeded guard is still
    // accepted confirms that the refusals left it alone.
    m_mapper->ModifyComputer(&m_audit, kAdmin, Seeded(kPc1), Data("PC2"), true, stored);
    EXPECT_EQ(Row(101), "PC2||0");
}

TEST_F(ComputerModificationTest, MutingStoresEveryComputerEvenWhenAlreadyMuted)
{
    std::vector<StaticObjectIdentification> stored;
    m_mapper->MuteComputer(&m_audit, kAdmin, {Seeded(kPc1), Seeded(kPc3)}, true, stored);
    EXPECT_EQ(Row(101), "pc1||1");
    EXPECT_EQ(Row(103), "pc3||1");
    ASSERT_EQ(stored.size(), 2u);
    // Results come in the order of the request.
    EXPECT_EQ(stored[1].uuid().uuid(), kPc3);
    EXPECT_EQ(m_audit.entries[0], Entry(kPc1, "ICU(4294968328;pc1;All\\\\Office)"));

    // A copy, because the next call overwrites the list.
    const auto first = stored[0];
    m_mapper->MuteComputer(&m_audit, kAdmin, {first}, true, stored);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_GT(stored[0].versionguard(), first.versionguard());
    // Version 1 is the seeding, 2 the first mute and 3 the second, so muting a muted computer
    // counts as a change and renews its guard.
    EXPECT_EQ(ChangeRow(kPc1), std::to_string(stored[0].versionguard()) + " 3");
}

TEST_F(ComputerModificationTest, AMuteWithAnOutdatedGuardChangesNoRowOfTheRequest)
{
    std::vector<StaticObjectIdentification> stored;
    EXPECT_EQ(Failure(
                  [&]
                  {
                      // pc1 comes first and its guard is right, yet the stale guard of pc2 must
                      // keep both unmuted: the request is stored as a whole or not at all.
                      m_mapper->MuteComputer(&m_audit, kAdmin,
                                             {Seeded(kPc1), Identification(kPc2, kSeedGuard - 1)}, true,
                                             stored);
                  }),
              "Store: Guard conflict on object (COMPUTER) with uuid " + kPc2 +
                  " and guard 5 against provided guard 4");
    EXPECT_EQ(Row(101), "pc1||0");
    EXPECT_EQ(Row(102), "pc2||0");
    EXPECT_EQ(
        Failure([&] { m_mapper->MuteComputer(&m_audit, kAdmin, {Seeded(kUnknownObject)}, true, stored); }),
        "MuteComputer: Specified computer was not found (0x400000017)");
}

}  // namespace
}  // namespace Brix::Testing
