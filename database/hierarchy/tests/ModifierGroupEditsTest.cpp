/*
 * Checks how ModifyGroup reorders, moves and renames groups in the working copy, and how
 * MatchChildGroupsByName sorts the static children of a group into matched, to be created and to
 * be removed. An edit starts with a copy from GetGroup, whose order, parent or name is altered
 * before it is handed back; the modifier takes it or throws and leaves the stored record alone. A
 * tree must be complete before the first modifier of a test, because the map loads it then. The
 * looped ModifyGroup cases end with AfterRollback, which gives the next case the loaded records
 * back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "database/hierarchy/tests/ModifierFixture.h"
#include "kernel/module/DatabaseException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Testing
{
namespace
{

using ::testing::ThrowsMessage;

// One parent with a static child and the dynamic children D0 to D3, whose orders equal their
// indexes. The static child has no part in the ordering and must come through untouched.
class SiblingOrderTest : public CModifierTest
{
protected:
    SiblingOrderTest()
    {
        parent = tree.Static("Parent", kRoot);
        tree.Static("Static", parent->uuid);
        for (int order = 0; order < 4; ++order)
            siblings.push_back(tree.Dynamic("D" + std::to_string(order), parent->uuid, order));
    }

    std::shared_ptr<CGroup> parent;
    std::vector<std::shared_ptr<CGroup>> siblings;
};

TEST_F(SiblingOrderTest, ADynamicGroupTakesItsPlaceAndRaisesTheSiblingsInTheWay)
{
    struct Case
    {
        int moving;
        // The wanted index among the other dynamic siblings, not the order value that gets stored;
        // -1 keeps the present place.
        std::int32_t position;
        // Expected orders of D0 to D3 afterwards, by sibling and not by place.
        std::vector<std::int32_t> orders;
        // Indexes of the siblings that must be reported as changed, in this sequence.
        std::vector<int> raised;
        std::string error;
    };
    // Moving D1 to 2 leaves D0, D2 and D3 with orders 0, 2 and 3. Index 2 is the place before D3,
    // so D1 gets 3 and D3 is raised to 4. Moving D2 to 0 raises D0 to 1 and D1 to 2, while D3
    // keeps 3 because it is not in the way. Moving D0 to 3 puts it behind D3 with order 4. With
    // three other siblings 3 is the last valid index, so 4 is refused.
    const std::vector<Case> cases = {
        {1, 2, {0, 3, 2, 4}, {3}, ""},
        {2, 0, {1, 2, 0, 3}, {0, 1}, ""},
        {0, 3, {4, 1, 2, 3}, {}, ""},
        {3, 3, {0, 1, 2, 3}, {}, ""},
        {1, -1, {0, 1, 2, 3}, {}, ""},
        {1, 4, {0, 1, 2, 3}, {}, "ModifyGroup: dynamic group relative order is not correct"},
        {1, -2, {0, 1, 2, 3}, {}, "ModifyGroup: dynamic group relative order is not correct"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(::testing::Message() << "sibling " << test.moving << " to " << test.position);
        CHierarchyMap::CUniqueModifier modifier(published, "Modify");
        const auto group = modifier.GetGroup(siblings[test.moving]->uuid);
        group->order = test.position;
        std::vector<std::shared_ptr<CGroup>> changed;
        EXPECT_EQ(FailureText([&] { modifier.ModifyGroup(group, -1, changed); }), test.error);

        std::vector<std::int32_t> orders;
        for (const auto& sibling : siblings)
            orders.push_back(working->groups.at(sibling->uuid)->order);
        EXPECT_EQ(orders, test.orders);
        std::vector<boost::uuids::uuid> raised;
        for (const auto& sibling : changed)
        {
            raised.push_back(sibling->uuid);
            // The reported records must be the ones now stored, since a caller that saves them
            // would otherwise write stale orders.
            EXPECT_EQ(working->groups.at(sibling->uuid), sibling);
        }
        std::vector<boost::uuids::uuid> expected;
        for (const int index : test.raised)
            expected.push_back(siblings[index]->uuid);
        EXPECT_EQ(raised, expected);
        // The child indexes hold the records that `groups` holds.
        const auto [first, last] = working->childGroupsByParentUuid.equal_range(parent->uuid);
        // Four dynamic children and the static one: replacing a record must neither drop its index
        // entry nor add a second.
        EXPECT_EQ(std::distance(first, last), 5);
        for (auto entry = first; entry != last; ++entry)
            EXPECT_EQ(entry->second, working->groups.at(entry->second->uuid));
        for (const auto& [id, child] : working->childGroupsByParentId)
            EXPECT_EQ(child, working->groups.at(child->uuid));
        // Readers of the published map see none of it before the commit.
        for (int index = 0; index < 4; ++index)
            EXPECT_EQ(Published(siblings[index]).order, index);
        modifier.aclBuilder->AfterRollback();
    }
}

class MoveGroupTest : public CModifierTest
{
protected:
    MoveGroupTest()
    {
        // Parents come before their children in this list, because the parent is looked up among
        // the groups already made.
        for (const auto& [name, parent] : std::vector<std::pair<std::string, std::string>>{
                 {"A", ""}, {"A1", "A"}, {"A2", "A1"}, {"B", ""}, {"B1", "B"}, {"C", ""}})
            named[name] = tree.Static(name, parent.empty() ? kRoot : named.at(parent)->uuid);
        named["Dyn"] = tree.Dynamic("Dyn", kRoot, 0);
        named["BDyn"] = tree.Dynamic("BDyn", named["B"]->uuid, 4);
        // Other groups keep guard 1, so a version guard of 5 meets a conflict only in A1 or in the
        // computer inside A2.
        named["A1"]->guard = 6;
        tree.Computer("PC", named["A2"]->uuid)->guard = 6;
        // A chain that ends at depth 98 below the root's depth 1.
        named["Deep"] = tree.Chain(named["C"]->uuid, 96);
    }

    std::map<std::string, std::shared_ptr<CGroup>> named;
};

TEST_F(MoveGroupTest, AMoveIsRefusedForCyclesDynamicParentsNewerNestedObjectsAndDepth)
{
    // An empty error means that the move is accepted.
    struct Case
    {
        const char* group;
        const char* target;  // unknown when absent from `named`
        std::int64_t versionGuard;
        std::string error;
    };
    // A holds A1, whose guard 6 is newer than 5. A2 has no child groups, so there only its
    // computer can conflict. With a version guard of 6 nothing is newer and A1 may move. Below
    // Deep at depth 98, A1 would come to 99 and its child A2 to 100, one level too deep.
    const std::vector<Case> cases = {
        {"A", "A", -1, "ModifyGroup: group will be parent to itself"},
        {"A", "A2", -1, "ModifyGroup: target group is inside group subtree"},
        {"A", "nowhere", -1, "ModifyGroup: target group not found"},
        {"A", "Dyn", -1, "ModifyGroup: static group can not be moved to dynamic group"},
        {"A", "B", 5, "ModifyGroup: version conflict in nested group"},
        {"A2", "B", 5, "ModifyGroup: version conflict in nested computer"},
        {"A1", "B", 6, ""},
        {"A", "B", -1, ""},
        {"B1", "A", -1, ""},
        {"A1", "Deep", -1, "ModifyGroup: maximum depth in group tree was exceeded (0x30000001a)"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(::testing::Message() << test.group << " to " << test.target);
        CHierarchyMap::CUniqueModifier modifier(published, "Move");
        const auto group = modifier.GetGroup(named.at(test.group)->uuid);
        const auto target = named.find(test.target);
        group->parent_uuid = target == named.end() ? kUnknown : target->second->uuid;
        std::vector<std::shared_ptr<CGroup>> changed;
        // FailureText gives an empty text when nothing is thrown, and adds the code in brackets
        // for a localized error.
        EXPECT_EQ(FailureText([&] { modifier.ModifyGroup(group, test.versionGuard, changed); }), test.error);
        // Looked up after the call, since an accepted move replaces the stored record by the copy.
        const auto& stored = working->groups.at(group->uuid);
        if (test.error.empty())
        {
            EXPECT_EQ(stored, group);
            // The case set parent_uuid alone; the modifier must bring parent_id into line with it.
            EXPECT_EQ(group->parent_id, target->second->id);
            EXPECT_TRUE(modifier.aclBuilder->rebuildAcl);
            EXPECT_TRUE(modifier.aclBuilder->securityChanged);
            EXPECT_TRUE(modifier.aclBuilder->groupsChanged);
            // The path is put together from the stored parents, so it proves that the new link is
            // in use: A moved to B reads "All\B\A".
            EXPECT_EQ(modifier.GetGroupPath(group->uuid),
                      modifier.GetGroupPath(target->second->uuid) + "\\" + group->group_name);
        }
        else
        {
            EXPECT_EQ(stored, named.at(test.group));
            EXPECT_FALSE(modifier.aclBuilder->groupsChanged);
        }
        // Static groups have no order among their siblings, so a move of one reports no other
        // group as changed.
        EXPECT_TRUE(changed.empty());
        // One entry per group, the root included, whether the move was accepted or refused.
        EXPECT_EQ(working->childGroupsByParentUuid.size(), tree.groups.size());
        modifier.aclBuilder->AfterRollback();
    }
}

// The counterpart of the refused move to Deep: 99 is the greatest depth allowed, and it is the
// deepest group of the moved subtree that counts, not its top.
TEST_F(MoveGroupTest, AMovedSubtreeMayReachTheGreatestDepth)
{
    const auto deepParent = named["Deep"]->parent_uuid;
    const std::vector<std::pair<const char*, boost::uuids::uuid>> cases = {
        {"A1", deepParent},           // A1 at 98, its child at 99
        {"A2", named["Deep"]->uuid},  // a leaf at 99
    };
    for (const auto& [name, target] : cases)
    {
        CHierarchyMap::CUniqueModifier modifier(published, "Move");
        const auto group = modifier.GetGroup(named[name]->uuid);
        group->parent_uuid = target;
        std::vector<std::shared_ptr<CGroup>> changed;
        modifier.ModifyGroup(group, -1, changed);
        EXPECT_EQ(working->groups.at(group->uuid), group);
        modifier.aclBuilder->AfterRollback();
    }
}

TEST_F(MoveGroupTest, NamesAreUniqueAmongSiblingsOfOneKindAndComparedExactly)
{
    // These make neighbours that differ from the moved groups in case only, in kind only, or not
    // at all. They must be added before the first modifier loads the tree.
    tree.Static("b1", named["A"]->uuid);
    tree.Static("A1", named["C"]->uuid);
    const auto dynamicB1 = tree.Dynamic("B1", named["C"]->uuid, 0);
    // Unlike computer names, group names are compared with regard to case, so "B1" may stand
    // beside "b1".
    const std::vector<std::tuple<const char*, const char*, std::string>> cases = {
        {"B1", "A", ""},  // beside "b1"
        {"B1", "C", ""},  // beside a dynamic "B1"
        {"A1", "C", "ModifyGroup: static group with same name already exist in target group (0x300000004)"},
    };
    for (const auto& [group, target, error] : cases)
    {
        CHierarchyMap::CUniqueModifier modifier(published, "Move");
        const auto moved = modifier.GetGroup(named[group]->uuid);
        moved->parent_uuid = named[target]->uuid;
        std::vector<std::shared_ptr<CGroup>> changed;
        EXPECT_EQ(FailureText([&] { modifier.ModifyGroup(moved, -1, changed); }), error)
            << group << " to " << target;
        modifier.aclBuilder->AfterRollback();
    }

    // The rest of the test shares this modifier without a rollback, which works because the two
    // refused renames leave nothing behind.
    CHierarchyMap::CUniqueModifier modifier(published, "Rename");
    std::vector<std::shared_ptr<CGroup>> changed;
    const auto renamed = modifier.GetGroup(named["A"]->uuid);
    renamed->group_name = "B";
    EXPECT_EQ(FailureText([&] { modifier.ModifyGroup(renamed, -1, changed); }),
              "ModifyGroup: static group with same name already exist in target group (0x300000004)");
    // Changes parent and name in one edit: the new name has to be checked among the children of
    // the new parent, C, where a dynamic "B1" already exists.
    const auto dynamicRename = modifier.GetGroup(named["BDyn"]->uuid);
    dynamicRename->parent_uuid = named["C"]->uuid;
    dynamicRename->group_name = "B1";
    EXPECT_EQ(FailureText([&] { modifier.ModifyGroup(dynamicRename, -1, changed); }),
              "ModifyGroup: dynamic group with same name already exist in target group (0x300000005)");
    EXPECT_EQ(working->groups.at(dynamicB1->uuid), dynamicB1);

    renamed->group_name = "a";
    modifier.ModifyGroup(renamed, -1, changed);
    // Asked for a group two levels below the renamed one, which shows that paths follow the
    // current names of the ancestors.
    EXPECT_EQ(modifier.GetGroupPath(named["A2"]->uuid), "All\\a\\A1\\A2");
    EXPECT_FALSE(modifier.aclBuilder->rebuildAcl) << "a rename leaves the rights as they are";
    EXPECT_EQ(Published(named["A"]).group_name, "A");
}

TEST_F(MoveGroupTest, AMovedDynamicGroupComesAfterItsNewSiblings)
{
    CHierarchyMap::CUniqueModifier modifier(published, "Move");
    const auto moved = modifier.GetGroup(named["Dyn"]->uuid);
    moved->parent_uuid = named["B"]->uuid;
    moved->order = 0;  // a requested place does not count for a move
    std::vector<std::shared_ptr<CGroup>> changed;
    modifier.ModifyGroup(moved, -1, changed);
    // BDyn is the only dynamic child of B and has order 4, so the newcomer gets 4 + 1 = 5.
    EXPECT_EQ(moved->order, 5);
    EXPECT_TRUE(changed.empty());

    const auto first = modifier.GetGroup(named["BDyn"]->uuid);
    first->parent_uuid = named["A"]->uuid;
    modifier.ModifyGroup(first, -1, changed);
    // A has no dynamic children, so counting starts at 0 and the old order 4 is dropped.
    EXPECT_EQ(first->order, 0);
}

TEST_F(MoveGroupTest, AGroupTheTreeDoesNotHoldIsRefused)
{
    CHierarchyMap::CUniqueModifier modifier(published, "Modify");
    const auto unknown = modifier.GetGroup(named["A"]->uuid);
    unknown->uuid = kUnknown;
    std::vector<std::shared_ptr<CGroup>> changed;
    EXPECT_THAT([&] { modifier.ModifyGroup(unknown, -1, changed); },
                ThrowsMessage<std::runtime_error>("ModifyGroup: group not found"));
    EXPECT_EQ(working->groups.count(kUnknown), 0u);
    EXPECT_FALSE(modifier.aclBuilder->groupsChanged);
}

using MatchChildGroupsTest = MoveGroupTest;

TEST_F(MatchChildGroupsTest, ChildGroupsAreMatchedToWantedNamesWithoutTouchingThePredefinedGroups)
{
    // The modifier only pairs items with groups, so any type will do; the test tells the items
    // apart by pointer.
    struct CItem
    {
        int number;
    };
    tree.Static("x", named["C"]->uuid);
    tree.Static("y", named["C"]->uuid);
    tree.Dynamic("dynamic", named["C"]->uuid, 0);
    CHierarchyMap::CUniqueModifier modifier(published, "Synchronize");
    const auto x = std::make_shared<CItem>(CItem{1});
    const auto z = std::make_shared<CItem>(CItem{2});
    std::vector<std::pair<std::shared_ptr<CItem>, std::shared_ptr<CGroup>>> matches;
    std::vector<std::shared_ptr<CGroup>> toCreate, toRemove;
    // C holds the static groups Level0, x and y and one dynamic group. Wanting x and z gives a
    // match for x, a new group for z, and Level0 and y as left over. The dynamic group is not
    // considered even though no wanted name matches it.
    modifier.MatchChildGroupsByName<CItem>({{"x", x}, {"z", z}}, named["C"]->uuid, matches, toCreate,
                                           toRemove);

    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].first, x);
    EXPECT_EQ(matches[0].second->group_name, "x");
    EXPECT_FALSE(matches[0].second->uuid.is_nil());
    EXPECT_EQ(matches[1].first, z);
    ASSERT_EQ(toCreate.size(), 1u);
    EXPECT_EQ(matches[1].second, toCreate[0]);
    EXPECT_EQ(toCreate[0]->group_name, "z");
    EXPECT_EQ(toCreate[0]->objectType, CGroup::kStaticGroup);
    EXPECT_EQ(toCreate[0]->parent_uuid, named["C"]->uuid);
    // A nil uuid and a guard of -1 mark a group that is not stored yet, in contrast to the matched
    // x above.
    EXPECT_TRUE(toCreate[0]->uuid.is_nil());
    EXPECT_EQ(toCreate[0]->guard, -1);
    std::vector<std::string> removed;
    for (const auto& group : toRemove)
        removed.push_back(group->group_name);
    EXPECT_EQ(removed, (std::vector<std::string>{"Level0", "y"}));

    // Neither the root (a child of no group) nor the lost and found group
    // is ever to be removed.
    for (const auto& parent : {boost::uuids::uuid{}, kRoot})
    {
        matches.clear();
        toCreate.clear();
        toRemove.clear();
        // With no wanted names, static children of the parent become candidates for removal, so
        // only the exemption of the predefined groups can keep them out. The nil parent has the
        // root as its child, and the root has Lost.
        modifier.MatchChildGroupsByName<CItem>({}, parent, matches, toCreate, toRemove);
        for (const auto& group : toRemove)
            EXPECT_NE(group->uuid, kRoot);
        for (const auto& group : toRemove)
            EXPECT_NE(group->uuid, kLost);
    }
    EXPECT_EQ(toRemove.size(), 3u);  // A, B and C
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Testing
