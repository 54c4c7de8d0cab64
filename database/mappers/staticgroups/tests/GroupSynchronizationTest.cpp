/*
 * Runs SynchronizeStaticGroups with small directory trees and compares the resulting groups,
 * computers, audit entries and creation results with the seeded state. Each test builds a Tree,
 * picks Options and calls Synchronize(), which opens the audit entry first and collects results in
 * m_created. Groups() and Computers() then turn the committed tables into one line of text,
 * removed rows included, so a whole outcome is a single comparison. The later tests cover uuid
 * keys, the commit of creations in batches, and refusals that must leave the groups untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "database/mappers/staticgroups/tests/ComputerTestSupport.h"
#include "database/mappers/staticgroups/tests/StaticGroupsFixture.h"
#include "messages/catalogue/StaticGroups.h"

// Mirroring a directory tree into a static group: groups and computers
// created, moved and removed as extinct, comments following display names,
// uuid-keyed computers, and the batches of creations.

namespace Brix::Testing
{
namespace
{

using Tree = Brix::Common::Database::CSynchronizationGroup;
namespace Computer = Brix::Common::DataDefinition::Computer;

class GroupSynchronizationTest : public CStaticGroupsMapperTest
{
protected:
    // With the defaults a run adds what is missing and removes nothing. Tests name just the
    // members they change, and designated initializers must keep the order of declaration used
    // here.
    struct Options
    {
        // Keys of the tree's computers then read "<uuid>;<name>" instead of a plain name.
        bool uuidKeyed = false;
        Mapper::CollisionsHandling handling = Computer::SKIP;
        // Display names overwrite the stored comments, even with an empty text: pc2 loses its
        // "old" in the first test.
        bool displayNameComments = false;
        // A computer no longer listed at its place moves to where the tree wants it, or is marked
        // removed if it is wanted nowhere.
        bool removeComputers = false;
        // Limits the run to computers directly in the target group; subgroups, in the tree and in
        // the database, are passed over even if removeGroups is set.
        bool onlyComputers = false;
        // Groups missing from the tree are marked removed along with their computers, except lost
        // and found and groups bound to a location.
        bool removeGroups = false;
    };

    /// Runs the synchronisation inside an audit entry the caller opened, as
    /// the task handler does.
    void Synchronize(const std::string& group, const std::shared_ptr<Tree>& tree, const Options& options,
                     const std::string& user = kAdmin)
    {
        m_audit.AddLog(0x0710000000000451, group, 0x071000000000044C, std::string());
        m_mapper->SynchronizeStaticGroups(&m_audit, user, group, tree, options.uuidKeyed, options.handling,
                                          options.displayNameComments, options.removeComputers,
                                          options.onlyComputers, options.removeGroups, m_created);
    }

    /// "name:parent name:removed" of every static group, by name.
    static std::string Groups()
    {
        // The left join keeps All, which has no parent row, and COALESCE writes "-" for it;
        // without that, CONCAT would turn the whole entry into NULL.
        return Committed(
            "SELECT CONCAT(g.group_name, ':', COALESCE(p.group_name, '-'), ':', g.removed) FROM "
            "tbl_static_groups g LEFT JOIN tbl_static_groups p ON p.group_uuid = g.parent_uuid WHERE "
            "g.group_id > 0 ORDER BY g.group_name");
    }
    /// "name:group name:removed:comment" of every computer, by name.
    static std::string Computers()
    {
        // The group name as second sort key fixes the order of computers with equal names, such as
        // the two named host0.
        return Committed(
            "SELECT CONCAT(c.computer_name, ':', g.group_name, ':', c.removed, ':', c.computer_comment) FROM "
            "tbl_computers c JOIN tbl_static_groups g ON g.group_uuid = c.parent_uuid ORDER BY "
            "c.computer_name, g.group_name");
    }
    /// "<index>:<result>:<name>" of each creation result.
    std::vector<std::string> Results() const
    {
        std::vector<std::string> results;
        for (const auto& created : m_created)
            results.push_back(std::to_string(created->GetRequestIndex()) + ":" +
                              std::to_string(created->GetResult()) + ":" +
                              created->GetStaticObjectData().name());
        return results;
    }
    // Matches the whole entry text at any position, so the tests do not depend on the order of the
    // entries.
    bool Audited(const std::string& entry) const
    {
        return std::find(m_audit.entries.begin(), m_audit.entries.end(), entry) != m_audit.entries.end();
    }

    // Handed to the mapper without being emptied, so a test that synchronises twice and looks at
    // the results clears it in between.
    Mapper::CreatedComputers m_created;
};

TEST_F(GroupSynchronizationTest, CreatesMovesAndRemovesExtinctGroupsAndComputers)
{
    // All ── Office (pc1, pc2), Lab (pc3), Lost and found: the directory
    // keeps Office with pc1 (now with a display name), drops Lab and has a
    // new group Fresh with pc2 and a new pc7.
    auto tree = std::make_shared<Tree>();
    tree->Child("Office").computers.emplace("pc1", "Reception");
    auto& fresh = tree->Child("Fresh");
    fresh.computers.emplace("pc2", "");
    fresh.computers.emplace("pc7", "Printer room");
    // Gives pc2 a comment so that the empty display name in the tree has something to clear.
    ExecuteStatements(s_db->Cs(),
                      {"UPDATE tbl_computers SET computer_comment = 'old' WHERE computer_id = 102"});
    Restart();

    Synchronize(kAllGroup, tree,
                {.displayNameComments = true, .removeComputers = true, .removeGroups = true});

    // Removal only sets the flag: Lab and its pc3 are still listed, with 1.
    EXPECT_EQ(Groups(), "All:-:0;Fresh:All:0;Lab:All:1;Lost and found:All:0;Office:All:0");
    EXPECT_EQ(Computers(), "pc1:Office:0:Reception;pc2:Fresh:0:;pc3:Lab:1:;pc7:Fresh:0:Printer room");
    // The moved computer keeps its uuid; only the new one is reported.
    EXPECT_EQ(m_hierarchy->GetComputerName(kPc2), "pc2");
    EXPECT_EQ(Results(), (std::vector<std::string>{"0:1:pc7"}));
    EXPECT_TRUE(m_hierarchy->GetComputerName(kPc3).empty());

    // The entry opened without a detail by Synchronize() has received one that names the
    // synchronised group.
    EXPECT_EQ(m_audit.entries.front(),
              "0x710000000000451 " + kAllGroup + " 0x71000000000044c ICU(4294968334;All)");
    EXPECT_TRUE(Audited("0x710000000000451 " + kLab + " 0x71000000000044b ICU(4294968324;Lab;All)"));
    EXPECT_TRUE(Audited("0x710000000000452 " + kPc2 +
                        " 0x71000000000044a ICU(4294968329;pc2;All\\\\Office;All\\\\Fresh)"));
    // Nothing records pc3 on its own: it went with its group.
    EXPECT_EQ(std::count_if(m_audit.entries.begin(), m_audit.entries.end(),
                            [](const std::string& entry) { return entry.find(kPc3) != std::string::npos; }),
              0);
    // Fresh gets its uuid during the run, so it is read back. INSERT with length 0 adds a dash
    // without replacing anything, and each later position counts the dashes already there: 9, 14,
    // 19 and 24 give the 8-4-4-4-12 form. LOWER matches the spelling in the audit entries.
    const std::string freshUuid = Committed(
        "SELECT LOWER(INSERT(INSERT(INSERT(INSERT(HEX(group_uuid), 9, 0, '-'), "
        "14, 0, '-'), 19, 0, '-'), 24, 0, '-')) FROM tbl_static_groups WHERE "
        "group_name = 'Fresh'");
    EXPECT_TRUE(Audited("0x710000000000451 " + freshUuid + " 0x710000000000447 ICU(4294968320;Fresh;All)"));

    // A second run finds nothing to do.
    m_audit.entries.clear();
    m_created.clear();
    Synchronize(kAllGroup, tree,
                {.displayNameComments = true, .removeComputers = true, .removeGroups = true});
    // The one entry is that opened by Synchronize() itself; the run added none.
    EXPECT_EQ(m_audit.entries.size(), 1u);
    EXPECT_TRUE(m_created.empty());
}

TEST_F(GroupSynchronizationTest, AnEmptyTreeEmptiesTheGroupButKeepsLostAndFoundAndLocationGroups)
{
    StaticObjectIdentification site;
    StaticObjectData stored;
    Brix::Common::DataDefinition::Group::StaticGroupRelations relations;
    m_audit.AddLog(0x0710000000000451, std::string(), 0x0710000000000447, std::string());
    m_mapper->CreateStaticGroup(&m_audit, kAdmin, Data("Site"), MakeUuid(kAllGroup), site, stored, relations);
    // Binds Site to a location, which is what keeps it from being removed as extinct below.
    ExecuteStatements(s_db->Cs(),
                      {"INSERT INTO tbl_locations (location_id, static_group_uuid, location_name, "
                       "location_type) VALUES ('loc-1', " +
                       Bytes(site.uuid().uuid()) + ", 'Site', 6)"});
    // Two computers of the same name, one directly in All and one in lost and found, show
    // separately what happens to the target group and to the exception.
    SeedComputers(s_db->Cs(), 500, 1, kAllGroup, 1);
    SeedComputers(s_db->Cs(), 600, 1, kLostGroup, 2);
    Restart();

    Synchronize(kAllGroup, std::make_shared<Tree>(), {.removeComputers = true, .removeGroups = true});
    EXPECT_EQ(Groups(), "All:-:0;Lab:All:1;Lost and found:All:0;Office:All:1;Site:All:0");
    EXPECT_EQ(Computers(), "host0:All:1:;host0:Lost and found:0:;pc1:Office:1:;pc2:Office:1:;pc3:Lab:1:");

    // Lost and found is spared only as a subgroup of the target. Named as the target, it loses its
    // computers, and its host0 goes from 0 to 1, while the group itself stays.
    Synchronize(kLostGroup, std::make_shared<Tree>(), {.removeComputers = true, .removeGroups = true});
    EXPECT_EQ(Computers(), "host0:All:1:;host0:Lost and found:1:;pc1:Office:1:;pc2:Office:1:;pc3:Lab:1:");
    EXPECT_EQ(Groups(), "All:-:0;Lab:All:1;Lost and found:All:0;Office:All:1;Site:All:0");

    // Without the flags an empty tree leaves everything.
    Synchronize(kAllGroup, std::make_shared<Tree>(), {});
    EXPECT_EQ(Groups(), "All:-:0;Lab:All:1;Lost and found:All:0;Office:All:1;Site:All:0");
}

TEST_F(GroupSynchronizationTest, NamesDifferingInCaseAreOneComputerAndOneNameAtTwoPlacesIsTwo)
{
    auto tree = std::make_shared<Tree>();
    auto& office = tree->Child("Office");
    office.computers.emplace("pc1", "");
    office.computers.emplace("pc2", "");
    // These two spellings must end up as a single computer in Office, whereas the web01 under Lab
    // is a separate one.
    office.computers.emplace("Web01", "");
    office.computers.emplace("WEB01", "");
    auto& lab = tree->Child("Lab");
    lab.computers.emplace("pc3", "");
    lab.computers.emplace("web01", "");

    Synchronize(kAllGroup, tree, {.handling = Computer::DUPLICATE});

    // Lab comes before Office here because the sort treats web01 and Web01 as equal and falls back
    // to the group name.
    EXPECT_EQ(Computers(), "pc1:Office:0:;pc2:Office:0:;pc3:Lab:0:;web01:Lab:0:;Web01:Office:0:");
    // Result 2 instead of 1 goes to the second web01, whose name is already taken in Office by
    // then.
    EXPECT_EQ(Results(), (std::vector<std::string>{"0:1:Web01", "1:2:web01"}));
}

TEST_F(GroupSynchronizationTest, AComputerWantedAtTwoPlacesMovesToTheFirstAndIsNotCreated)
{
    // pc3 leaves Lab; the tree wants it in Office and in Fresh.
    auto tree = std::make_shared<Tree>();
    // The tree's "PC3" is matched with the stored pc3 regardless of case, and the stored spelling
    // survives the move.
    tree->Child("Office").computers = {{"pc1", ""}, {"pc2", ""}, {"PC3", ""}};
    tree->Child("Lab");
    tree->Child("Lab").Child("Fresh").computers.emplace("pc3", "");

    Synchronize(kAllGroup, tree, {.handling = Computer::DUPLICATE, .removeComputers = true});

    EXPECT_EQ(Computers(), "pc1:Office:0:;pc2:Office:0:;pc3:Office:0:");
    EXPECT_EQ(m_hierarchy->GetComputerParentGroup(kPc3), kOffice);
    // Even with DUPLICATE no second pc3 is created for Fresh: moving the existing one has already
    // met the request.
    EXPECT_TRUE(m_created.empty());
    EXPECT_EQ(Groups(), "All:-:0;Fresh:Lab:0;Lab:All:0;Lost and found:All:0;Office:All:0");
}

TEST_F(GroupSynchronizationTest, OnlyComputersLeavesTheSubgroupsAlone)
{
    auto tree = std::make_shared<Tree>();
    tree->computers.emplace("pc9", "");
    tree->Child("Nowhere").computers.emplace("pc8", "");

    Synchronize(kAllGroup, tree, {.removeComputers = true, .onlyComputers = true, .removeGroups = true});

    // Nowhere is not created, and Office and Lab stay although the tree lacks them and
    // removeGroups is set.
    EXPECT_EQ(Groups(), "All:-:0;Lab:All:0;Lost and found:All:0;Office:All:0");
    EXPECT_EQ(Computers(), "pc1:Office:0:;pc2:Office:0:;pc3:Lab:0:;pc9:All:0:");
}

TEST_F(GroupSynchronizationTest, AUuidKeyedComputerElsewhereMovesAndTakesItsNewNameOnlyWithMove)
{
    struct Case
    {
        Mapper::CollisionsHandling handling;
        std::string computers;
    };
    for (const Case& test :
         {Case{Computer::SKIP, "pc1:Office:0:;pc2:Office:0:;pc3:Lab:0:;vm-new:Lab:0:"},
          Case{Computer::MOVE, "pc2:Office:0:;pc3:Lab:0:;vm-new:Lab:0:;vm-renamed:Lab:0:"}})
    {
        SCOPED_TRACE(test.handling);
        // The first case changes the tree, so the second needs the seeded state again.
        SetUp();
        m_created.clear();
        auto tree = std::make_shared<Tree>();
        // Three situations in one run: pc3 already in Lab, pc1 known in Office under another name,
        // and a uuid not known yet. With SKIP pc1 stays in Office as it is; with MOVE it comes to
        // Lab as vm-renamed.
        tree->computers = {
            {kPc3 + ";pc3", ""}, {kPc1 + ";vm-renamed", ""}, {GroupsUuid(777) + ";vm-new", ""}};

        Synchronize(kLab, tree, {.uuidKeyed = true, .handling = test.handling});

        EXPECT_EQ(Computers(), test.computers);
        // The new one keeps the directory's uuid; no results with uuid keys.
        EXPECT_EQ(m_hierarchy->GetComputerName(GroupsUuid(777)), "vm-new");
        EXPECT_TRUE(m_created.empty());
    }
    // Under MOVE the change is audited as two entries for the same uuid, one for leaving Office
    // under the old name and one for appearing in Lab under the new one. The move by name in the
    // first test has a single entry.
    EXPECT_TRUE(
        Audited("0x710000000000452 " + kPc1 + " 0x71000000000044b ICU(4294968330;pc1;All\\\\Office)"));
    EXPECT_TRUE(
        Audited("0x710000000000452 " + kPc1 + " 0x710000000000447 ICU(4294968325;vm-renamed;All\\\\Lab)"));
}

TEST_F(GroupSynchronizationTest, CreationsCommitInBatchesOfAHundred)
{
    // Room for 150 more computers: the second batch fails at its 51st
    // entry, the first stays.
    m_mapper->SetMaxComputers(153);
    auto tree = std::make_shared<Tree>();
    tree->Child("Office").computers = {{"pc1", ""}, {"pc2", ""}};
    tree->Child("Lab").computers.emplace("pc3", "");
    // Starting at 1000 gives all 201 names the same length, new1000 to new1200, so text order
    // equals number order.
    for (int n = 0; n < 201; ++n)
        tree->Child("Lab").computers.emplace("new" + std::to_string(1000 + n), "");

    EXPECT_EQ(Failure([&] { Synchronize(kAllGroup, tree, {}); }),
              "CreateComputer: computer can not be created as more than 153 computers are already present "
              "(0x40000002d)");

    // The 3 seeded computers and the first batch of 100 make 103. The 50 creations of the second
    // batch that still fitted under 153 are rolled back with the 51st.
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_computers"), "103");

    m_mapper->SetMaxComputers(1000);
    m_created.clear();
    // The rerun picks up where the failure stopped: 201 wanted less 100 already stored leaves 101
    // to create, for a total of 3 + 201 = 204.
    Synchronize(kAllGroup, tree, {});
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_computers"), "204");
    EXPECT_EQ(m_created.size(), 101u);
}

TEST_F(GroupSynchronizationTest, RefusalsAndAnUnknownGroup)
{
    auto fresh = std::make_shared<Tree>();
    fresh->Child("Fresh");
    EXPECT_EQ(Failure([&] { Synchronize(kAllGroup, fresh, {}, kOfficer); }),
              "CUniqueModifier::AuthorizeUser: User " + kOfficer + " is not authorized to access object " +
                  kAllGroup + " for: write");
    EXPECT_EQ(Failure([&] { Synchronize(kUnknownObject, fresh, {}); }),
              "SynchronizeStaticGroups: Group was not found (0x400000018)");
    // Neither failed call has left a Fresh group behind.
    EXPECT_EQ(Groups(), "All:-:0;Lab:All:0;Lost and found:All:0;Office:All:0");

    // The officer writes in Office: its subgroup is his to create, Lab is not
    // his to remove.
    auto tree = std::make_shared<Tree>();
    tree->Child("Office").Child("Sub");
    EXPECT_EQ(Failure([&] { Synchronize(kAllGroup, tree, {.removeGroups = true}, kOfficer); }),
              "CUniqueModifier::AuthorizeUser: User " + kOfficer + " is not authorized to access object " +
                  kLab + " for: write");
    // The refusal over Lab undoes the whole run: Sub, which the officer may create, is missing
    // too.
    EXPECT_EQ(Groups(), "All:-:0;Lab:All:0;Lost and found:All:0;Office:All:0");
}

}  // namespace
}  // namespace Brix::Testing
