/*
 * Tests when the staff tree and the console users are read from the database, and when they are
 * read again. A hierarchy starts empty and loads at its first access; the counters of the loaders
 * tell how often that happened. Failing loads, orphaned and duplicate records, and works that end
 * in a rollback or a commit are each followed by another access, whose answers and counts show
 * whether memory or the database was used.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "database/staff/UniqueModifier.h"
#include "database/staff/testing/StaffDatabase.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Testing
{
namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using testing::ThrowsMessage;

boost::uuids::uuid U(const std::string& text)
{
    return boost::uuids::string_generator()(text);
}

const std::string kGroupA = StaffUuid("0a01", 1);
const std::string kGroupB = StaffUuid("0a01", 2);
const std::string kOrphanGroup = StaffUuid("0a01", 3);
// No test adds a row for this uuid; the orphans name it as their parent.
const std::string kMissingGroup = StaffUuid("0a01", 99);
const std::string kAlice = StaffUuid("0a02", 1);
const std::string kBob = StaffUuid("0a02", 2);
const std::string kOrphanUser = StaffUuid("0a02", 3);
const std::string kAdmin = StaffUuid("0a03", 1);

// The database is installed once per suite because that is the costly part, and is emptied before
// each test. The hierarchy is a plain member, so each test gets a new one with nothing loaded.
class StaffHierarchyLoadingTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_db = new CStaffDatabase("brixstaffload"); }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }

    void SetUp() override
    {
        // Stale rows are removed before the loaders are installed, and installing them sets both
        // counters to zero. Nothing is read yet, so a test can still seed rows or wrap a loader.
        s_db->Clear();
        s_db->InstallLoaders(m_hierarchy);
    }

    // Staff holds A, which holds B. Alice is in A with a SID, Bob in B without one, and one group
    // and one user point to a parent that is missing. The console user may read from the root
    // down.
    static void SeedTree()
    {
        s_db->AddGroup(kStaffRoot, "", 1, "Staff");
        s_db->AddGroup(kGroupA, kStaffRoot, 2, "A");
        s_db->AddGroup(kGroupB, kGroupA, 3, "B");
        s_db->AddGroup(kOrphanGroup, kMissingGroup, 4, "Orphan");
        s_db->AddUser(kAlice, kGroupA, 11, "Alice", "S-1-5-21-1");
        s_db->AddUser(kBob, kGroupB, 12, "Bob");
        s_db->AddUser(kOrphanUser, kMissingGroup, 13, "Orphan user");
        s_db->AddConsoleUser(kAdmin, {{kStaffRoot, true, false, false}});
    }

    std::vector<std::string> VisibleUsers(const std::string& user)
    {
        std::unordered_map<std::int32_t, std::vector<std::string>> visible;
        m_hierarchy.CollectVisibleUserUuids(user, visible);
        auto list = visible.at(CStaffUser::kObjectType);
        // Sorted because the order in which the hierarchy collects users is not part of what is
        // tested.
        std::sort(list.begin(), list.end());
        return list;
    }

    static CStaffDatabase* s_db;
    CStaffUserGroupHierarchy m_hierarchy{kStaffRoot, nullptr};
};

CStaffDatabase* StaffHierarchyLoadingTest::s_db = nullptr;

TEST_F(StaffHierarchyLoadingTest, OrphansHangBelowLostAndFoundOutOfReachOfTheRoot)
{
    SeedTree();
    // This first access loads the tree and the users, so the indexes can be examined directly
    // afterwards.
    EXPECT_TRUE(m_hierarchy.HasUser(kAdmin));

    EXPECT_EQ(m_hierarchy.groups.at(U(kOrphanGroup))->parentUuid, U(kLostAndFound));
    // The missing parent has no numeric id to offer, so the orphan's parent id is 0.
    EXPECT_EQ(m_hierarchy.groups.at(U(kOrphanGroup))->parentId, 0);
    EXPECT_EQ(m_hierarchy.members.at(U(kOrphanUser))->parentUuid, U(kLostAndFound));
    EXPECT_EQ(m_hierarchy.membersByGroup.at(U(kLostAndFound)).size(), 1u);
    EXPECT_EQ(m_hierarchy.members.at(U(kAlice))->SID, "S-1-5-21-1");
    // Read on the root reaches every user of the tree but not the orphan.
    EXPECT_EQ(VisibleUsers(kAdmin), (std::vector<std::string>{kAlice, kBob}));
    std::vector<CAccessibleStaffGroup> groups;
    m_hierarchy.GetGroupsByUser(kAdmin, groups);
    // Staff, A and B; the orphan group is not below the root and so is not counted.
    EXPECT_EQ(groups.size(), 3u);
}

TEST_F(StaffHierarchyLoadingTest, TheFirstRecordOfAUuidWins)
{
    SeedTree();
    // A copy of the installed loader, taken before the member is replaced; the wrapper calls it,
    // and calling the member instead would call itself without end.
    auto fromDatabase = m_hierarchy.hierarchyLoader;
    m_hierarchy.hierarchyLoader = [&](auto& groups, auto& users)
    {
        fromDatabase(groups, users);
        // Copies of the first records with the same uuid but another name, appended at the end so
        // that they arrive second.
        auto group = std::make_shared<CStaffUserGroup>(*groups.front());
        group->name = "Second";
        auto user = std::make_shared<CStaffUser>(*users.front());
        user->name = "Second";
        groups.push_back(group);
        users.push_back(user);
    };
    // Constructing the modifier is what triggers the load through the wrapper.
    CStaffUserGroupHierarchy::CUniqueModifier modifier(m_hierarchy);

    for (const auto& [uuid, group] : m_hierarchy.groups)
        EXPECT_NE(group->name, "Second");
    for (const auto& [uuid, user] : m_hierarchy.members)
        EXPECT_NE(user->name, "Second");
    // Each group has one entry below its parent. A duplicate left in this index alone would make
    // it larger than the map by uuid.
    EXPECT_EQ(m_hierarchy.childGroupsByParentUuid.size(), m_hierarchy.groups.size());
    std::size_t inGroups = 0;
    for (const auto& [group, users] : m_hierarchy.membersByGroup)
        inGroups += users.size();
    // Alice, Bob and the orphan user; a duplicate that had slipped in would make four.
    EXPECT_EQ(inGroups, 3u);
}

// A failed load leaves the tree unloaded, so the next access tries again instead of working on
// half a tree.
TEST_F(StaffHierarchyLoadingTest, AMissingRootFailsEveryLoadUntilItIsThere)
{
    s_db->AddGroup(kGroupA, kStaffRoot, 2, "A");
    s_db->AddConsoleUser(kAdmin, {{kGroupA, true, false, false}});

    for (int attempt = 1; attempt <= 2; ++attempt)
    {
        EXPECT_THAT([&] { CStaffUserGroupHierarchy::CUniqueModifier modifier(m_hierarchy); },
                    ThrowsMessage<std::runtime_error>("LazyLoadHierarchy: rootStaticGroup is missing"));
        EXPECT_EQ(s_db->HierarchyLoads(), attempt);
        // The failed modifier left the lock free.
        ASSERT_TRUE(m_hierarchy.hierarchyMutex.try_lock());
        m_hierarchy.hierarchyMutex.unlock();
    }
    EXPECT_THAT([&] { m_hierarchy.HasUser(kAdmin); },
                ThrowsMessage<std::runtime_error>("LazyLoadHierarchy: rootStaticGroup is missing"));

    s_db->AddGroup(kStaffRoot, "", 1, "Staff");
    EXPECT_TRUE(m_hierarchy.HasUser(kAdmin));
    EXPECT_TRUE(m_hierarchy.HasUser(kAdmin));
    // Two failed modifiers, one failed HasUser and the first successful HasUser make four loads;
    // the last call finds the tree in memory.
    EXPECT_EQ(s_db->HierarchyLoads(), 4);
    // The users are read after the tree, so the three failed attempts never got as far as their
    // loader.
    EXPECT_EQ(s_db->UsersLoads(), 1);
}

// The two parts are loaded independently: the tree read before the failure is kept, and the retry
// reads the users alone.
TEST_F(StaffHierarchyLoadingTest, AFailingUsersLoadIsRetriedWithoutReloadingTheTree)
{
    SeedTree();
    auto fromDatabase = m_hierarchy.usersLoader;
    bool failing = true;
    m_hierarchy.usersLoader = [&](auto& loaded)
    {
        if (failing)
            throw std::runtime_error("users are not readable");
        fromDatabase(loaded);
    };
    EXPECT_THAT([&] { m_hierarchy.HasUser(kAdmin); },
                ThrowsMessage<std::runtime_error>("users are not readable"));
    failing = false;
    EXPECT_TRUE(m_hierarchy.HasUser(kAdmin));
    EXPECT_EQ(s_db->HierarchyLoads(), 1);
}

TEST_F(StaffHierarchyLoadingTest, NameMapsAndTheSidIndexFollowTheLoadedTree)
{
    SeedTree();
    // The modifier lives inside the lambda, so its lock is released before the next one is
    // created. The text joins the user in B, the group in A and the SID index in order of SID.
    const auto Built = [&]
    {
        CStaffUserGroupHierarchy::CUniqueModifier modifier(m_hierarchy);
        CStaffUserGroupHierarchy::CUniqueModifier::ChildNameMap groupNames, userNames;
        modifier.BuildChildNameMaps(groupNames, userNames);
        CStaffUserGroupHierarchy::CUniqueModifier::SidIndex sids;
        modifier.FillSidIndex(sids);
        std::string text = userNames[kGroupB].begin()->first + " in " + groupNames[kGroupA].begin()->first;
        for (const auto& entry : sids.get<CStaffUserGroupHierarchy::CUniqueModifier::BySid>())
            text += "; " + entry.SID + " " + entry.uuid;
        return text;
    };
    // Bob has no SID and so does not appear in the index.
    EXPECT_EQ(Built(), "Bob in B; S-1-5-21-1 " + kAlice);

    // A rolled-back work has the next modifier read the tree again.
    ExecuteOn(s_db->Cs(), "DELETE FROM tbl_staff_user WHERE staff_user_id = 12");
    // The same uuid returns with another name and a SID. The tree in memory still says Bob until
    // something has it read again.
    s_db->AddUser(kBob, kGroupB, 12, "Robert", "S-1-5-21-0");
    {
        CStaffUserGroupHierarchy::CUniqueModifier modifier(m_hierarchy);
        // Declared after the modifier and therefore destroyed first: it ends without a commit, and
        // so rolls back, while the modifier still holds the lock.
        CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "StaffInvalidation", nullptr, nullptr);
        modifier.RegisterHierarchyInvalidator(work);
    }
    // The SID ending in 0 sorts before the one ending in 1, so Robert is listed ahead of Alice.
    EXPECT_EQ(Built(), "Robert in B; S-1-5-21-0 " + kBob + "; S-1-5-21-1 " + kAlice);
}

/// A change made in memory and in the database inside a work: the work's
/// rollback has the part reloaded from the database at the next access, a
/// commit keeps what the modifier made.
struct CEndOfWork
{
    const char* name;
    bool usersPart;
    bool commit;
};

// Lets GoogleTest show the case by name instead of printing the bytes of the struct.
void PrintTo(const CEndOfWork& end, std::ostream* out)
{
    *out << end.name;
}

class StaffHierarchyInvalidationTest : public StaffHierarchyLoadingTest,
                                       public testing::WithParamInterface<CEndOfWork>
{
};

// Changes memory and database in different ways, so that the later answers reveal which was used.
// Constructing the modifier reads both parts once; a count of 2 at the end therefore means a
// reload, and the part that was not registered must stay at 1.
TEST_P(StaffHierarchyInvalidationTest, RollbackReloadsThePartAndCommitKeepsIt)
{
    SeedTree();
    const auto end = GetParam();
    const std::string carol = StaffUuid("0a02", 4);
    {
        CStaffUserGroupHierarchy::CUniqueModifier modifier(m_hierarchy);
        CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "StaffInvalidation", nullptr, nullptr);
        if (end.usersPart)
        {
            modifier.RegisterUsersInvalidator(work);
            // A work takes one callback per name, so a second registration in the same work is
            // refused.
            EXPECT_THAT([&] { modifier.RegisterUsersInvalidator(work); },
                        ThrowsMessage<std::runtime_error>(
                            "AddTransactionCallback: Callback with such name already exist"));
            // The comment text must match the one AddConsoleUser writes, otherwise the update
            // touches no row.
            work.GetConnection().direct_exec(
                "UPDATE tbl_security_users SET disabled = 1 WHERE user_comment = 'staff hierarchy test'");
            m_hierarchy.SetUsers({});
        }
        else
        {
            modifier.RegisterHierarchyInvalidator(work);
            EXPECT_THAT([&] { modifier.RegisterHierarchyInvalidator(work); },
                        ThrowsMessage<std::runtime_error>(
                            "AddTransactionCallback: Callback with such name already exist"));
            work.GetConnection().direct_exec(
                ("UPDATE tbl_staff_user SET name = 'Alicia' WHERE staff_user_uuid = "
                 "UNHEX(REPLACE('" +
                 kAlice + "', '-', ''))")
                    .c_str());
            // Carol exists in memory alone. After a commit she is still found there; after a
            // rollback the tree is read from the database, which has no such row.
            auto user = std::make_shared<CStaffUser>();
            user->uuid = U(carol);
            user->parentUuid = U(kGroupA);
            user->id = 14;
            user->name = "Carol";
            m_hierarchy.AddMember(user);
        }
        // Without this call the work rolls back when the block ends.
        if (end.commit)
            work.Commit();
    }

    // Runs after the block, once the modifier has released its lock, and is the access that
    // reloads whatever the rollback marked.
    const bool stillThere = m_hierarchy.HasUser(kAdmin);
    std::vector<std::int32_t> ids;
    std::vector<boost::uuids::uuid> unknown;
    m_hierarchy.ResolveUserIds({U(carol)}, ids, unknown);
    if (end.usersPart)
    {
        // The users part was emptied in memory and disabled in the database.
        EXPECT_EQ(stillThere, !end.commit);
        EXPECT_EQ(s_db->UsersLoads(), end.commit ? 1 : 2);
        EXPECT_EQ(s_db->HierarchyLoads(), 1);
    }
    else
    {
        EXPECT_TRUE(stillThere);
        EXPECT_EQ(ids.size(), end.commit ? 1u : 0u);
        // Committed: the tree is not read again, so the rename made only in
        // the database is not seen; rolled back: the reload reads the old name.
        EXPECT_EQ(m_hierarchy.members.at(U(kAlice))->name, "Alice");
        EXPECT_EQ(s_db->HierarchyLoads(), end.commit ? 1 : 2);
        EXPECT_EQ(s_db->UsersLoads(), 1);
    }
}

// The name generator makes each case readable in the test's name, so the names must keep to
// letters, digits and underscores and differ from one another.
INSTANTIATE_TEST_SUITE_P(Ends, StaffHierarchyInvalidationTest,
                         testing::Values(CEndOfWork{"TreeRolledBack", false, false},
                                         CEndOfWork{"TreeCommitted", false, true},
                                         CEndOfWork{"UsersRolledBack", true, false},
                                         CEndOfWork{"UsersCommitted", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Brix::Testing
