/*
 * Exercises creating groups below a parent and removing a group with everything under it,
 * comparing the database rows with the in-memory indexes after each change. The fixture seeds a
 * root and one group, and a modifier then works on the tree while a work carries the writes. Rows
 * are read inside the work while it is still open, and through committed reads once it has been
 * committed. Refusals are compared by text, and localized ones by their code as well.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>
#include <cstdio>

#include "database/staff/tests/StaffModifierDatabase.h"
#include "database/staff/tests/StaffTree.h"
#include "kernel/module/InterModuleException.h"

// Staff user groups created and removed through the modifier and stored in a
// work.

namespace Brix::Testing
{
namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Common::Module::CLocalizedException;
using testing::ElementsAre;
using testing::ThrowsMessage;

const std::string kActing = "00000000-0000-0000-7002-000000000001";
const std::string kSales = StaffUuid("0e01", 2);
// Not seeded by any test, so it stands for a parent that does not exist.
const std::string kUnknown = StaffUuid("0e01", 99);

// The uuid is left unset, which marks the group as new: CreateGroup assigns one and refuses a
// group that already has it.
std::shared_ptr<CStaffUserGroup> NewGroup(const std::string& parent, const std::string& name)
{
    auto group = std::make_shared<CStaffUserGroup>();
    group->parentUuid = boost::uuids::string_generator()(parent);
    group->name = name;
    group->description = "about " + name;
    return group;
}

class StaffGroupStoreTest : public CStaffModifierDatabaseTest
{
protected:
    // The base class has to prepare the database before rows can be added. Sales gets the id 2,
    // which the creation test expects back as the parent id.
    void SetUp() override
    {
        CStaffModifierDatabaseTest::SetUp();
        s_db->AddGroup(kStaffRoot, "", 1, "Staff");
        s_db->AddGroup(kSales, kStaffRoot, 2, "Sales");
    }

    /// A localized refusal's text and code, or "none".
    template <class Call>
    static std::string Refusal(Call call)
    {
        // Only localized exceptions are turned into text; any other exception passes through and
        // fails the test instead of being mistaken for a refusal.
        try
        {
            call();
        }
        catch (const CLocalizedException& refusal)
        {
            // Large enough for 0x, sixteen hexadecimal digits and the terminator, so a 64-bit code
            // is not cut.
            char code[24];
            std::snprintf(code, sizeof code, "0x%llX",
                          static_cast<unsigned long long>(refusal.GetLocalizedTextId()));
            return std::string(refusal.what()) + " " + code;
        }
        return "none";
    }
};

// The group is found by uuid, by parent and name, by the parent's numeric id and in the name maps,
// so an index that CreateGroup failed to update would show here.
TEST_F(StaffGroupStoreTest, ACreatedGroupIsStoredAndEntersTheTreeBelowItsParent)
{
    Modifier modifier(m_hierarchy);
    auto work = OpenWork();
    auto east = NewGroup(kSales, "East");
    modifier.CreateGroup(*work, kActing, east, false);

    ASSERT_FALSE(east->uuid.is_nil());
    EXPECT_GT(east->id, 0);
    EXPECT_EQ(east->parentId, 2);
    const std::string uuid = boost::uuids::to_string(east->uuid);
    // The work is not committed, so the row is looked up on the work's own connection.
    EXPECT_EQ(Inside(*work,
                     "SELECT name, description, parent_staff_group_id FROM tbl_staff_group WHERE "
                     "staff_group_uuid = " +
                         Bytes(uuid)),
              "East|about East|2");
    EXPECT_EQ(
        Inside(*work, "SELECT operation, object_type FROM tbl_static_object_changes WHERE object_uuid = " +
                          Bytes(uuid)),
        "1|111");
    // The tree holds the very object that was passed in, not a copy, so the caller shares it with
    // the hierarchy from here on.
    EXPECT_EQ(m_hierarchy.groups.at(east->uuid), east);
    EXPECT_EQ(modifier.FindChildGroupByName(kSales, "East"), east);
    const auto [first, last] = m_hierarchy.childGroupsByParentId.equal_range(2);
    // Sales had no child groups before, so the new group must be the single entry under id 2.
    ASSERT_EQ(std::distance(first, last), 1);
    EXPECT_EQ(first->second, east);
    Modifier::ChildNameMap groupNames;
    Modifier::ChildNameMap userNames;
    modifier.BuildChildNameMaps(groupNames, userNames);
    EXPECT_THAT(groupNames.at(kSales), ElementsAre(testing::Pair("East", uuid)));
}

// Names are compared with case: "sales" may stand beside "Sales", a second "Sales" may not unless
// the checks are skipped.
TEST_F(StaffGroupStoreTest, SiblingNamesDifferExactlyUnlessChecksAreSkipped)
{
    Modifier modifier(m_hierarchy);
    auto work = OpenWork();
    const struct
    {
        const char* name;
        bool skipChecks;
        std::string refusal;
    } cases[] = {
        {"sales", false, "none"},
        {"Sales", false, "CreateGroup: user group with same name already exist in target group 0x300000004"},
        {"Sales", true, "none"},
    };
    // The cases share one modifier and one work, so each sees the groups created by those before
    // it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.skipChecks ? " skipping checks" : ""));
        auto group = NewGroup(kStaffRoot, c.name);
        EXPECT_EQ(Refusal([&] { modifier.CreateGroup(*work, kActing, group, c.skipChecks); }), c.refusal);
        EXPECT_EQ(m_hierarchy.groups.count(group->uuid), c.refusal == "none" ? 1u : 0u);
    }
    // Two seeded groups plus the two created ones; the refused one left no row.
    EXPECT_EQ(Inside(*work, "SELECT COUNT(*) FROM tbl_staff_group"), "4");
}

TEST_F(StaffGroupStoreTest, NoGroupIsCreatedBelowLevel99)
{
    // A chain below the root: Level<k> lies on level k.
    std::vector<StaffGroupPtr> chain{StaffGroup(kStaffRoot, "", 1, "Staff")};
    // Gives 99 groups with the root on level 1. The uuid's number is the level, so the parent of
    // Level5 is the group numbered 4, and Level2 hangs on the root.
    for (int level = 2; level <= 99; ++level)
        chain.push_back(StaffGroup(StaffUuid("0e02", level),
                                   level == 2 ? kStaffRoot : StaffUuid("0e02", level - 1), level,
                                   "Level" + std::to_string(level)));
    // The chain is placed in memory and not in the database, so the depth is measured on the tree
    // the modifier holds.
    InstallTree(m_hierarchy, chain, {});
    Modifier modifier(m_hierarchy);
    auto work = OpenWork();
    // A parent on level 98 puts the new group on level 99, which is still allowed. A parent on
    // level 99 would put it on level 100, which is refused unless the checks are skipped.
    const struct
    {
        int parentLevel;
        bool skipChecks;
        std::string refusal;
    } cases[] = {
        {98, false, "none"},
        {99, false, "CreateGroup: maximum depth in group tree was exceeded 0x30000001A"},
        {99, true, "none"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.parentLevel);
        auto group = NewGroup(StaffUuid("0e02", c.parentLevel), "Deep");
        EXPECT_EQ(Refusal([&] { modifier.CreateGroup(*work, kActing, group, c.skipChecks); }), c.refusal);
    }
}

TEST_F(StaffGroupStoreTest, StoredGroupsAndUnknownParentsAreRefusedWithNothingStored)
{
    Modifier modifier(m_hierarchy);
    auto work = OpenWork();
    auto stored = NewGroup(kSales, "Stored");
    // Its parent exists and its name is free, so the uuid is the one thing that can cause the
    // refusal.
    stored->uuid = U(StaffUuid("0e01", 7));
    const struct
    {
        std::shared_ptr<CStaffUserGroup> group;
        const char* text;
    } cases[] = {
        {stored, "CreateGroup: user group is already stored"},
        {NewGroup(kUnknown, "Lost"), "CreateGroup: user parent group not found"},
    };
    for (const auto& c : cases)
        EXPECT_THAT([&] { modifier.CreateGroup(*work, kActing, c.group, false); },
                    ThrowsMessage<std::runtime_error>(c.text));
    EXPECT_EQ(Inside(*work, "SELECT COUNT(*) FROM tbl_staff_group"), "2");
    EXPECT_EQ(m_hierarchy.groups.size(), 2u);
}

// Sales holds Ann and the group East, which holds Bob; North with Cid stands beside Sales.
// Removing Sales must take two groups and two users and leave North and Cid alone.
TEST_F(StaffGroupStoreTest, AGroupRemovedWithItsSubtreeLeavesNoRowAndNoIndexEntry)
{
    const std::string east = StaffUuid("0e01", 3);
    const std::string north = StaffUuid("0e01", 4);
    s_db->AddGroup(east, kSales, 3, "East");
    s_db->AddGroup(north, kStaffRoot, 4, "North");
    s_db->AddUser(StaffUuid("0e03", 1), kSales, 11, "Ann", "S-1");
    s_db->AddUser(StaffUuid("0e03", 2), east, 12, "Bob");
    s_db->AddUser(StaffUuid("0e03", 3), north, 13, "Cid", "S-3");
    // Guards are stored before the modifier exists and carry the same number, 5, that the removal
    // and the Store calls pass later.
    for (const std::string& uuid : {std::string(kStaffRoot), kSales, east, north})
        Guard(uuid, CStaffUserGroup::kObjectType, 5);
    for (int user = 1; user <= 3; ++user)
        Guard(StaffUuid("0e03", user), CStaffUser::kObjectType, 5);

    Modifier modifier(m_hierarchy);
    auto work = OpenWork();
    // Registered before the tree is changed, so that a rollback of the work would have the tree
    // read again.
    modifier.RegisterHierarchyInvalidator(*work);
    std::vector<std::shared_ptr<CStaffUserGroup>> groups;
    std::vector<std::shared_ptr<CStaffUser>> users;
    // Fills both lists with what falls under Sales. The users are still to be taken out of the
    // tree one by one, which the second loop below does.
    modifier.RemoveGroup(modifier.CopyUserGroup(kSales), 5, groups, users);
    // What the removal of a staff user group stores: the groups, then each
    // user taken out of the tree.
    for (const auto& group : groups)
        group->Store(*work, kActing, 5);
    for (const auto& user : users)
    {
        modifier.RemoveUser(user);
        user->Store(*work, kActing, 5);
    }
    // The reads that follow see committed rows, so the work has to end first.
    work->Commit();

    EXPECT_EQ(Committed("SELECT name FROM tbl_staff_group ORDER BY staff_group_id"), "Staff;North");
    EXPECT_EQ(Committed("SELECT name FROM tbl_staff_user"), "Cid");
    // One change row for each removed object: Sales, East, Ann and Bob.
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_static_object_changes WHERE operation = 10"), "4");
    EXPECT_EQ(m_hierarchy.groups.size(), 2u);
    EXPECT_EQ(m_hierarchy.members.size(), 1u);
    EXPECT_EQ(m_hierarchy.membersByGroup.size(), 1u);
    EXPECT_EQ(m_hierarchy.usersByIdentity.size(), 1u);
    Modifier::ChildNameMap groupNames;
    Modifier::ChildNameMap userNames;
    modifier.BuildChildNameMaps(groupNames, userNames);
    EXPECT_THAT(groupNames.at(kStaffRoot), ElementsAre(testing::Pair("North", north)));
    EXPECT_EQ(userNames.size(), 1u);
    Modifier::SidIndex sids;
    modifier.FillSidIndex(sids);
    // Ann's SID went with her and Bob never had one, so Cid's is the one left.
    EXPECT_EQ(sids.size(), 1u);
    EXPECT_EQ(sids.begin()->SID, "S-3");
}

}  // namespace
}  // namespace Brix::Testing
