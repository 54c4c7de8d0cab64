#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/mappers/staticgroups/tests/CreationTestSupport.h"
#include "kernel/module/SecurityException.h"
#include "messages/catalogue/StaticGroups.h"

// The import of a text of computers with their group paths: the groups it
// adds below the root static group (exact names), the computers it creates
// there once each (letter case aside), the line numbers of the results, the
// collision handlings, the user's rights and its batches of 100 computers.

namespace Brix::Testing
{
namespace
{

using testing::ElementsAre;
using Handling = Brix::Common::DataDefinition::Computer::CreateComputerCollisionsHandling;

class ComputerImportTest : public CComputerCreationTest
{
protected:
    CreatedComputers Import(const std::string& text, int handling, const std::string& user = kAdmin)
    {
        CreatedComputers created;
        m_mapper->ImportComputers(&m_audit, user, text, static_cast<Handling>(handling), created);
        return created;
    }
    /// "<name>@<parent name>" of every static group, ordered by name.
    static std::string GroupRows()
    {
        return Committed(
            "SELECT CONCAT(g.group_name, '@', COALESCE(p.group_name, '-')) FROM tbl_static_groups g LEFT "
            "JOIN tbl_static_groups p ON p.group_id = g.parent_id WHERE g.removed = 0 ORDER BY "
            "CAST(g.group_name AS BINARY)");
    }
    static std::string ComputerPlaces()
    {
        return Committed(
            "SELECT CONCAT(c.computer_name, '@', g.group_name) FROM tbl_computers c JOIN tbl_static_groups g "
            "ON g.group_id = c.parent_id WHERE c.removed = 0 ORDER BY CAST(c.computer_name AS BINARY), "
            "CAST(g.group_name AS BINARY)");
    }
};

TEST_F(ComputerImportTest, NestedGroupsAreAddedAndEachComputerIsCreatedOnce)
{
    const auto created = Import(
        "All\\Servers\\Web\\web01\r\n"
        "  Anything\\Servers\\Web\\WEB01\n"
        "All\\Servers\\db01\n"
        "All\\Office\\pc9\n"
        "All\\PC7\n"
        "All\\servers\\web01\n"
        "All\\Office\\PC1",
        3);

    // Office is reused; "servers" differs from "Servers" and is a group of
    // its own; pc1 lies in Office already and gives no result.
    EXPECT_EQ(GroupRows(), "All@-;Lab@All;Lost and found@All;Office@All;Servers@All;Web@Servers;servers@All");
    EXPECT_EQ(ComputerPlaces(),
              "PC7@All;db01@Servers;pc1@Office;pc2@Office;pc3@Lab;pc9@Office;"
              "web01@Web;web01@servers");
    EXPECT_THAT(ResultTexts(created),
                testing::UnorderedElementsAre("0:1:web01", "0:2:web01", "2:1:db01", "3:1:pc9", "4:1:PC7"));
    // One entry per group, its target the group's uuid, then one per computer.
    ASSERT_EQ(m_audit.entries.size(), 8U);
    EXPECT_THAT(m_audit.entries[0], testing::MatchesRegex("0x710000000000451 [0-9a-f-]{36} 0x710000000000447 "
                                                          "ICU\\(4294968320;Servers;All\\)"));
    EXPECT_THAT(m_audit.entries[2], testing::EndsWith(" ICU(4294968320;Web;All\\\\Servers)"));
}

TEST_F(ComputerImportTest, CollisionsFollowTheHandlingWithTheLineOfTheFirstName)
{
    // pc3 lies in Lab: skipped, then moved into Office.
    EXPECT_THAT(ResultTexts(Import("All\\Office\\pc2\nAll\\Office\\PC3", 1)), ElementsAre("1:6:pc3"));
    EXPECT_EQ(ComputerPlaces(), "pc1@Office;pc2@Office;pc3@Lab");

    const auto moved = Import("All\\Office\\pc2\nAll\\Office\\PC3", 2);
    EXPECT_THAT(ResultTexts(moved), ElementsAre("1:3:pc3"));
    EXPECT_EQ(ComputerPlaces(), "pc1@Office;pc2@Office;pc3@Office");
    EXPECT_EQ(At(moved, 0).GetStaticObjectIdentification().uuid().uuid(), kPc3);
    EXPECT_EQ(m_audit.entries.back(),
              ComputerEntry(kPc3, kMove, "ICU(4294968329;pc3;All\\\\Lab;All\\\\Office)"));

    // Two groups naming one computer: both carry the first line.
    EXPECT_THAT(ResultTexts(Import("All\\Lab\\twin\nAll\\twin", 3)), ElementsAre("0:1:twin", "0:2:twin"));
    // Everything in place already: nothing to report.
    EXPECT_TRUE(Import("All\\Lab\\twin\nAll\\Office\\pc1", 1).empty());
}

TEST_F(ComputerImportTest, RefusalsAndBadLinesStopTheImport)
{
    // The officer writes only in Office: a group under the root is refused,
    // and so is moving pc3 out of Lab.
    EXPECT_EQ(Failure([&] { Import("All\\Office\\ok\nAll\\New\\x", 1, kOfficer); }),
              "CUniqueModifier::AuthorizeUser: User " + kOfficer + " is not authorized to access object " +
                  kAllGroup + " for: write");
    EXPECT_EQ(Failure([&] { Import("All\\Office\\pc3", 2, kOfficer); }),
              "CUniqueModifier::AuthorizeUser: User " + kOfficer + " is not authorized to access object " +
                  kPc3 + " for: write");
    EXPECT_EQ(Failure([&] { Import("All\\Office\\ok\n\nAll\\Office\\later", 1); }),
              "ImportComputers: Import line does not start with group (0x400000015)");
    EXPECT_EQ(Failure([&] { Import("All\\Office\\\\ok", 1); }),
              "ImportComputers: Import line contains group with empty name (0xf00000008)");
    EXPECT_EQ(GroupRows(), "All@-;Lab@All;Lost and found@All;Office@All");
    EXPECT_EQ(ComputerPlaces(), "pc1@Office;pc2@Office;pc3@Lab");

    EXPECT_THAT(ResultTexts(Import("All\\Office\\ok", 1, kOfficer)), ElementsAre("0:1:ok"));
}

TEST_F(ComputerImportTest, ComputersGoInTransactionsOfAHundred)
{
    std::string text;
    for (int number = 0; number < 250; ++number)
        text += "All\\Bulk\\host" + std::to_string(number) + "\n";
    // Room for 150 more: the second batch fails at its 51st computer.
    m_mapper->SetMaxComputers(153);
    EXPECT_EQ(Failure([&] { Import(text, 1); }),
              "CreateComputer: computer can not be created as more than 153 computers are already present "
              "(0x40000002d)");
    // The group and the first batch stay.
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_computers c JOIN tbl_static_groups g ON g.group_id = "
                        "c.parent_id WHERE g.group_name = 'Bulk'"),
              "100");

    m_mapper->SetMaxComputers(1000);
    const auto created = Import(text, 1);
    ASSERT_EQ(created.size(), 150U);
    // Each result has the line of its name, wherever the batches cut.
    for (std::size_t index = 0; index < created.size(); ++index)
        EXPECT_EQ(At(created, index).GetStaticObjectData().name(),
                  "host" + std::to_string(At(created, index).GetRequestIndex()));
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_computers"), "253");
}

}  // namespace
}  // namespace Brix::Testing
