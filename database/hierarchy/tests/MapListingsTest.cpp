/*
 * Checks the listings a hierarchy map gives out as bare ids and uuids: group paths of computers,
 * dynamic groups under given parents, and the objects a user may see. Each test builds its own
 * query tree, so rows or entries added in one cannot reach another. In that tree computer PCn has
 * the id 100 + n, which the expected values rely on. Many outputs start with a marker value, which
 * shows whether a call replaces the container or adds to it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/hierarchy/tests/QueryTree.h"

namespace
{
using namespace Brix::Testing::QueryTree;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

TEST(MapListingsTest, GroupPathOfAComputerHoldsTheReadableGroupsInnermostFirst)
{
    struct Case
    {
        std::string user;
        int computer;
        std::vector<std::int32_t> path;
    };
    // Groups the user cannot read are left out of the path, not treated as an error: PC3 lies in 5
    // under 3 under 1, and the Berlin reader gets 5 alone.
    const std::vector<Case> cases = {
        {kAdministrator, 1, {1}},
        {kAdministrator, 3, {5, 3, 1}},
        // The computer whose group is gone lies under the lost and found group.
        {kAdministrator, 7, {2, 1}},
        {kBerlinReader, 3, {5}},
        {kBerlinReader, 6, {}},
        {kNoRights, 3, {}},
    };
    CQueryTree tree;
    for (const auto& c : cases)
    {
        // Starts at a value no computer has, so the check below proves that the call sets the id
        // even when the path comes back empty.
        std::int32_t computerId = -1;
        EXPECT_THAT(tree.map.GetGroupPathByComputerInternal(c.user, PC(c.computer), computerId),
                    ElementsAreArray(c.path))
            << c.user << " PC" << c.computer;
        EXPECT_EQ(computerId, 100 + c.computer);
    }
}

TEST(MapListingsTest, GroupPathFailures)
{
    CQueryTree tree;
    // Shared by both calls. The first one fails to find a computer, so the 103 checked at the end
    // comes from the second.
    std::int32_t computerId = -1;
    try
    {
        tree.map.GetGroupPathByComputerInternal(kAdministrator, kBerlin, computerId);
        FAIL() << "a group was taken for a computer";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "GetGroupPathByComputerInternal: leaf not found");
    }
    try
    {
        tree.map.GetGroupPathByComputerInternal(kUnknownUser, PC(3), computerId);
        FAIL() << "an unknown user got a path";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "GetGroupsByParentInternal: unknown user");
    }
    // The computer was found before the user was refused.
    EXPECT_EQ(computerId, 103);
    EXPECT_TRUE(tree.Unlocked());
}

TEST(MapListingsTest, DynamicGroupIdsUnderParentsAreTheReadableOnes)
{
    struct Case
    {
        std::string user;
        std::vector<std::int32_t> parents;
        bool recursive;
        std::vector<std::int32_t> ids;
    };
    // Recursion goes down through dynamic groups only. From 5 it finds 8 and then 9 beneath it,
    // but from 3 it does not pass through static Berlin to reach 8. With parents 8 and 3 and no
    // recursion, 8 gives 9 and 3 gives nothing.
    const std::vector<Case> cases = {
        {kAdministrator, {5}, false, {8}},
        {kAdministrator, {5}, true, {8, 9}},
        {kAdministrator, {8, 3}, false, {9}},
        // Only dynamic children count: Europe's child Berlin is static.
        {kAdministrator, {3, 1}, true, {}},
        {kAdministrator, {}, true, {}},
        {kBerlinReader, {5, 8}, true, {8, 9}},
        {kNoRights, {5}, true, {}},
        // An unknown user is asked nothing when no dynamic group matches.
        {kUnknownUser, {4}, true, {}},
    };
    CQueryTree tree;
    for (const auto& c : cases)
    {
        // The marker has to be gone afterwards: the call replaces the content of the vector.
        std::vector<std::int32_t> ids{999};
        tree.map.GetDynamicGroupIdsByParents(c.user, c.parents, c.recursive, ids);
        EXPECT_THAT(ids, ElementsAreArray(c.ids)) << c.user << " " << c.recursive;
    }
    std::vector<std::int32_t> ids;
    // Group 5 has a dynamic child, so here the user is looked up and refused, unlike the unknown
    // user with parent 4 above.
    EXPECT_THROW(tree.map.GetDynamicGroupIdsByParents(kUnknownUser, {5}, true, ids), std::runtime_error);
    EXPECT_TRUE(tree.Unlocked());
}

/// A readable access list row of the user.
void AddRow(CHierarchyMap& map, const std::string& user, const std::string& object, std::int32_t id,
            std::int32_t type, bool read = true)
{
    // The row goes directly into the access list table, keyed by the texts of user and object; a
    // second row for the same pair would replace the first.
    auto row = std::make_shared<CObjectAcl>();
    row->objectId = id;
    row->objectUuid = U(object);
    row->objectType = type;
    row->read = read;
    (*map.objectAcl)[user][object] = row;
}

constexpr std::int32_t kPolicy = 80;
const std::string kPolicyA = "00000000-0000-0000-0006-000000000001";
const std::string kPolicyB = "00000000-0000-0000-0006-000000000002";
const std::string kPolicyUnread = "00000000-0000-0000-0006-000000000003";

TEST(MapListingsTest, VisibleObjectsAreTheReadableAccessListRowsAndTheReadableComputers)
{
    CQueryTree tree;
    AddRow(tree.map, kBerlinReader, kPolicyA, 61, kPolicy);
    AddRow(tree.map, kBerlinReader, kPolicyB, 62, kPolicy);
    AddRow(tree.map, kBerlinReader, kPolicyUnread, 63, kPolicy, false);
    (*tree.map.objectAcl)[kBerlinReader]["00000000-0000-0000-0006-000000000004"] = nullptr;
    // A user unknown to the tree gets his rows only.
    AddRow(tree.map, kUnknownUser, kPolicyA, 61, kPolicy);

    // The id 60 is there beforehand and must survive, because the collectors add to the sets they
    // are given. The unreadable row 63 and the null row must both be skipped.
    CHierarchyMap::ObjectIdsByType ids{{kPolicy, {60}}};
    tree.map.CollectVisibleObjectIds(kBerlinReader, ids);
    EXPECT_THAT(ids, UnorderedElementsAre(Pair(kPolicy, UnorderedElementsAre(60, 61, 62)),
                                          Pair(11, UnorderedElementsAre(103, 104))));

    CHierarchyMap::ObjectUuidsByType uuids;
    tree.map.CollectVisibleObjectUuids(kBerlinReader, uuids);
    EXPECT_THAT(uuids, UnorderedElementsAre(Pair(kPolicy, UnorderedElementsAre(kPolicyA, kPolicyB)),
                                            Pair(11, UnorderedElementsAre(PC(3), PC(4)))));

    // For an unknown user the computer type 11 still gets an entry, only an empty one, and nothing
    // is thrown.
    CHierarchyMap::ObjectUuidsByType unknown;
    tree.map.CollectVisibleObjectUuids(kUnknownUser, unknown);
    EXPECT_THAT(unknown, UnorderedElementsAre(Pair(kPolicy, ElementsAre(kPolicyA)), Pair(11, IsEmpty())));

    // No rows were added for the administrator, so the result holds the computers alone.
    CHierarchyMap::ObjectIdsByType everything;
    tree.map.GetReadableObjectIdsOfUser(kAdministrator, everything);
    EXPECT_THAT(everything, UnorderedElementsAre(
                                Pair(11, UnorderedElementsAreArray({101, 102, 103, 104, 105, 106, 107}))));
}

TEST(MapListingsTest, ReadableComputersKeepTheFirstIdOfAUuidAndIgnoreUnknownUsers)
{
    CQueryTree tree;
    tree.map.LazyLoadHierarchy();
    // PC3 comes in with an id the tree does not use; it must still be -3 afterwards, since an
    // entry already present is not overwritten.
    CHierarchyMap::ComputerIdsByUuidText computers{{PC(3), -3}};
    tree.map.CollectReadableComputers(kAdministrator, U(kEurope), computers);
    EXPECT_THAT(computers, UnorderedElementsAre(Pair(PC(2), 102), Pair(PC(3), -3), Pair(PC(4), 104)));
    // The unknown user neither throws nor changes the map, which keeps its three entries.
    tree.map.CollectReadableComputers(kUnknownUser, U(kRoot), computers);
    EXPECT_EQ(computers.size(), 3u);
}

}  // namespace
