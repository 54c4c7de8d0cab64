/*
 * Checks the lookups by uuid: names and existence of computers, ids for uuids, group paths, copies
 * of records, and known users. They fail in two ways. GetComputerName, ComputerExists and
 * ComputersExist catch an exception, write it to the log and still return, while the id, path and
 * copy lookups let it out to the caller. Where the lock is checked after a call, it must be free
 * again on either way out. Each test works on its own query tree, whose log is read back as text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/hierarchy/tests/QueryTree.h"

namespace
{
using namespace Brix::Testing::QueryTree;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Only the first character is wrong, hence position 0 in the message. As x sorts after the digits,
// this text also comes last in a set of uuid texts.
const std::string kBadText = "x0000000-0000-0000-0002-000000000103";
const std::string kBadTextError = "Invalid UUID string at position 0: hex digit expected";

TEST(MapLookupsTest, HotPathLookupsAnswerAndLogInsteadOfThrowing)
{
    struct Case
    {
        std::string computer;
        std::string name;
        bool exists;
        /// What each of the two logs, empty for nothing.
        std::string nameLog;
        std::string existsLog;
    };
    const std::vector<Case> cases = {
        {PC(3), "PC3", true, "", ""},
        {PC(9), "", false, "", ""},
        // The empty text is the nil uuid: no computer, nothing logged.
        {"", "", false, "", ""},
        {kBadText, "", false, "error: Exception in CHierarchyMap::GetComputerName: " + kBadTextError + "\n",
         "error: Exception in CHierarchyMap::ComputerExists: " + kBadTextError + "\n"},
    };
    CQueryTree tree;
    for (const auto& c : cases)
    {
        // The log is emptied before each of the two lookups, so every message can be tied to the
        // call that wrote it.
        tree.log.str("");
        EXPECT_EQ(tree.map.GetComputerName(c.computer), c.name) << c.computer;
        EXPECT_EQ(tree.Log(), c.nameLog);
        tree.log.str("");
        EXPECT_EQ(tree.map.ComputerExists(c.computer), c.exists) << c.computer;
        EXPECT_EQ(tree.Log(), c.existsLog);
        EXPECT_TRUE(tree.Unlocked());
    }
}

TEST(MapLookupsTest, HotPathLookupsSurviveAFailingLoad)
{
    CQueryTree tree;
    // Calling an empty boost::function throws, so the first lookup fails while loading the tree
    // and not while searching it.
    tree.map.hierarchyLoader = nullptr;
    EXPECT_EQ(tree.map.GetComputerName(PC(3)), "");
    EXPECT_EQ(tree.Log(),
              "error: Exception in CHierarchyMap::GetComputerName: call to empty boost::function\n");
    EXPECT_TRUE(tree.Unlocked());
}

TEST(MapLookupsTest, ComputersExistNamesTheMissingOnesAndStopsAtAMalformedText)
{
    CQueryTree tree;
    // The entry must survive, as missing uuids are added to the set and nothing is cleared.
    std::set<std::string> missing{"kept"};
    // In set order the malformed text comes last.
    tree.map.ComputersExist({PC(1), PC(8), PC(9), kBadText, ""}, missing);
    // The empty text counts as missing here, though it is not malformed. PC8 and PC9 were noted
    // before the malformed text ended the loop and stay in the set; the malformed text itself is
    // not added.
    EXPECT_THAT(missing, ElementsAre("", PC(8), PC(9), "kept"));
    EXPECT_EQ(tree.Log(), "error: Exception in CHierarchyMap::ComputersExist: " + kBadTextError + "\n");
    EXPECT_TRUE(tree.Unlocked());
}

TEST(MapLookupsTest, IdsByUuidsAppendComputersOnlyAndNameTheRest)
{
    CQueryTree tree;
    std::vector<std::int32_t> ids{1};
    std::vector<std::string> notFound{"kept"};
    // Order and duplicates of the input are kept: PC2 is asked for twice and gives 102 twice.
    // Berlin exists, but as a group, so it lands among those not found.
    tree.map.GetIdsByUuids({PC(2), kBerlin, PC(9), PC(1), PC(2)}, ids, notFound);
    EXPECT_THAT(ids, ElementsAre(1, 102, 101, 102));
    EXPECT_THAT(notFound, ElementsAre("kept", kBerlin, PC(9)));

    std::vector<std::int32_t> resolved;
    std::vector<boost::uuids::uuid> unresolved;
    tree.map.ResolveComputerIds({U(kServers), U(PC(7))}, resolved, unresolved);
    EXPECT_THAT(resolved, ElementsAre(107));
    EXPECT_THAT(unresolved, ElementsAre(U(kServers)));

    // Unlike ComputersExist, this call passes the parse error on to its caller.
    EXPECT_THROW(tree.map.GetIdsByUuids({kBadText}, ids, notFound), std::runtime_error);
    EXPECT_TRUE(tree.Unlocked());
}

TEST(MapLookupsTest, GroupPathByComputerUuidRunsUpToTheRootWhateverTheUser)
{
    struct Case
    {
        int computer;
        std::vector<std::string> uuids;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {1, {kRoot}, {"All"}},
        {4, {kBerlin, kEurope, kRoot}, {"Berlin", "Europe", "All"}},
        {7, {kLost, kRoot}, {"Lost and found", "All"}},
    };
    CQueryTree tree;
    for (const auto& c : cases)
    {
        // Both vectors are appended to. If a call cleared them, the erase below would remove the
        // innermost group and the comparison would fail.
        std::vector<std::string> uuids{"kept"}, names{"kept"};
        // The user without rights still gets the complete path, so this overload does not filter
        // by what he can read.
        tree.map.GetGroupPathByComputerUuid(PC(c.computer), kNoRights, uuids, names);
        uuids.erase(uuids.begin());
        names.erase(names.begin());
        EXPECT_EQ(uuids, c.uuids) << "PC" << c.computer;
        EXPECT_EQ(names, c.names) << "PC" << c.computer;
    }
    std::vector<std::string> uuids, names;
    try
    {
        // The overload without a user. It throws before adding anything, as the empty vector shows
        // afterwards.
        tree.map.GetGroupPathByComputerUuid(kBerlin, uuids, names);
        FAIL() << "a group was taken for a computer";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "GetGroupPathByComputerUuid: computer uuid not found");
    }
    EXPECT_THAT(uuids, IsEmpty());
    EXPECT_TRUE(tree.Unlocked());
}

TEST(MapLookupsTest, GroupCopiesCarryTheStoredFieldsAndShareNothing)
{
    CQueryTree tree;
    tree.map.LazyLoadHierarchy();
    // A reference to the live record, so the values set here are what the copy is made from. The
    // tree must be loaded first, or at() would find no group and throw.
    auto& stored = *tree.map.groups.at(U(kLinux));
    stored.guard = 42;
    stored.objectVersion = 5;
    stored.removed = true;

    const auto copy = tree.map.GetGroupByUuidText(kLinux);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->objectType, CGroup::kDynamicGroup);
    EXPECT_EQ(copy->uuid, U(kLinux));
    EXPECT_EQ(copy->id, 9);
    EXPECT_EQ(copy->guard, 42);
    EXPECT_EQ(copy->parent_uuid, U(kServers));
    EXPECT_EQ(copy->parent_id, 8);
    EXPECT_EQ(copy->group_name, "Linux");
    EXPECT_EQ(copy->group_comment, "Linux comment");
    EXPECT_EQ(copy->template_uuid, U(kLinuxTemplate));
    EXPECT_EQ(copy->template_id, 22);
    EXPECT_TRUE(copy->removed);
    EXPECT_EQ(copy->order, -1);
    // The version is the exception among the fields: the stored record has 5, yet the copy starts
    // at 0.
    EXPECT_EQ(copy->objectVersion, 0);
    // Changing the copy must leave the map's own record as it was.
    copy->group_name = "Changed";
    EXPECT_EQ(stored.group_name, "Linux");

    const auto staticCopy = tree.map.GetGroup(U(kBerlin));
    ASSERT_TRUE(staticCopy);
    EXPECT_EQ(staticCopy->objectType, CGroup::kStaticGroup);
    EXPECT_NE(staticCopy, tree.map.groups.at(U(kBerlin)));

    // A computer's uuid and the empty text both give a null pointer and no exception.
    EXPECT_FALSE(tree.map.GetGroupByUuidText(PC(1)));
    EXPECT_FALSE(tree.map.GetGroupByUuidText(""));
}

TEST(MapLookupsTest, ComputerCopiesCarryTheStoredFieldsAndShareNothing)
{
    CQueryTree tree;
    tree.map.LazyLoadHierarchy();
    auto& stored = *tree.map.members.at(U(PC(4)));
    stored.guard = 17;
    stored.objectVersion = 3;
    stored.computer_comment = "rack 4";
    stored.muted = 1;
    stored.computer_type = 2;

    // The overload taking text and the one taking a parsed uuid must give equal copies, each a
    // separate object from the stored record.
    for (const auto& copy : {tree.map.GetComputer(PC(4)), tree.map.GetComputer(U(PC(4)))})
    {
        ASSERT_TRUE(copy);
        EXPECT_NE(copy, tree.map.members.at(U(PC(4))));
        EXPECT_EQ(copy->objectType, CComputer::kObjectType);
        EXPECT_EQ(copy->uuid, U(PC(4)));
        EXPECT_EQ(copy->id, 104);
        EXPECT_EQ(copy->guard, 17);
        EXPECT_EQ(copy->parent_uuid, U(kBerlin));
        EXPECT_EQ(copy->parent_id, 5);
        EXPECT_EQ(copy->computer_name, "PC4");
        EXPECT_EQ(copy->computer_comment, "rack 4");
        EXPECT_EQ(copy->muted, 1);
        EXPECT_EQ(copy->computer_type, 2);
        EXPECT_FALSE(copy->removed);
        // As with groups, the stored version, here 3, is not carried over.
        EXPECT_EQ(copy->objectVersion, 0);
    }
    EXPECT_FALSE(tree.map.GetComputer(kBerlin));
    // A well-formed uuid that names no computer gives null, but a malformed text throws.
    EXPECT_THAT([&] { tree.map.GetComputer(kBadText); },
                ::testing::ThrowsMessage<std::runtime_error>(HasSubstr(kBadTextError)));
    EXPECT_TRUE(tree.Unlocked());
}

TEST(MapLookupsTest, KnownUsersAreTheLoadedOnes)
{
    CQueryTree tree;
    EXPECT_TRUE(tree.map.HasUser(kNoRights));
    EXPECT_FALSE(tree.map.HasUser(kUnknownUser));
    EXPECT_FALSE(tree.map.HasUser(""));
    // Only the exact text of the uuid is a key.
    EXPECT_FALSE(tree.map.HasUser("{" + kNoRights + "}"));
}

}  // namespace
