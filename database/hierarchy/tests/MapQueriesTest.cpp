/*
 * Checks the queries that list computers and groups below a group, the lookup behind dynamic
 * groups, and the two exports, each answered according to what the asking user can read. Tests run
 * tables of user, group and expected result against a query tree of their own, and some alter the
 * loaded tree first to provoke a failure. Output vectors start with a marker to show that old
 * content is dropped. Refusals are compared by their exact text, followed by a check that the lock
 * was released.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "database/hierarchy/tests/QueryTree.h"

namespace
{
using namespace Brix::Testing::QueryTree;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

/// Lets the administrator read and the Berlin reader read the groups they
/// see, as an access list build would write into the published rights.
void GrantGroupLevels(CHierarchyMap& map)
{
    (*map.userRights)[kAdministrator][1][kGroupAccessType] = 3;
    (*map.userRights)[kBerlinReader][5][kGroupAccessType] = 1;
}

// One row for the two listing tests below. Without recursive the listing covers the named group
// alone; with it, the whole subtree. The ids are those of computers in the first test and of
// groups in the second.
struct ComputersCase
{
    std::string user;
    std::string group;
    bool recursive;
    std::vector<std::int32_t> ids;
};

TEST(MapQueriesTest, ComputersByParentAreTheReadableOnesOfTheGroupOrSubtree)
{
    const std::vector<ComputersCase> cases = {
        {kAdministrator, kRoot, false, {101}},
        {kAdministrator, kRoot, true, {101, 102, 103, 104, 105, 106, 107}},
        {kAdministrator, kEurope, true, {102, 103, 104}},
        {kAdministrator, kLost, false, {107}},
        // Read granted below the requested group gives only what lies under it.
        {kBerlinReader, kRoot, true, {103, 104}},
        {kBerlinReader, kEurope, false, {}},
        {kBerlinReader, kAsia, true, {}},
        {kNoRights, kRoot, true, {}},
        // The empty text is the nil uuid, which names no group.
        {kAdministrator, "", false, {}},
    };
    CQueryTree tree;
    for (const auto& c : cases)
    {
        // The marker must be gone afterwards, also where the expected list is empty.
        std::vector<std::int32_t> ids{999};
        tree.map.GetComputersByParent(c.user, c.group, c.recursive, ids);
        EXPECT_THAT(ids, UnorderedElementsAreArray(c.ids)) << c.user << " " << c.group << " " << c.recursive;
    }
}

TEST(MapQueriesTest, GroupsByParentAreTheReadableOnesOfTheGroupOrSubtree)
{
    // The requested group is part of its own listing: the root without recursion gives 1, not its
    // children. Europe with recursion gives 3 and then 5, 8 and 9 below it.
    const std::vector<ComputersCase> cases = {
        {kAdministrator, kRoot, false, {1}},
        {kAdministrator, kEurope, true, {3, 5, 8, 9}},
        {kBerlinReader, kRoot, true, {5, 8, 9}},
        {kBerlinReader, kEurope, false, {}},
        {kNoRights, kRoot, true, {}},
    };
    CQueryTree tree;
    tree.map.LazyLoadHierarchy();
    for (const auto& c : cases)
    {
        std::vector<std::int32_t> ids{999};
        tree.map.GetGroupsByParentInternal(c.user, U(c.group), c.recursive, ids);
        // The order is compared too, so a parent has to come before the groups beneath it.
        EXPECT_THAT(ids, ElementsAreArray(c.ids)) << c.user << " " << c.group << " " << c.recursive;
    }
}

TEST(MapQueriesTest, FailuresLeaveTheQueriesWithTheLockReleased)
{
    CQueryTree tree;
    std::vector<std::int32_t> ids;
    // The calls are wrapped in lambdas so that one loop can check them all; they capture the tree
    // and the ids by reference. The last text has 37 characters: the first 36 form a valid uuid,
    // so the error names position 36.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { tree.map.GetComputersByParent(kUnknownUser, kRoot, true, ids); },
         "GetComputersByParentInternal: unknown user"},
        {[&] { tree.map.GetComputersByParent(kAdministrator, "x", true, ids); },
         "Invalid UUID string at position 0: hex digit expected"},
        {[&] { tree.map.ExportComputers(kUnknownUser, kRoot, true, false); },
         "GetComputersByParentInternal: unknown user"},
        {[&] { tree.map.ExportGroups(kUnknownUser, kRoot, true); },
         "GetGroupsByParentInternal: unknown user"},
        {[&] { tree.map.ExportGroups(kAdministrator, kRoot + "0", true); },
         "Invalid UUID string at position 36: unexpected extra input"},
    };
    for (const auto& [call, text] : cases)
    {
        try
        {
            call();
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "no failure, expected " << text;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_EQ(error.what(), text);
        }
        // The exception must not leave the lock held, or later users of the map would be blocked.
        EXPECT_TRUE(tree.Unlocked()) << text;
    }
}

TEST(MapQueriesTest, DynamicGroupListsItsDynamicAncestorsTemplatesAndTheStaticAncestorsComputers)
{
    CQueryTree tree;
    tree.map.LazyLoadHierarchy();
    // The levels are set on the root and on Berlin; Linux and Servers, asked for below, lie
    // beneath them.
    GrantGroupLevels(tree.map);
    std::vector<std::int32_t> dynamicGroups{999}, computers{999};
    std::vector<CHierarchyMap::CTemplateReference> templates(2);
    tree.map.GetComputersByDynamicGroup(kAdministrator, kLinux, dynamicGroups, computers, templates);

    // The walk starts at the requested group and goes up while the groups are dynamic: Linux 9,
    // then Servers 8, and it ends at static Berlin. The templates follow in the same order, so
    // entries at equal positions belong together.
    EXPECT_THAT(dynamicGroups, ElementsAre(9, 8));
    ASSERT_EQ(templates.size(), 2u);
    EXPECT_EQ(templates[0].templateUuid, U(kLinuxTemplate));
    EXPECT_EQ(templates[0].objectVersion, 7);
    EXPECT_EQ(templates[1].templateUuid, U(kServersTemplate));
    EXPECT_EQ(templates[1].objectVersion, 4);
    // Everything the user reads below Berlin, the nearest static ancestor.
    EXPECT_THAT(computers, UnorderedElementsAreArray({103, 104}));

    // The vectors still hold the first answer on purpose. One group and one template afterwards
    // show that they are refilled and not extended.
    tree.map.GetComputersByDynamicGroup(kBerlinReader, kServers, dynamicGroups, computers, templates);
    EXPECT_THAT(dynamicGroups, ElementsAre(8));
    EXPECT_EQ(templates.size(), 1u);
    EXPECT_THAT(computers, UnorderedElementsAreArray({103, 104}));
}

TEST(MapQueriesTest, DynamicGroupRefusals)
{
    CQueryTree tree;
    tree.map.LazyLoadHierarchy();
    GrantGroupLevels(tree.map);
    // Linux's template goes missing from the loaded templates.
    tree.map.dynamicGroupTemplates.erase(U(kLinuxTemplate));
    // The order of the checks shows in the first case: Europe is not dynamic either, but the
    // reader is refused for lack of rights before the kind of group is looked at.
    const std::vector<std::pair<std::pair<std::string, std::string>, std::string>> cases = {
        {{kBerlinReader, kEurope}, "GetComputersByDynamicGroup: user is not authorized to access group"},
        {{kAdministrator, kBerlin}, "GetComputersByDynamicGroup: group is not dynamic"},
        {{kAdministrator, kLinux}, "GetComputersByDynamicGroup: group template not found"},
    };
    for (const auto& [call, text] : cases)
    {
        std::vector<std::int32_t> dynamicGroups, computers;
        std::vector<CHierarchyMap::CTemplateReference> templates;
        try
        {
            tree.map.GetComputersByDynamicGroup(call.first, call.second, dynamicGroups, computers, templates);
            ADD_FAILURE() << "no failure, expected " << text;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_EQ(error.what(), text);
        }
        EXPECT_TRUE(tree.Unlocked()) << text;
    }
}

/// The lines of an export, sorted: the export follows the computer table's
/// order, which is not fixed.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    // Cuts at each CR LF pair. A rest without one is marked, so a missing line end makes the
    // comparison fail: "a\r\nb" gives "a" and "unterminated: b". An empty text gives no lines.
    for (std::size_t start = 0; start < text.size();)
    {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
        {
            lines.push_back("unterminated: " + text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(MapQueriesTest, ExportedComputersCarryTheirGroupPathFromTheRoot)
{
    CQueryTree tree;
    EXPECT_THAT(
        Lines(tree.map.ExportComputers(kAdministrator, kRoot, true, false)),
        ElementsAre("All\\Asia\\PC5", "All\\Asia\\Tokyo\\PC6", "All\\Europe\\Berlin\\PC3",
                    "All\\Europe\\Berlin\\PC4", "All\\Europe\\PC2", "All\\Lost and found\\PC7", "All\\PC1"));
    // The reader cannot read Europe or the root, yet their names still stand in the path. The last
    // argument adds the computer's uuid after a semicolon.
    EXPECT_THAT(Lines(tree.map.ExportComputers(kBerlinReader, kEurope, true, true)),
                ElementsAre("All\\Europe\\Berlin\\PC3;" + PC(3), "All\\Europe\\Berlin\\PC4;" + PC(4)));
    // A single computer leaves no question of order, so the raw text can be compared, including
    // its line end.
    EXPECT_EQ(tree.map.ExportComputers(kAdministrator, kRoot, false, true), "All\\PC1;" + PC(1) + "\r\n");
    EXPECT_EQ(tree.map.ExportComputers(kNoRights, kRoot, true, true), "");
}

TEST(MapQueriesTest, ExportingAComputerWhoseGroupIsGoneReportsTheBrokenStructure)
{
    CQueryTree tree;
    tree.map.LazyLoadHierarchy();
    // Only the group table loses Tokyo. PC6 is still reached from Asia and still names Tokyo as
    // its parent, so building its path fails.
    tree.map.groups.erase(U(kTokyo));
    try
    {
        tree.map.ExportComputers(kAdministrator, kAsia, true, false);
        FAIL() << "the export went on without Tokyo";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "ExportComputers: parent group not found - structure is corrupted");
    }
    EXPECT_TRUE(tree.Unlocked());
}

/// "name<parent name" for each exported group.
std::vector<std::string> Exported(CQueryTree& tree, const std::string& user, const std::string& group,
                                  bool recursive)
{
    std::vector<std::string> listed;
    for (const auto& exported : tree.map.ExportGroups(user, group, recursive))
    {
        EXPECT_TRUE(exported->isStatic);
        EXPECT_EQ(exported->comment, exported->name + " comment");
        EXPECT_EQ(tree.map.groups.at(exported->uuid)->group_name, exported->name);
        // An export without a parent uuid is looked up as the nil uuid, which names no group, and
        // so shows up as "?" in the result.
        const auto parent = tree.map.groups.find(exported->parentUuid.value_or(boost::uuids::uuid{}));
        listed.push_back(exported->name + "<" +
                         (parent == tree.map.groups.end() ? "?" : parent->second->group_name));
    }
    return listed;
}

TEST(MapQueriesTest, ExportedGroupsComeInPreOrderWithoutTheRootTheLostAndFoundAndDynamicGroups)
{
    CQueryTree tree;
    // Siblings come in the reverse of their order under their parent.
    EXPECT_THAT(Exported(tree, kAdministrator, kRoot, true),
                ElementsAre("Asia<All", "Tokyo<Asia", "Europe<All", "Berlin<Europe"));
    // Without recursion the requested group itself is exported, not its children.
    EXPECT_THAT(Exported(tree, kAdministrator, kEurope, false), ElementsAre("Europe<All"));
    // The root is left out even when it is the very group asked for, so nothing remains.
    EXPECT_THAT(Exported(tree, kAdministrator, kRoot, false), IsEmpty());
    // Berlin keeps its link to Europe although the reader cannot read Europe and does not get it
    // in the export.
    EXPECT_THAT(Exported(tree, kBerlinReader, kRoot, true), ElementsAre("Berlin<Europe"));
    EXPECT_THAT(Exported(tree, kNoRights, kRoot, true), IsEmpty());
}

}  // namespace
