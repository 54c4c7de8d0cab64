/*
 * Checks the answers of a hierarchy modifier: group paths, groups and computers found by name,
 * handed-out copies, and the difference between a group's computers and a wanted list. The tree is
 * filled first, by the fixture's constructor and then by the test, and only afterwards is a
 * CUniqueModifier built on the published map and asked. Objects that are not found give an empty
 * result or, for paths, a lone backslash, while non-empty text that is not a UUID throws.
 * DiffGroupComputers fills three lists of objects and leaves the groups and computers it compared
 * as they were.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/hierarchy/tests/ModifierFixture.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Testing
{
namespace
{

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// "Servers" and "servers" are both children of the root, so a name lookup that ignored case could
// not tell them apart. "Web" is static and "Linux" dynamic under the same parent, which lets the
// tests reach both kinds through one path.
class ModifierLookupsTest : public CModifierTest
{
protected:
    ModifierLookupsTest()
    {
        servers = tree.Static("Servers", kRoot);
        web = tree.Static("Web", servers->uuid);
        lowerServers = tree.Static("servers", kRoot);
        dynamic = tree.Dynamic("Linux", servers->uuid, 0);
        // Its parent is gone: the load files it under the lost and found group.
        orphan = tree.Static("Orphan", ParseUuidText("00000000-0000-0000-0000-0000000000ff"));
    }

    std::shared_ptr<CGroup> servers, web, lowerServers, dynamic, orphan;
};

TEST_F(ModifierLookupsTest, GroupPathsRunFromTheRootAndUnknownGroupsHaveABackslash)
{
    CHierarchyMap::CUniqueModifier modifier(published, "Test");
    // The root contributes "All" and each level below adds a backslash and its name. The orphan's
    // path goes through "Lost", not through the missing parent it was given. An unknown UUID and
    // an empty text both give a single backslash and do not throw.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {kRootText, "All"},
        {Text(web->uuid), "All\\Servers\\Web"},
        {Text(dynamic->uuid), "All\\Servers\\Linux"},
        {Text(orphan->uuid), "All\\Lost\\Orphan"},
        {"00000000-0000-0000-0000-0000000000ee", "\\"},
        {"", "\\"},
    };
    for (const auto& [uuid, path] : cases)
        EXPECT_EQ(modifier.GetGroupPath(uuid), path) << uuid;
    // The overload that takes a UUID object must agree with the one that takes text.
    EXPECT_EQ(modifier.GetGroupPath(web->uuid), "All\\Servers\\Web");
    EXPECT_THROW(modifier.GetGroupPath("not-a-uuid"), std::runtime_error);
}

TEST_F(ModifierLookupsTest, ResolvingByNamesComparesNamesExactly)
{
    CHierarchyMap::CUniqueModifier modifier(published, "Test");
    // Names are followed one level at a time from the start group, and the first that has no match
    // ends the search with an empty text: "Web" is found under "Servers", "Deeper" is not found
    // under "Web". Without names the start itself comes back, and an empty start comes back as the
    // text of the nil UUID.
    const std::vector<std::tuple<std::string, std::vector<std::string>, std::string>> cases = {
        {kRootText, {"Servers"}, Text(servers->uuid)},
        {kRootText, {"servers"}, Text(lowerServers->uuid)},
        {kRootText, {"Servers", "Web"}, Text(web->uuid)},
        {kRootText, {"Servers", "Linux"}, Text(dynamic->uuid)},
        {kRootText, {"Servers", "web"}, ""},
        {kRootText, {"Servers", "Web", "Deeper"}, ""},
        {kRootText, {}, kRootText},
        {"", {}, "00000000-0000-0000-0000-000000000000"},
        {"00000000-0000-0000-0000-0000000000ee", {"Servers"}, ""},
    };
    for (const auto& [start, names, expected] : cases)
        EXPECT_EQ(modifier.ResolveGroupByNames(start, names), expected)
            << start << " " << ::testing::PrintToString(names);
}

TEST_F(ModifierLookupsTest, ComputersAreFoundByNameWithoutRegardToCase)
{
    const auto upper = tree.Computer("PC", servers->uuid);
    const auto mixed = tree.Computer("Pc", web->uuid);
    tree.Computer("pc2", web->uuid);
    CHierarchyMap::CUniqueModifier modifier(published, "Test");

    // The set is added to, not replaced, so an entry from an earlier search survives. The match
    // covers the whole name: "pc" finds "PC" and "Pc" in different groups but not "pc2".
    std::set<std::string> found{"kept"};
    modifier.FindComputersByName("pc", found);
    EXPECT_THAT(found, UnorderedElementsAre("kept", Text(upper->uuid), Text(mixed->uuid)));
    std::set<std::string> none;
    modifier.FindComputersByName("nobody", none);
    EXPECT_TRUE(none.empty());
}

TEST_F(ModifierLookupsTest, LookUpsHandOutCopiesThatShareNothing)
{
    // These fields are set through the fixture's own pointers before the modifier is built, so the
    // copies below have values to carry over.
    dynamic->template_id = 7;
    dynamic->template_uuid = ParseUuidText("00000000-0000-0000-0000-000000000777");
    const auto computer = tree.Computer("PC", web->uuid, "comment");
    computer->muted = 1;
    computer->computer_type = 2;
    CHierarchyMap::CUniqueModifier modifier(published, "Test");

    const auto group = modifier.GetGroup(Text(dynamic->uuid));
    ASSERT_TRUE(group);
    EXPECT_NE(group, dynamic);
    EXPECT_EQ(group->objectType, CGroup::kDynamicGroup);
    // The order is not handed out: the group was added with order 0, yet its copy says -1. A
    // caller who wants a new position has to set it on the copy.
    EXPECT_EQ(group->order, -1);
    EXPECT_EQ(group->guard, 1);
    EXPECT_EQ(group->id, dynamic->id);
    EXPECT_EQ(group->parent_uuid, servers->uuid);
    EXPECT_EQ(group->parent_id, servers->id);
    EXPECT_EQ(group->group_name, "Linux");
    EXPECT_EQ(group->template_id, 7);
    EXPECT_EQ(group->template_uuid, dynamic->template_uuid);

    const auto copy = modifier.GetComputer(computer->uuid);
    ASSERT_TRUE(copy);
    // Writing to the copy must not reach the computer in the tree.
    copy->computer_name = "changed";
    EXPECT_EQ(computer->computer_name, "PC");
    EXPECT_EQ(copy->id, computer->id);
    EXPECT_EQ(copy->parent_id, web->id);
    EXPECT_EQ(copy->computer_comment, "comment");
    EXPECT_EQ(copy->muted, 1);
    EXPECT_EQ(copy->computer_type, 2);

    EXPECT_FALSE(modifier.GetGroup("00000000-0000-0000-0000-0000000000ee"));
    // Groups and computers are looked up apart, so the UUID of an existing group finds no
    // computer.
    EXPECT_FALSE(modifier.GetComputer(web->uuid));
    EXPECT_THROW(modifier.GetComputer("PC"), std::runtime_error);
}

class DiffGroupComputersTest : public ModifierLookupsTest
{
protected:
    std::vector<std::shared_ptr<CComputer>> creations, modifications, removals;
};

TEST_F(DiffGroupComputersTest, NamesMatchWithoutRegardToCaseAndCommentsAreCompared)
{
    const auto same = tree.Computer("pc1", web->uuid, "kept");
    const auto recommented = tree.Computer("pc2", web->uuid, "old");
    const auto gone = tree.Computer("pc3", web->uuid);
    tree.Computer("elsewhere", servers->uuid);
    CHierarchyMap::CUniqueModifier modifier(published, "Test");

    // With the flag false, keys are names and values are comments. "PC1" matches "pc1" with an
    // equal comment and lands in no list, "PC2" differs in its comment, "PC4" is new, and "pc3" is
    // missing from the wanted list. The computer in "Servers" is left out because only the given
    // group is compared.
    modifier.DiffGroupComputers({{"PC1", "kept"}, {"PC2", "new"}, {"PC4", "fresh"}}, false, web->uuid,
                                creations, modifications, removals);

    ASSERT_EQ(modifications.size(), 1u);
    EXPECT_EQ(modifications[0]->uuid, recommented->uuid);
    EXPECT_EQ(modifications[0]->computer_comment, "new");
    EXPECT_EQ(recommented->computer_comment, "old");
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0]->uuid, gone->uuid);
    EXPECT_NE(removals[0], gone);
    ASSERT_EQ(creations.size(), 1u);
    EXPECT_EQ(creations[0]->computer_name, "PC4");
    EXPECT_EQ(creations[0]->computer_comment, "fresh");
    EXPECT_EQ(creations[0]->parent_uuid, web->uuid);
    // A computer wanted by name alone has no identity yet, hence the nil UUID and guard -1.
    EXPECT_TRUE(creations[0]->uuid.is_nil());
    EXPECT_EQ(creations[0]->guard, -1);
}

TEST_F(DiffGroupComputersTest, InUuidModeARenamedComputerIsRemovedAndCreatedUnderItsUuid)
{
    const auto renamed = tree.Computer("old-name", web->uuid, "ignored");
    const auto kept = tree.Computer("kept", web->uuid, "not compared");
    CHierarchyMap::CUniqueModifier modifier(published, "Test");

    // With the flag true, a key is a UUID and a name joined by a semicolon. "KEPT" equals "kept"
    // apart from case, so that computer is in no list although its comment differs. A changed name
    // yields a removal and a creation with the same UUID, and the comment "x" is dropped.
    modifier.DiffGroupComputers({{Text(renamed->uuid) + ";new-name", "x"}, {Text(kept->uuid) + ";KEPT", "y"}},
                                true, web->uuid, creations, modifications, removals);

    EXPECT_TRUE(modifications.empty());
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0]->uuid, renamed->uuid);
    ASSERT_EQ(creations.size(), 1u);
    EXPECT_EQ(creations[0]->uuid, renamed->uuid);
    // Guard 0 goes with a UUID that was brought along, in contrast to the -1 of a computer created
    // by name.
    EXPECT_EQ(creations[0]->guard, 0);
    EXPECT_EQ(creations[0]->computer_name, "new-name");
    EXPECT_EQ(creations[0]->computer_comment, "");
    EXPECT_EQ(creations[0]->parent_uuid, web->uuid);
}

TEST_F(DiffGroupComputersTest, InUuidModeAKeyWithoutUuidAndNameFails)
{
    CHierarchyMap::CUniqueModifier modifier(published, "Test");
    EXPECT_THROW(modifier.DiffGroupComputers({{"not-a-uuid;name", ""}}, true, web->uuid, creations,
                                             modifications, removals),
                 std::runtime_error);
    // A valid UUID with no semicolon and name after it fails with another exception type than a
    // malformed UUID.
    EXPECT_THROW(modifier.DiffGroupComputers({{Text(web->uuid), ""}}, true, web->uuid, creations,
                                             modifications, removals),
                 std::out_of_range);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Testing
