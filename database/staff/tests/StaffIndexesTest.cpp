/*
 * Checks how the in-memory staff hierarchy indexes its users by uuid, by group and by identity,
 * and which record wins when two share an identity. Load hands prepared records to InstallTree and
 * runs the lazy load under the hierarchy's mutex; the tests then read the resulting maps directly.
 * EraseMember and AddMember change those maps, which have to stay in step with one another. The
 * last test covers the filtering of console users' access rows by the same load.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "database/staff/tests/StaffTree.h"

namespace Brix::Testing
{
namespace
{

const std::string kRoot = "00000000-0000-0000-7021-000000000000";
const std::string kTeam = "00000000-0000-0000-0b01-000000000001";
// No staff group with this uuid is loaded, so a user placed in it is an orphan.
const std::string kOther = "00000000-0000-0000-0b01-000000000002";
const std::string kStaticGroup = "00000000-0000-0000-7001-000000000001";
const std::string kAdmin = "00000000-0000-0000-0b03-000000000001";

std::string UserUuid(int number)
{
    // The prefix leaves room for a single digit: 7 gives a text ending in 000000000007, while 10
    // would make it one character too long.
    return "00000000-0000-0000-0b02-00000000000" + std::to_string(number);
}

struct CIdentityCase
{
    const char* leftName;
    const char* leftSid;
    const char* rightName;
    const char* rightSid;
    int order;
};

TEST(StaffIdentityTest, IdentitiesCompareBySidOrElseByNameIgnoringCase)
{
    // A SID on either side decides alone: Alice and Bob with S-1 are equal, and an empty SID sorts
    // before S-1. The comparison is textual, not numeric, so S-2 comes after S-10 because '2' is
    // greater than '1'. Names count only when both SIDs are empty.
    const CIdentityCase cases[] = {
        {"Reception", "", "RECEPTION", "", 0},
        {"Reception", "", "Reception", "S-1", -1},
        {"Reception", "S-1", "Reception", "", 1},
        {"Alice", "S-1", "Bob", "S-1", 0},
        {"x", "S-1", "x", "S-10", -1},
        {"x", "S-2", "x", "S-10", 1},
        {"ab", "", "ABC", "", -1},
        {"b", "", "A", "", 1},
        // SIDs compare byte by byte, case included.
        {"x", "s-1", "x", "S-1", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StaffHierarchy::CompareUserIdentity({c.leftName, c.leftSid}, {c.rightName, c.rightSid}),
                  c.order)
            << c.leftName << "/" << c.leftSid << " against " << c.rightName << "/" << c.rightSid;
}

class StaffIndexesTest : public testing::Test
{
protected:
    void Load(std::vector<StaffUserPtr> users, std::vector<ConsoleUserPtr> consoleUsers = {})
    {
        InstallTree(m_hierarchy, {StaffGroup(kRoot, "", 1, "Staff"), StaffGroup(kTeam, kRoot, 2, "Team")},
                    std::move(users), std::move(consoleUsers));
        std::lock_guard lock(m_hierarchy.hierarchyMutex);
        m_hierarchy.LazyLoadHierarchy();
    }
    std::size_t IdentitiesIn(const std::string& group)
    {
        const auto found = m_hierarchy.usersByIdentity.find(Uuid(group));
        return found == m_hierarchy.usersByIdentity.end() ? 0 : found->second.size();
    }

    StaffHierarchy m_hierarchy{kRoot, nullptr};
};

TEST_F(StaffIndexesTest, UsersOfOneIdentityStayInTheTreeButOnlyOneInTheIdentityIndex)
{
    Load({StaffMember(UserUuid(1), kTeam, 11, "Reception"), StaffMember(UserUuid(2), kTeam, 12, "RECEPTION"),
          StaffMember(UserUuid(3), kTeam, 13, "Reception", "S-1")});

    EXPECT_EQ(m_hierarchy.members.size(), 3u);
    EXPECT_EQ(m_hierarchy.membersByGroup.at(Uuid(kTeam)).size(), 3u);
    // The two without SID share an identity; the one with a SID stands apart.
    EXPECT_EQ(IdentitiesIn(kTeam), 2u);
    const auto& byIdentity = m_hierarchy.usersByIdentity.at(Uuid(kTeam));
    // The one that comes later in the order of the users by uuid stays.
    boost::uuids::uuid later{};
    // The last user without SID in the map's own order is the expected survivor, so the test does
    // not assume that user 2 comes after user 1.
    for (const auto& [uuid, user] : m_hierarchy.members)
        if (user->SID.empty())
            later = uuid;
    EXPECT_EQ(byIdentity.at({"reception", ""})->uuid, later);
    EXPECT_EQ(byIdentity.at({"anything", "S-1"})->uuid, Uuid(UserUuid(3)));
    EXPECT_EQ(m_hierarchy.userPlaceholders.size(), 3u);
}

TEST_F(StaffIndexesTest, EraseMemberTakesTheUserOutOfItsThreeIndexes)
{
    Load({StaffMember(UserUuid(1), kTeam, 11, "Alice", "S-1"),
          StaffMember(UserUuid(2), kOther, 12, "Orphan")});
    const auto before = m_hierarchy.members.size();
    m_hierarchy.EraseMember(Uuid(UserUuid(9)));
    EXPECT_EQ(m_hierarchy.members.size(), before);

    m_hierarchy.EraseMember(Uuid(UserUuid(1)));
    EXPECT_EQ(m_hierarchy.members.count(Uuid(UserUuid(1))), 0u);
    // Alice was the only user in the group, so the group's entry itself must go and not stay
    // behind as an empty set.
    EXPECT_EQ(m_hierarchy.membersByGroup.count(Uuid(kTeam)), 0u);
    EXPECT_EQ(m_hierarchy.usersByIdentity.count(Uuid(kTeam)), 0u);
    // The placeholder entry is the modifier's to remove.
    EXPECT_EQ(m_hierarchy.userPlaceholders.count(Uuid(UserUuid(1))), 1u);

    // A user whose group was not loaded is indexed under lost and found.
    m_hierarchy.EraseMember(Uuid(UserUuid(2)));
    EXPECT_TRUE(m_hierarchy.members.empty());
    EXPECT_TRUE(m_hierarchy.membersByGroup.empty());
    EXPECT_TRUE(m_hierarchy.usersByIdentity.empty());
}

TEST_F(StaffIndexesTest, AddMemberIndexesTheUserAndTakesOverItsIdentity)
{
    Load({StaffMember(UserUuid(1), kTeam, 11, "Alice")});
    const auto newcomer = StaffMember(UserUuid(2), kTeam, 12, "ALICE");
    m_hierarchy.AddMember(newcomer);
    EXPECT_EQ(m_hierarchy.members.at(Uuid(UserUuid(2))), newcomer);
    EXPECT_EQ(m_hierarchy.membersByGroup.at(Uuid(kTeam)).size(), 2u);
    // Alice keeps her place in the other two indexes, but the identity without SID now leads to
    // the newcomer: the last one added wins, as on load.
    EXPECT_EQ(m_hierarchy.usersByIdentity.at(Uuid(kTeam)).at({"alice", ""}), newcomer);
}

TEST_F(StaffIndexesTest, ConsoleUsersKeepOnlyTheirRowsOnStaffGroups)
{
    const auto admin = ConsoleUser(kAdmin, {{kStaticGroup, true, true, true}, {kTeam, true, false, false}});
    const auto staticOnly = ConsoleUser(UserUuid(7), {{kStaticGroup, true, false, false}});
    const auto adminAgain = ConsoleUser(kAdmin, {{kRoot, true, true, true}});
    // The uuid of admin comes twice. The first record wins, which is why the row on kRoot from
    // adminAgain does not show up below.
    Load({}, {admin, staticOnly, adminAgain});

    const auto& kept = m_hierarchy.users.at(kAdmin);
    ASSERT_EQ(kept->groupRights.size(), 1u);
    EXPECT_EQ(kept->groupRights[0].group, Uuid(kTeam));
    // Row 1 of the source becomes row 0 here, because the row on kStaticGroup before it was
    // dropped.
    EXPECT_EQ(kept->groupRights[0].source, admin->accessRows[1].permissionSet);
    EXPECT_TRUE(kept->groupRights[0].read);
    EXPECT_FALSE(kept->groupRights[0].write);
    EXPECT_TRUE(kept->accessTypeRights.empty());
    EXPECT_TRUE(m_hierarchy.users.at(UserUuid(7))->groupRights.empty());
    // The records the loader handed over are left as they were.
    EXPECT_TRUE(admin->groupRights.empty());
}

}  // namespace
}  // namespace Brix::Testing
