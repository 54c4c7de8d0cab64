/*
 * Runs the staff modifier against trees held in memory and checks what it reads, what it changes
 * and what it refuses. The usual path is to copy a record, edit the copy and hand it back: on
 * success the copy itself becomes the tree's record, on refusal the tree stays as it was. SetUp
 * prepares and installs the records, and tests that need other guards or another chain of groups
 * set them before they construct the modifier. Many checks go straight to the hierarchy's maps,
 * since its indexes have to agree after a change.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>
#include <cstdio>
#include <functional>

#include "database/staff/UniqueModifier.h"
#include "database/staff/tests/StaffTree.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/InterModuleException.h"

// The modifier's reads and the tree changes that need no store: group moves
// and renames, group removal and user removal, on trees built in memory.

namespace Brix::Testing
{
namespace
{

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::ThrowsMessage;
using Modifier = StaffHierarchy::CUniqueModifier;
using Brix::Common::Database::CVersionConflictException;
using Brix::Common::Module::CLocalizedException;

const std::string kRoot = "00000000-0000-0000-7021-000000000000";
// Well formed but not in the trees used here. It equals Group(255), so that number has to stay
// unused; the highest in use is 198.
const std::string kUnknown = "00000000-0000-0000-0d01-0000000000ff";

/// Uuid texts of groups and users, told apart by their fourth group.
std::string Numbered(const char* family, int number)
{
    // 36 characters of uuid text and the terminator.
    char text[37];
    // The number is written in hex and padded to 12 digits: Group(198) ends in 0000000000c6.
    std::snprintf(text, sizeof text, "00000000-0000-0000-%s-%012x", family, static_cast<unsigned>(number));
    return text;
}
std::string Group(int number)
{
    return Numbered("0d01", number);
}
std::string User(int number)
{
    return Numbered("0d02", number);
}

/// Gives every group and user the id of its parent group, as a load does.
void LinkParentIds(const std::vector<StaffGroupPtr>& groups, const std::vector<StaffUserPtr>& users = {})
{
    // Finds the id by the parent's uuid. A parent that is not in the list, as for the root, gives
    // 0.
    const auto idOf = [&](const boost::uuids::uuid& parent)
    {
        for (const auto& group : groups)
            if (group->uuid == parent)
                return group->id;
        return 0;
    };
    // The shared records are changed in place, so this has to run before the tree is loaded from
    // them.
    for (const auto& group : groups)
        group->parentId = idOf(group->parentUuid);
    for (const auto& user : users)
        user->parentId = idOf(user->parentUuid);
}

/// The names of the records, in order.
template <class Records>
std::vector<std::string> Names(const Records& records)
{
    std::vector<std::string> names;
    for (const auto& record : records)
        names.push_back(record->name);
    return names;
}

/// The names of a parent's children as the child index holds them.
std::vector<std::string> ChildNames(const StaffHierarchy& hierarchy, const std::string& parent)
{
    std::vector<std::string> names;
    const auto [first, last] = hierarchy.childGroupsByParentUuid.equal_range(Uuid(parent));
    for (auto child = first; child != last; ++child)
        names.push_back(child->second->name);
    return names;
}

// Root (1) holds A (2) with A1 (4) and A2 (5), and B (3). Ann and Abe are in
// A, Bob in A1, Cid in B; Cid carries a Wi-Fi entry, so he has placeholders.
class StaffModifierTreeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The only user with a SID, which the SID index check in the user removal test relies on.
        auto cid = StaffMember(User(3), Group(3), 23, "Cid", "S-3");
        auto* wifi = cid->data.mutable_wifilist()->add_wifi();
        wifi->set_name("Office");
        wifi->set_userlogin("cid");
        // Tests address these records by position: 1 is A, 3 is A1 and 4 is A2.
        m_groups = {StaffGroup(kRoot, "", 1, "Staff"), StaffGroup(Group(2), kRoot, 2, "A"),
                    StaffGroup(Group(3), kRoot, 3, "B"), StaffGroup(Group(4), Group(2), 4, "A1"),
                    StaffGroup(Group(5), Group(2), 5, "A2")};
        // Also addressed by position: 0 is Ann, 1 is Abe and 2 is Bob, which is not the order of
        // their uuids.
        m_users = {StaffMember(User(1), Group(2), 21, "Ann"), StaffMember(User(4), Group(2), 24, "Abe"),
                   StaffMember(User(2), Group(4), 22, "Bob"), cid};
        LinkParentIds(m_groups, m_users);
        InstallTree(m_hierarchy, m_groups, m_users);
    }

    /// The record the loader hands over, which the tree then holds.
    StaffGroupPtr LoadedGroup(int index) { return m_groups.at(index); }
    // Looks the record up anew on each call, so it shows a replacement at once; at() throws for an
    // unknown uuid.
    StaffGroupPtr StoredGroup(const std::string& uuid) { return m_hierarchy.groups.at(Uuid(uuid)); }

    std::vector<StaffGroupPtr> m_groups;
    std::vector<StaffUserPtr> m_users;
    StaffHierarchy m_hierarchy{kRoot, nullptr};
};

TEST_F(StaffModifierTreeTest, CopiesShareNothingWithTheTree)
{
    Modifier modifier(m_hierarchy);
    const auto user = modifier.CopyUser(User(3));
    ASSERT_TRUE(user);
    // A different object with the same values: edits to the copy must not reach the tree before it
    // is handed back.
    EXPECT_NE(user, m_hierarchy.members.at(Uuid(User(3))));
    EXPECT_EQ(user->name, "Cid");
    EXPECT_EQ(user->SID, "S-3");
    EXPECT_EQ(user->id, 23);
    EXPECT_EQ(user->parentUuid, Uuid(Group(3)));
    EXPECT_EQ(user->data.wifilist().wifi(0).name(), "Office");
    user->name = "Changed";
    EXPECT_EQ(m_hierarchy.members.at(Uuid(User(3)))->name, "Cid");

    const auto group = modifier.CopyUserGroup(Group(4));
    ASSERT_TRUE(group);
    EXPECT_NE(group, StoredGroup(Group(4)));
    EXPECT_EQ(group->name, "A1");
    EXPECT_EQ(group->parentUuid, Uuid(Group(2)));

    // An unknown uuid gives a null pointer, and so does a user's uuid asked for as a group. Text
    // that is no uuid at all throws instead.
    EXPECT_FALSE(modifier.CopyUser(kUnknown));
    EXPECT_FALSE(modifier.CopyUserGroup(User(1)));
    EXPECT_THAT([&] { modifier.CopyUser("no uuid"); },
                ThrowsMessage<std::runtime_error>(testing::StartsWith("Invalid UUID string at position")));
}

TEST_F(StaffModifierTreeTest, SubtreeReadsListChildrenBeforeTheirParentsAndUsersParentFirst)
{
    Modifier modifier(m_hierarchy);
    std::vector<StaffGroupPtr> groups;
    modifier.GetChildGroupsByParent(kRoot, groups);
    EXPECT_THAT(Names(groups), ElementsAre("A", "B"));
    // Unlike the copy methods, the reads return the tree's own records, so changing one of them
    // would change the tree.
    EXPECT_EQ(groups[0], StoredGroup(Group(2)));

    groups.clear();
    modifier.GetChildGroupsByParentRecursive(kRoot, groups);
    // A1 and A2 come before A, so a caller working through the list meets a group after its
    // children. The starting group itself is left out, which is why a leaf gives nothing below.
    EXPECT_THAT(Names(groups), ElementsAre("A1", "A2", "A", "B"));
    groups.clear();
    modifier.GetChildGroupsByParentRecursive(Group(5), groups);
    EXPECT_THAT(groups, IsEmpty());

    std::vector<StaffUserPtr> users;
    modifier.GetUsersByParentGroup(Group(5), users);
    EXPECT_THAT(users, IsEmpty());
    // The starting group's own users are included, whereas the recursive group read leaves the
    // starting group out.
    modifier.GetUsersByParentGroupRecursive(Group(2), users);
    ASSERT_EQ(users.size(), 3u);
    // A's own users (in the set's order), then those of A1.
    EXPECT_THAT(std::vector<std::string>({users[0]->name, users[1]->name}),
                testing::UnorderedElementsAre("Ann", "Abe"));
    EXPECT_EQ(users[2]->name, "Bob");
    EXPECT_EQ(users[2], m_hierarchy.members.at(Uuid(User(2))));

    // The recursive reads report an unknown group with the text of the plain ones, so the message
    // does not tell which was called. User(1) is in the tree, but as a user and not as a group.
    const struct
    {
        std::function<void()> call;
        const char* text;
    } unknown[] = {
        {[&] { modifier.GetChildGroupsByParent(kUnknown, groups); },
         "GetChildGroupsByParent: Group was not found"},
        {[&] { modifier.GetChildGroupsByParentRecursive(User(1), groups); },
         "GetChildGroupsByParent: Group was not found"},
        {[&] { modifier.GetUsersByParentGroup(kUnknown, users); },
         "GetUsersByParentGroup: Group was not found"},
        {[&] { modifier.GetUsersByParentGroupRecursive(kUnknown, users); },
         "GetUsersByParentGroup: Group was not found"},
    };
    for (const auto& c : unknown)
        EXPECT_THAT(c.call, ThrowsMessage<std::runtime_error>(c.text));
}

TEST_F(StaffModifierTreeTest, ChildGroupsAreFoundByTheirExactName)
{
    Modifier modifier(m_hierarchy);
    EXPECT_EQ(modifier.FindChildGroupByName(Group(2), "A2"), StoredGroup(Group(5)));
    // Case matters here, although the name maps ignore it.
    EXPECT_FALSE(modifier.FindChildGroupByName(Group(2), "a2"));
    // A is the parent's own name and a prefix of its children's names; neither counts as a match.
    EXPECT_FALSE(modifier.FindChildGroupByName(Group(2), "A"));
    EXPECT_FALSE(modifier.FindChildGroupByName(Group(3), "A2"));
    // An unknown parent gives null, whereas the reads that list children throw.
    EXPECT_FALSE(modifier.FindChildGroupByName(kUnknown, "A2"));
}

TEST_F(StaffModifierTreeTest, RenamesKeepSiblingNamesDistinctExactly)
{
    Modifier modifier(m_hierarchy);
    // The rounds build on each other: A becomes b, then B with a trailing space, and that name
    // remains when the last round is refused. Keeping its own name is no clash for a group, and a
    // different case or a trailing space is enough to differ from B.
    const struct
    {
        const char* name;
        bool refused;
    } cases[] = {{"A", false}, {"b", false}, {"B ", false}, {"B", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh copy is needed each round, because the one accepted before is now the tree's own
        // record.
        auto renamed = modifier.CopyUserGroup(Group(2));
        renamed->name = c.name;
        if (!c.refused)
        {
            // A guard of -1 asks for no version check.
            modifier.ModifyUserGroup(renamed, -1);
            // The record passed in is stored itself, not copied, so the caller shares it with the
            // tree from now on.
            EXPECT_EQ(StoredGroup(Group(2)), renamed);
            continue;
        }
        try
        {
            modifier.ModifyUserGroup(renamed, -1);
            ADD_FAILURE() << "not refused";
        }
        catch (const CLocalizedException& refusal)
        {
            EXPECT_STREQ(refusal.what(),
                         "ModifyGroup: static group with same name already exist in target group");
            EXPECT_EQ(refusal.GetLocalizedTextId(), 0x400000022u);
        }
        // The refused copy was not stored; the tree still holds the record from the round before.
        EXPECT_NE(StoredGroup(Group(2)), renamed);
    }
    // The renamed record took the place of the old one in every index.
    EXPECT_THAT(ChildNames(m_hierarchy, kRoot), testing::UnorderedElementsAre("B ", "B"));
    // Two children under the root's id: the old record of A must not stay behind next to its
    // replacement.
    EXPECT_EQ(m_hierarchy.childGroupsByParentId.count(1), 2u);
    // Replacing a group's record must not detach the groups below it.
    std::vector<StaffGroupPtr> children;
    modifier.GetChildGroupsByParent(Group(2), children);
    EXPECT_THAT(Names(children), ElementsAre("A1", "A2"));
}

TEST_F(StaffModifierTreeTest, AMovedGroupTakesItsSubtreeAlong)
{
    Modifier modifier(m_hierarchy);
    auto moved = modifier.CopyUserGroup(Group(2));
    moved->parentUuid = Uuid(Group(3));
    // This id fits no group. The modifier derives the parent id from parentUuid, so 3, the id of
    // B, must replace it.
    moved->parentId = -7;
    modifier.ModifyUserGroup(moved, -1);

    EXPECT_EQ(moved->parentId, 3);
    EXPECT_THAT(ChildNames(m_hierarchy, kRoot), ElementsAre("B"));
    EXPECT_THAT(ChildNames(m_hierarchy, Group(3)), ElementsAre("A"));
    // The index by parent id has to follow the move as the one by uuid does; B is what remains
    // below the root.
    EXPECT_EQ(m_hierarchy.childGroupsByParentId.count(1), 1u);
    const auto [first, last] = m_hierarchy.childGroupsByParentId.equal_range(3);
    ASSERT_EQ(std::distance(first, last), 1);
    EXPECT_EQ(first->second, moved);
    std::vector<StaffUserPtr> users;
    modifier.GetUsersByParentGroupRecursive(Group(3), users);
    // Cid from B itself, Ann and Abe from A, and Bob from A1.
    EXPECT_EQ(users.size(), 4u);

    // The name maps follow.
    Modifier::ChildNameMap groupNames;
    Modifier::ChildNameMap userNames;
    modifier.BuildChildNameMaps(groupNames, userNames);
    EXPECT_EQ(groupNames.at(Group(3)).at("a"), Group(2));
    EXPECT_EQ(groupNames.at(kRoot).count("A"), 0u);
}

TEST_F(StaffModifierTreeTest, MovesIntoTheOwnSubtreeOrToUnknownGroupsAreRefusedAndChangeNothing)
{
    Modifier modifier(m_hierarchy);
    // A move into the group's own subtree would close a cycle and cut the subtree off from the
    // root. The direct case and the nested one, A1 below A, have different texts.
    const struct
    {
        std::string target;
        const char* text;
    } cases[] = {
        {Group(2), "ModifyUserGroup: group will be parent to itself"},
        {Group(4), "ModifyStaffGroup: target group is inside group subtree"},
        {kUnknown, "ModifyUserGroup: target group not found"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto moved = modifier.CopyUserGroup(Group(2));
        moved->parentUuid = Uuid(c.target);
        EXPECT_THAT([&] { modifier.ModifyUserGroup(moved, -1); }, ThrowsMessage<std::runtime_error>(c.text));
        // A refusal has to come before the first change, so both the links from the old parent and
        // those to the children are checked.
        EXPECT_NE(StoredGroup(Group(2)), moved);
        EXPECT_THAT(ChildNames(m_hierarchy, kRoot), ElementsAre("A", "B"));
        EXPECT_THAT(ChildNames(m_hierarchy, Group(2)), ElementsAre("A1", "A2"));
    }
    // The parent exists, but the record's own uuid does not: modifying never adds a group.
    auto stranger = StaffGroup(kUnknown, kRoot, 99, "Stranger");
    EXPECT_THAT([&] { modifier.ModifyUserGroup(stranger, -1); },
                ThrowsMessage<std::runtime_error>("ModifyUserGroup: group not found"));

    // A name clash in the target is refused as a rename clash is.
    auto clash = modifier.CopyUserGroup(Group(5));
    // One call can move and rename at once, so the new name is compared with the siblings in the
    // target. B would be free below A but is taken below the root.
    clash->parentUuid = Uuid(kRoot);
    clash->name = "B";
    EXPECT_THROW(modifier.ModifyUserGroup(clash, -1), CLocalizedException);
    EXPECT_THAT(ChildNames(m_hierarchy, Group(2)), ElementsAre("A1", "A2"));
}

TEST_F(StaffModifierTreeTest, AMoveMayNotTakeAnyGroupBelowLevel99)
{
    // A chain of groups below the root: the group of chain[k] lies on level
    // k + 2. The moved group M has two levels below it (M1, M2).
    std::vector<StaffGroupPtr> groups{StaffGroup(kRoot, "", 1, "Staff")};
    std::string parent = kRoot;
    // Each group becomes the parent of the next, which gives 97 groups down to level 98. Their ids
    // run from 102 to 198, clear of those from 1001 on used for M and its subtree.
    for (int level = 2; level <= 98; ++level)
    {
        groups.push_back(StaffGroup(Group(100 + level), parent, 100 + level, "L" + std::to_string(level)));
        parent = Group(100 + level);
    }
    groups.push_back(StaffGroup(Group(1), kRoot, 1001, "M"));
    groups.push_back(StaffGroup(Group(2), Group(1), 1002, "M1"));
    groups.push_back(StaffGroup(Group(3), Group(2), 1003, "M2"));
    LinkParentIds(groups);
    InstallTree(m_hierarchy, groups, {});
    Modifier modifier(m_hierarchy);

    // M lands one level below its target and M2 two further down. Target 96 puts M2 on level 99,
    // which is still allowed; target 97 would put it on 100. The refused cases run while M is
    // still below the root; then it moves below level 96 and from there below 95.
    const struct
    {
        int targetLevel;
        bool refused;
    } cases[] = {{98, true}, {97, true}, {96, false}, {95, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.targetLevel);
        auto moved = modifier.CopyUserGroup(Group(1));
        moved->parentUuid = Uuid(Group(100 + c.targetLevel));
        if (!c.refused)
        {
            modifier.ModifyUserGroup(moved, -1);
            EXPECT_EQ(moved->parentId, 100 + c.targetLevel);
            continue;
        }
        try
        {
            modifier.ModifyUserGroup(moved, -1);
            ADD_FAILURE() << "not refused";
        }
        catch (const CLocalizedException& refusal)
        {
            EXPECT_STREQ(refusal.what(), "ModifyStaffGroup: maximum depth in group tree was exceeded");
            EXPECT_EQ(refusal.GetLocalizedTextId(), 0x30000001Au);
        }
    }
}

TEST_F(StaffModifierTreeTest, NewerRecordsBelowAMovedGroupRefuseAVersionGuard)
{
    // Below A: Bob (guard 60) in A1 (guard 50), A2 (guard 40); A itself is
    // newer than every guard tried and is not checked here.
    LoadedGroup(1)->guard = 500;
    // The guards are set on the loader's records before the modifier exists, so its checks see
    // them.
    LoadedGroup(3)->guard = 50;
    LoadedGroup(4)->guard = 40;
    m_users[2]->guard = 60;
    m_users[0]->guard = 10;
    m_users[1]->guard = 10;
    Modifier modifier(m_hierarchy);

    // A record refuses when its guard is greater than the one given, so 60 passes although Bob has
    // exactly 60. With 45, A1 (50) refuses before Bob is reached; with 55 the groups pass and Bob
    // refuses. With 5, Ann and Abe (10) refuse first, so a group's own users are compared before
    // the groups below it. A guard of -1 skips the check.
    const struct
    {
        std::int64_t versionGuard;
        const char* refusal;
    } cases[] = {
        {45, "ModifyUserGroup: version conflict in nested user group"},
        {55, "ModifyUserGroup: version conflict in nested user"},
        {5, "ModifyUserGroup: version conflict in nested user"},
        {60, nullptr},
        {-1, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.versionGuard);
        auto moved = modifier.CopyUserGroup(Group(2));
        // The target is whichever of the root and B is not the current parent, so an accepted
        // round really moves the group. The refused rounds leave A below the root, 60 takes it to
        // B and -1 brings it back.
        moved->parentUuid = moved->parentUuid == Uuid(kRoot) ? Uuid(Group(3)) : Uuid(kRoot);
        if (c.refusal == nullptr)
            modifier.ModifyUserGroup(moved, c.versionGuard);
        else
            EXPECT_THAT([&] { modifier.ModifyUserGroup(moved, c.versionGuard); },
                        ThrowsMessage<CVersionConflictException>(c.refusal));
    }
    EXPECT_THAT(ChildNames(m_hierarchy, kRoot), testing::UnorderedElementsAre("A", "B"));
}

TEST_F(StaffModifierTreeTest, RemovingAGroupMarksItsSubtreeAndTakesItsGroupsOutOfTheTree)
{
    Modifier modifier(m_hierarchy);
    auto group = modifier.CopyUserGroup(Group(2));
    std::vector<StaffGroupPtr> removedGroups;
    std::vector<StaffUserPtr> removedUsers;
    modifier.RemoveGroup(group, -1, removedGroups, removedUsers);

    // Parents come first here, while the recursive read lists children before their parents.
    EXPECT_THAT(Names(removedGroups), ElementsAre("A", "A1", "A2"));
    // The result holds the copy that was passed in, not the record the tree had for A.
    EXPECT_EQ(removedGroups[0], group);
    ASSERT_EQ(removedUsers.size(), 3u);
    // Ann and Abe from A come first, so Bob from A1 is the third.
    EXPECT_EQ(removedUsers[2]->name, "Bob");
    for (const auto& removed : removedGroups)
        EXPECT_TRUE(removed->removed);
    for (const auto& removed : removedUsers)
        EXPECT_TRUE(removed->removed);
    for (const auto& uuid : {Group(2), Group(4), Group(5)})
        EXPECT_EQ(m_hierarchy.groups.count(Uuid(uuid)), 0u);
    EXPECT_THAT(ChildNames(m_hierarchy, kRoot), ElementsAre("B"));
    // The entries that link A to its children must go as well, under its uuid and under its id.
    EXPECT_EQ(m_hierarchy.childGroupsByParentUuid.count(Uuid(Group(2))), 0u);
    EXPECT_EQ(m_hierarchy.childGroupsByParentId.count(2), 0u);
    EXPECT_EQ(m_hierarchy.childGroupsByParentId.count(1), 1u);

    // The caller takes the users out; afterwards no index and no name map
    // knows them.
    for (const auto& removed : removedUsers)
        modifier.RemoveUser(removed);
    // Cid is left, and with him one entry for B in the indexes by group and by identity.
    EXPECT_EQ(m_hierarchy.members.size(), 1u);
    EXPECT_EQ(m_hierarchy.membersByGroup.size(), 1u);
    EXPECT_EQ(m_hierarchy.usersByIdentity.size(), 1u);
    Modifier::ChildNameMap groupNames;
    Modifier::ChildNameMap userNames;
    modifier.BuildChildNameMaps(groupNames, userNames);
    EXPECT_EQ(groupNames.count(Group(2)), 0u);
    EXPECT_EQ(groupNames.at(kRoot).size(), 1u);
    EXPECT_EQ(userNames.size(), 1u);

    // A leaf without users comes back alone.
    removedGroups.clear();
    removedUsers.clear();
    modifier.RemoveGroup(modifier.CopyUserGroup(Group(3)), -1, removedGroups, removedUsers);
    EXPECT_THAT(Names(removedGroups), ElementsAre("B"));
    EXPECT_THAT(Names(removedUsers), ElementsAre("Cid"));
}

TEST_F(StaffModifierTreeTest, ANewerRecordInTheSubtreeRefusesRemovalWithNothingMarked)
{
    LoadedGroup(4)->guard = 40;
    m_users[2]->guard = 60;
    Modifier modifier(m_hierarchy);
    // With 50, A2 (40) passes and Bob (60) refuses. With 30 both are newer, and the conflict of
    // the group is the one reported.
    const struct
    {
        std::int64_t versionGuard;
        const char* refusal;
    } cases[] = {
        {50, "RemoveGroup: version conflict in nested user"},
        {30, "RemoveGroup: version conflict in nested group"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.versionGuard);
        auto group = modifier.CopyUserGroup(Group(2));
        std::vector<StaffGroupPtr> removedGroups;
        std::vector<StaffUserPtr> removedUsers;
        EXPECT_THAT([&] { modifier.RemoveGroup(group, c.versionGuard, removedGroups, removedUsers); },
                    ThrowsMessage<CVersionConflictException>(c.refusal));
        // The subtree is checked before the first record is marked or taken out. Marking along the
        // way would leave part of it flagged when a later record refuses.
        EXPECT_THAT(removedGroups, IsEmpty());
        EXPECT_FALSE(group->removed);
        for (const auto& [uuid, stored] : m_hierarchy.groups)
            EXPECT_FALSE(stored->removed);
        for (const auto& [uuid, user] : m_hierarchy.members)
            EXPECT_FALSE(user->removed);
        EXPECT_EQ(m_hierarchy.groups.size(), 5u);
    }
}

TEST_F(StaffModifierTreeTest, ARemovedUserLeavesEveryIndexAndThePlaceholderCache)
{
    Modifier modifier(m_hierarchy);
    // Without an entry before the removal, the check for its absence afterwards would prove
    // nothing.
    ASSERT_EQ(m_hierarchy.userPlaceholders.count(Uuid(User(3))), 1u);
    Modifier::SidIndex sids;
    modifier.FillSidIndex(sids);
    ASSERT_EQ(sids.size(), 1u);

    auto cid = modifier.CopyUser(User(3));
    // The user is given as a copy, so the tree's own record has to be found through it, and the
    // copy carries the mark afterwards.
    modifier.RemoveUser(cid);
    EXPECT_TRUE(cid->removed);
    EXPECT_EQ(m_hierarchy.members.count(Uuid(User(3))), 0u);
    // Cid was the only user in B, so the group's entries disappear and no empty set stays behind.
    EXPECT_EQ(m_hierarchy.membersByGroup.count(Uuid(Group(3))), 0u);
    EXPECT_EQ(m_hierarchy.usersByIdentity.count(Uuid(Group(3))), 0u);
    EXPECT_EQ(m_hierarchy.userPlaceholders.count(Uuid(User(3))), 0u);
    // Cid's Wi-Fi name left the pool with his entry.
    EXPECT_EQ(m_hierarchy.fleyweightStrings.count("Office"), 0u);
    // The index belongs to the caller and does not follow the tree; it has to be filled again to
    // lose Cid.
    modifier.FillSidIndex(sids);
    EXPECT_THAT(sids, IsEmpty());
}

TEST_F(StaffModifierTreeTest, FreshConsoleUsersReplaceTheOldOnes)
{
    const std::string admin = "00000000-0000-0000-0d03-000000000001";
    const std::string other = "00000000-0000-0000-0d03-000000000002";
    // The right is given on A while Bob is in A1, so the first query passes only if rights reach
    // down the tree.
    InstallTree(m_hierarchy, m_groups, m_users, {ConsoleUser(admin, {{Group(2), true, false, true}})});
    Modifier modifier(m_hierarchy);
    EXPECT_TRUE(modifier.IsUserAuthorized(admin, User(2), true, true));
    // The list replaces the console users as a whole: admin is not in it and becomes unknown,
    // which is an error and not a plain denial.
    modifier.UpdateUsers({ConsoleUser(other, {{Group(3), true, false, false}})});
    EXPECT_THAT([&] { modifier.IsUserAuthorized(admin, User(2), true, false); },
                ThrowsMessage<std::runtime_error>("IsUserAuthorizedClassicInternal: unknown user"));
    EXPECT_TRUE(modifier.IsUserAuthorized(other, User(3), true, false));
    // Ann is in A, outside B, so a known console user without a right there gets false.
    EXPECT_FALSE(modifier.IsUserAuthorized(other, User(1), true, false));
}

}  // namespace
}  // namespace Brix::Testing
