/*
 * Checks how grants on groups become access levels and then access list rows. Each test puts
 * grants into a fresh tree, builds the user's rights table from them, and then either asks for a
 * level or passes the table with object placements to BuildUserAcl. Most rules are kept as tables
 * of cases, where a new rule needs only a new entry. The order matters: a grant has to be in the
 * tree before the rights table is built from it.
 */
#include <gtest/gtest.h>

#include "database/hierarchy/tests/AccessTree.h"

namespace
{
using namespace Brix::Testing::AccessTree;

// One question to GetAccessLevel. The levels are -1 for no grant found, 0 for a grant without
// flags, 1 for read, 2 for use and 3 for write, so the maximum of two levels is the stronger
// right.
struct LevelCase
{
    const char* what;
    std::vector<CGrant> grants;
    std::string accessType;
    std::string group;
    // When set, the answer is the highest level found in the root's tree, wherever the asked group
    // lies: use on kA1 gives 2 even when kB is asked.
    bool treeWide;
    std::int32_t expected;
};

TEST(AccessRightsTest, LevelsAreInheritedDownTheTreeAndCombinedByMaximum)
{
    // An access type that no case grants, to show that a grant on kGroups does not answer for
    // another type.
    const std::string other = "00000000-0000-0000-7004-000000000014";
    // kA1 lies below kA, and a level is the maximum on the way from the asked group up to the
    // root. With write on kA1 and read on kA, asking kA1 sees 3 and 1 and gives 3, while asking kA
    // sees just 1. The last two cases set the two searches apart: the tree-wide one follows the
    // links by id and misses kStray, the upward one follows uuids and gets from kStray to the
    // grant on kLost.
    const LevelCase cases[] = {
        {"no entry at all", {}, kGroups, kA1, false, -1},
        {"a grant reaches the child group", {Read(kA, kGroups)}, kGroups, kA1, false, 1},
        {"a grant on the root reaches every group", {Write(kRoot, kGroups)}, kGroups, kStray, false, 3},
        {"a grant does not reach the parent", {Write(kA1, kGroups)}, kGroups, kA, false, -1},
        {"a grant does not reach a sibling", {Write(kA, kGroups)}, kGroups, kB, false, -1},
        {"a grant is for its access type only", {Write(kA, kGroups)}, other, kA1, false, -1},
        {"grants on the chain combine by maximum",
         {Write(kA1, kGroups), Read(kA, kGroups)},
         kGroups,
         kA1,
         false,
         3},
        {"the lower grant above stays where it is",
         {Write(kA1, kGroups), Read(kA, kGroups)},
         kGroups,
         kA,
         false,
         1},
        {"two grants of one group resolve to the higher",
         {Read(kA, kGroups), Write(kA, kGroups), Use(kA, kGroups)},
         kGroups,
         kA,
         false,
         3},
        {"use alone is level two", {{kA, kGroups, false, true, false}}, kGroups, kA, false, 2},
        {"a grant without flags is level zero", {{kA, kGroups, false, false, false}}, kGroups, kA1, false, 0},
        {"a grant on an unknown group is dropped",
         {Write(kUnknownGroup, kGroups)},
         kGroups,
         kUnknownGroup,
         false,
         -1},
        {"an unknown group resolves to nothing", {Write(kRoot, kGroups)}, kGroups, kUnknownGroup, false, -1},
        {"tree-wide finds a grant anywhere below the root", {Use(kA1, kPolicies)}, kPolicies, kB, true, 2},
        {"tree-wide takes the maximum",
         {Use(kA1, kPolicies), Write(kB, kPolicies)},
         kPolicies,
         kRoot,
         true,
         3},
        {"tree-wide skips groups not linked to the root by id",
         {Write(kStray, kPolicies)},
         kPolicies,
         kRoot,
         true,
         -1},
        {"upward still walks those by uuid", {Write(kLost, kPolicies)}, kPolicies, kStray, false, 3},
    };
    for (const auto& c : cases)
    {
        // A new tree for each case keeps the grants of one case from raising the levels of the
        // next.
        CAccessTree tree;
        tree.GrantAll(kAlice, c.grants);
        const UserRightsTable rights = BuildUserRightsTable(tree.map, tree.User(kAlice));
        EXPECT_EQ(GetAccessLevel(tree.map, rights, c.accessType, U(c.group), c.treeWide), c.expected)
            << c.what;
    }
}

TEST(AccessRightsTest, RightsTableHoldsTheHighestLevelPerGroupIdAndAccessType)
{
    CAccessTree tree;
    tree.Grant(kAlice, Read(kA, kGroups));
    tree.Grant(kAlice, Write(kA, kGroups));
    tree.Grant(kAlice, Use(kA, kGroups));
    tree.Grant(kAlice, Use(kA1, kPolicies));
    tree.Grant(kAlice, Write(kUnknownGroup, kPolicies));
    // The levels 1, 3 and 2 granted on kA leave 3, so neither the first nor the last grant
    // decides. Group 11 holds its own grant alone: what it inherits from group 10 is worked out by
    // GetAccessLevel and not stored here. The grant on the unknown group leaves no entry.
    const UserRightsTable expected = {{10, {{kGroups, 3}}}, {11, {{kPolicies, 2}}}};
    EXPECT_EQ(BuildUserRightsTable(tree.map, tree.User(kAlice)), expected);
}

/// One placed object and the rights the user is expected to get on it:
/// "" no row, "r" read, "ru" read and use, "ruw" all three.
struct AclCase
{
    const char* what;
    std::string user;
    std::vector<CGrant> grants;
    // Selects the access types that can give rights on the object: kGroups counts for type 11 and
    // kPolicies for type 80, while type 54 has none and so gets no row even with write on the
    // root.
    std::int32_t objectType;
    // Matters for tasks, triggers and policies, where it can add an access type or limit the
    // rights.
    std::int32_t objectSubtype;
    std::string object;
    // The group the object is placed in, from which the rights are inherited upward. With an
    // unknown group, a grant on the root does not help.
    std::string group;
    std::string expected;
};

// Looks at the first row alone; the caller checks separately that one placement gave at most one
// row.
std::string Rights(const std::vector<std::shared_ptr<CObjectAcl>>& rows)
{
    if (rows.empty())
        return "";
    const CObjectAcl& row = *rows.front();
    return std::string(row.read ? "r" : "") + (row.use ? "u" : "") + (row.write ? "w" : "");
}

// Fills the last two parts of a uuid whose other digits are zero: "7019" and "000000000034" give
// 00000000-0000-0000-7019-000000000034.
std::string Object(const char* series, const char* number)
{
    return std::string("00000000-0000-0000-") + series + "-" + number;
}

TEST(AccessRightsTest, AccessListRowsFollowTheObjectRules)
{
    const std::string computer = kComputerA1;
    // A policy without special rules. With write on kA1 it gets no row in kB, where fallbackPolicy
    // gets "ruw" from the same grant.
    const std::string policy = Object("0000", "0000000000e1");
    // When the policy's own group gives no level above 0, the tree-wide level is used instead. Use
    // on kA1 then gives just "r" in kB and write gives "ruw", or "ru" for subtype 1. Read on kB
    // itself is enough to stop the fallback, so write on kA1 adds nothing there. Grants outside
    // the root's tree do not count, and the system user gets no fallback.
    const std::string fallbackPolicy = Object("7019", "000000000034");
    // This uuid is kept from kAlice even with write on the root, although subtype 2 is open to
    // users for other policies.
    const std::string systemPolicy = Object("7019", "000000000031");
    // Also stands in for server tasks and triggers, as those rules look at type and subtype. The
    // subtype is added to a base to get a further access type: 1000 for type 40, 2000 for type 50
    // and 3000 for type 60. Client task subtype 123 is thus granted by ...2123 and subtype 0 by
    // ...2000, while -1 has no such access type. Type 40 with subtype 7 instead takes the fixed
    // type ending in 37, and a grant on the one ending in 17 does not reach it.
    const std::string clientTask = Object("0000", "0000000000e2");
    // Levels 1, 2 and 3 become "r", "ru" and "ruw"; level 0 gives no row. Rules tied to a uuid or
    // subtype then narrow or widen this. A user always reads his own account, even from an unknown
    // group and without grants. Write on a policy of subtype 1 is cut to "ru" for a user, and
    // subtype 0 gives him no row. Of the listed permission sets, ...06 is writable by the system
    // user alone, ...07 stays at "r" even for him, and ...0c has no row.
    const AclCase cases[] = {
        // Inheritance of the object's group.
        {"read on a parent group", kAlice, {Read(kA, kGroups)}, 11, 0, computer, kA1, "r"},
        {"write on the group", kAlice, {Write(kA1, kGroups)}, 11, 0, computer, kA1, "ruw"},
        {"no right from a child group", kAlice, {Write(kA1, kGroups)}, 11, 0, computer, kA, ""},
        {"a grant without flags gives no row",
         kAlice,
         {{kA1, kGroups, false, false, false}},
         11,
         0,
         computer,
         kA1,
         ""},
        {"an object of an unknown group",
         kAlice,
         {Write(kRoot, kGroups)},
         11,
         0,
         computer,
         kUnknownGroup,
         ""},
        {"a type without access types", kAlice, {Write(kRoot, kGroups)}, 54, 0, computer, kA1, ""},
        // The user's own account.
        {"his own account without rights", kAlice, {}, 20, 0, kAlice, kUnknownGroup, "r"},
        {"someone else's account without rights", kAlice, {}, 20, 0, kSystem, kRoot, ""},
        {"his own account with rights",
         kAlice,
         {Write(kRoot, Object("7004", "000000000002"))},
         20,
         0,
         kAlice,
         kA,
         "ruw"},
        {"accounts of subtype 0 use only the fixed access type",
         kAlice,
         {Write(kRoot, Object("7004", "000000000003"))},
         20,
         0,
         kSystem,
         kA,
         ""},
        // Subtype access types of tasks and triggers.
        {"client task by its type", kAlice, {Use(kA, kClientTasks)}, 50, 5, clientTask, kA1, "ru"},
        {"client task by its subtype",
         kAlice,
         {Write(kA, Object("7004", "000000002123"))},
         50,
         123,
         clientTask,
         kA1,
         "ruw"},
        {"client task of another subtype",
         kAlice,
         {Write(kA, Object("7004", "000000002123"))},
         50,
         5,
         clientTask,
         kA1,
         ""},
        {"client task of a negative subtype",
         kAlice,
         {Write(kA, Object("7004", "000000002000"))},
         50,
         -1,
         clientTask,
         kA1,
         ""},
        {"client task of subtype 0",
         kAlice,
         {Write(kA, Object("7004", "000000002000"))},
         50,
         0,
         clientTask,
         kA1,
         "ruw"},
        {"server task by its subtype",
         kAlice,
         {Use(kA, Object("7004", "000000001012"))},
         40,
         12,
         clientTask,
         kA,
         "ru"},
        {"server trigger by its subtype",
         kAlice,
         {Read(kA, Object("7004", "000000003007"))},
         60,
         7,
         clientTask,
         kA,
         "r"},
        {"internal server task by its fixed type",
         kAlice,
         {Read(kA, Object("7004", "000000000037"))},
         40,
         7,
         clientTask,
         kA,
         "r"},
        {"internal server task not by the type's own",
         kAlice,
         {Read(kA, Object("7004", "000000000017"))},
         40,
         7,
         clientTask,
         kA,
         ""},
        {"the system user's client task is his alone",
         kAlice,
         {Write(kRoot, kClientTasks)},
         50,
         1,
         Object("7005", "00000000001b"),
         kRoot,
         ""},
        {"the system user's client task for him",
         kSystem,
         {Write(kRoot, kClientTasks)},
         50,
         1,
         Object("7005", "00000000001b"),
         kRoot,
         "ruw"},
        // Policies.
        {"policy with write", kAlice, {Write(kA, kPolicies)}, 80, 2, policy, kA1, "ruw"},
        {"policy of subtype 1 is never written by a user",
         kAlice,
         {Write(kA, kPolicies)},
         80,
         1,
         policy,
         kA1,
         "ru"},
        {"policy of subtype 1 for the system user",
         kSystem,
         {Write(kA, kPolicies)},
         80,
         1,
         policy,
         kA1,
         "ruw"},
        {"policy of subtype 0 is the system user's", kAlice, {Write(kA, kPolicies)}, 80, 0, policy, kA1, ""},
        {"policy of subtype 0 for the system user", kSystem, {Read(kA, kPolicies)}, 80, 0, policy, kA1, "r"},
        {"system-only policy", kAlice, {Write(kRoot, kPolicies)}, 80, 2, systemPolicy, kRoot, ""},
        {"system-only policy for the system user",
         kSystem,
         {Write(kRoot, kPolicies)},
         80,
         2,
         systemPolicy,
         kRoot,
         "ruw"},
        {"fallback policy with use elsewhere is read",
         kAlice,
         {Use(kA1, kPolicies)},
         80,
         2,
         fallbackPolicy,
         kB,
         "r"},
        {"fallback policy with write elsewhere",
         kAlice,
         {Write(kA1, kPolicies)},
         80,
         2,
         fallbackPolicy,
         kB,
         "ruw"},
        {"fallback policy with level zero in its group",
         kAlice,
         {{kB, kPolicies, false, false, false}, Write(kA1, kPolicies)},
         80,
         2,
         fallbackPolicy,
         kB,
         "ruw"},
        {"fallback policy where its group gives read",
         kAlice,
         {Read(kB, kPolicies), Write(kA1, kPolicies)},
         80,
         2,
         fallbackPolicy,
         kB,
         "r"},
        {"fallback policy of subtype 1 with write elsewhere",
         kAlice,
         {Write(kA1, kPolicies)},
         80,
         1,
         fallbackPolicy,
         kB,
         "ru"},
        {"no fallback for the system user", kSystem, {Write(kA1, kPolicies)}, 80, 2, fallbackPolicy, kB, ""},
        {"no fallback for other policies", kAlice, {Write(kA1, kPolicies)}, 80, 2, policy, kB, ""},
        {"no fallback beyond the root's tree",
         kAlice,
         {Write(kStray, kPolicies)},
         80,
         2,
         fallbackPolicy,
         kB,
         ""},
        // Permission sets and security groups.
        {"built-in permission set read only",
         kAlice,
         {Write(kRoot, Object("7004", "000000000001"))},
         23,
         0,
         Object("7009", "000000000006"),
         kRoot,
         "r"},
        {"built-in permission set for the system user",
         kSystem,
         {Write(kRoot, Object("7004", "000000000001"))},
         23,
         0,
         Object("7009", "000000000006"),
         kRoot,
         "ruw"},
        {"read-only permission set also for the system user",
         kSystem,
         {Write(kRoot, Object("7004", "000000000001"))},
         23,
         0,
         Object("7009", "000000000007"),
         kRoot,
         "r"},
        {"hidden permission set",
         kSystem,
         {Write(kRoot, Object("7004", "000000000001"))},
         23,
         0,
         Object("7009", "00000000000c"),
         kRoot,
         ""},
        {"read-only security group",
         kSystem,
         {Write(kRoot, Object("7004", "000000000002"))},
         21,
         0,
         Object("7010", "000000000004"),
         kRoot,
         "r"},
        {"hidden security group",
         kSystem,
         {Write(kRoot, Object("7004", "000000000002"))},
         21,
         0,
         Object("7010", "000000000005"),
         kRoot,
         ""},
        {"other security group",
         kAlice,
         {Use(kRoot, Object("7004", "000000000002"))},
         21,
         0,
         Object("7010", "000000000009"),
         kRoot,
         "ru"},
    };
    for (const auto& c : cases)
    {
        CAccessTree tree;
        tree.GrantAll(c.user, c.grants);
        // The table holds levels but not whose they are, so BuildUserAcl also gets the user's uuid
        // text; both have to be of the same user, since several rules depend on who asks.
        const UserRightsTable rights = BuildUserRightsTable(tree.map, tree.User(c.user));
        // The object and group ids are left unset here: the rules under test find the group by its
        // uuid.
        const auto placement = std::make_shared<CObjectPlacement>();
        placement->objectType = c.objectType;
        placement->objectSubtype = c.objectSubtype;
        placement->objectUuid = U(c.object);
        placement->groupUuid = U(c.group);
        std::vector<std::shared_ptr<CObjectAcl>> rows;
        BuildUserAcl(tree.map, c.user, rights, {placement}, rows);
        // One placement gives one row or none, even when several access types grant rights on it.
        EXPECT_LE(rows.size(), 1u) << c.what;
        EXPECT_EQ(Rights(rows), c.expected) << c.what;
    }
}

TEST(AccessRightsTest, AccessListRowsCarryThePlacementAndFollowItsOrder)
{
    CAccessTree tree;
    // kA1 inherits from kA and kB does not, so of the three placements below the first and the
    // last get rows.
    tree.Grant(kAlice, Use(kA, kGroups));
    const UserRightsTable rights = BuildUserRightsTable(tree.map, tree.User(kAlice));
    std::vector<std::shared_ptr<CObjectPlacement>> placements;
    // The elements of a braced list must share one type, hence the explicit std::string around
    // kA1. The third entry is the group kA1 as an object placed in kA.
    for (const auto& [id, uuid, group] : {std::tuple{7, kComputerA1, kA1}, std::tuple{8, kComputerB, kB},
                                          std::tuple{9, std::string(kA1), kA}})
    {
        auto placement = std::make_shared<CObjectPlacement>();
        placement->objectId = id;
        placement->objectUuid = U(uuid);
        placement->objectType = id == 9 ? 10 : 11;
        placement->objectSubtype = 3;
        // 70, 80 and 90 differ from the ids of the groups in the tree, where kA1 has 11. The 70
        // expected below therefore shows that the group id is copied from the placement and not
        // looked up.
        placement->groupId = id * 10;
        placement->groupUuid = U(group);
        placements.push_back(placement);
    }
    // The row present beforehand must survive, so the new rows start at index 1.
    std::vector<std::shared_ptr<CObjectAcl>> rows = {std::make_shared<CObjectAcl>()};
    BuildUserAcl(tree.map, kAlice, rights, placements, rows);

    // An ASSERT, as the checks below index rows[1] and rows[2] and must not run on a shorter list.
    ASSERT_EQ(rows.size(), 3u) << "the rows are appended; the computer in B gets none";
    const CObjectAcl& computer = *rows[1];
    EXPECT_EQ(computer.objectId, 7);
    EXPECT_EQ(computer.objectUuid, U(kComputerA1));
    EXPECT_EQ(computer.objectType, 11);
    EXPECT_EQ(computer.groupId, 70);
    EXPECT_EQ(computer.groupUuid, U(kA1));
    // The placement has no hierarchy range, and -1 is what the row gets for both ends.
    EXPECT_EQ(computer.hierarchyStart, -1);
    EXPECT_EQ(computer.hierarchyEnd, -1);
    EXPECT_EQ(computer.userUuid, U(kAlice));
    EXPECT_EQ(computer.userUuidText, kAlice);
    EXPECT_TRUE(computer.read && computer.use && !computer.write);
    EXPECT_EQ(rows[2]->objectId, 9);
    EXPECT_EQ(rows[2]->objectType, 10);
}

TEST(AccessRightsTest, AnAccessListBuildOfAMalformedUserFailsWithoutRows)
{
    CAccessTree tree;
    tree.Grant(kAlice, Write(kRoot, kGroups));
    // Built for a valid user with write on the root, so that the placement would give a row and
    // the malformed text is the sole reason for the failure.
    const UserRightsTable rights = BuildUserRightsTable(tree.map, tree.User(kAlice));
    auto placement = std::make_shared<CObjectPlacement>();
    placement->objectType = 11;
    placement->groupUuid = U(kRoot);
    std::vector<std::shared_ptr<CObjectAcl>> rows;
    EXPECT_THROW(BuildUserAcl(tree.map, "not a user", rights, {placement}, rows), std::runtime_error);
    // The user text has to be parsed before a row is appended, so that a failed build leaves the
    // caller's list as it was.
    EXPECT_TRUE(rows.empty());
}

}  // namespace
