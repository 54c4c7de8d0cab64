/*
 * Runs the access list build against a real MySQL database and checks three places together: the
 * table tbl_objects_acl, the published map that readers use, and the working copy a modifier
 * changes. Each test first seeds the tables and then performs a first build. After that it opens a
 * unique modifier and a transaction, registers the one in the other, changes the tree or the
 * tables, and commits or lets the work end. The commit is what rebuilds the rows when needed and
 * publishes the copy. The tests therefore compare the state before and after it, down to the
 * identity of the shared tables.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <boost/uuid/uuid_io.hpp>
#include <map>
#include <set>
#include <thread>

#include "database/hierarchy/UniqueModifier.h"
#include "database/hierarchy/testing/AccessSeed.h"
#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "database/hierarchy/tests/AclTestHierarchy.h"
#include "database/transactions/TransactionWork.h"

namespace
{
using namespace Brix::Testing::Acl;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Testing::CAccessSeed;

using CUniqueModifier = CHierarchyMap::CUniqueModifier;

/// A user of no permission set, new to the access list.
const std::string kCarl = "00000000-0000-0000-0000-00000000c001";
/// The permission sets of Ann and Bob.
constexpr int kAnnsSet = 20;
// Each set belongs to one user, so revoking or widening it changes the rights of that user alone.
constexpr int kBobsSet = 21;

/// What a reader of the published map can see, in one comparable value.
struct CPublishedState
{
    // Groups and computers are stored as "uuid<parent uuid", so a move to another parent shows up
    // as a difference as well as an addition or a removal.
    std::set<std::string> groups;
    std::set<std::string> computers;
    std::set<std::string> computerNames;
    std::set<std::string> templates;
    std::set<std::string> users;
    std::set<std::string> aclUsers;
    // Kept only as identities and not dereferenced. A table that was replaced by another one with
    // equal content still makes two states differ.
    const void* userRights = nullptr;
    const void* objectAcl = nullptr;
    std::map<std::string, std::set<std::string>> rows;
    bool operator==(const CPublishedState&) const = default;

    /// Read under the map's lock, as every reader does.
    static CPublishedState Of(CHierarchyMap& map)
    {
        // Held until the state is complete, so that all the fields come from one moment and not
        // from both sides of a publication.
        std::lock_guard lock(map.hierarchyMutex);
        CPublishedState state;
        for (const auto& [uuid, group] : map.groups)
            state.groups.insert(boost::uuids::to_string(uuid) + "<" +
                                boost::uuids::to_string(group->parent_uuid));
        for (const auto& [uuid, computer] : map.members)
            state.computers.insert(boost::uuids::to_string(uuid) + "<" +
                                   boost::uuids::to_string(computer->parent_uuid));
        for (const auto& [name, computer] : map.computersByName)
            state.computerNames.insert(name);
        for (const auto& [uuid, groupTemplate] : map.dynamicGroupTemplates)
            state.templates.insert(boost::uuids::to_string(uuid));
        for (const auto& [user, record] : map.users)
            state.users.insert(user);
        state.aclUsers.insert(map.aclUsers.begin(), map.aclUsers.end());
        state.userRights = map.userRights.get();
        state.objectAcl = map.objectAcl.get();
        // The key is cut to the last 12 characters of the object uuid, followed by "u" for use and
        // "w" for write. Object 102 with both becomes "000000000102uw". Read access is not
        // recorded here.
        for (const auto& [user, objects] : *map.objectAcl)
            for (const auto& [object, row] : objects)
                state.rows[user].insert(object.substr(24) + (row->use ? "u" : "") + (row->write ? "w" : ""));
        return state;
    }
};

// The database is shared by the whole suite, while the tree and its maps are new for each test.
// SetUp must therefore bring the tables back to the same seed, or rows committed by one test would
// reach the next.
class AclBuilderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_db = new Brix::Testing::CInstalledDatabase("brixaclbuild"); }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }
    void SetUp() override
    {
        // The access list table is emptied too, so a row found there later was written by the test
        // itself or by a build it started.
        for (const char* table :
             {"tbl_static_groups", "tbl_dynamic_groups", "tbl_dynamic_group_templates", "tbl_computers",
              "tbl_security_users", "tbl_security_groups", "tbl_security_groups_to_users", "tbl_competences",
              "tbl_competence_access_rights", "tbl_competences_to_security_groups", "tbl_objects_placement",
              "tbl_objects_acl"})
            s_db->Execute(std::string("DELETE FROM ") + table);
        otl_connect connection;
        connection.rlogon(s_db->Cs().c_str(), 0);
        Seed().Write(connection);
        connection.logoff();
        // From here on the published map loads from this database, so the seed has to be written
        // first.
        Brix::Testing::InstallLoaders(published, s_db->Pool(), DatabaseType::MySQL);
    }

    /// The tree of the in-memory hierarchy with Ann's and Bob's permission
    /// sets and three placed computers, as the database holds them.
    static CAccessSeed Seed()
    {
        // The rights come from a chain of ids. Ann is user 1 in security group 10, group 10 is
        // assigned set 20, and set 20 names Office and gives read and use. Bob goes the same way
        // through 2, 11 and 21 to Lab, with write as well.
        CAccessSeed seed;
        seed.staticGroups = {{1, U(kRoot), {}, 0, "All"},
                             {2, U(kOffice), U(kRoot), 1, "Office"},
                             {3, U(kLab), U(kOffice), 2, "Lab"}};
        const std::vector<std::pair<int, std::pair<std::string, int>>> computers = {
            {101, {kOffice, 2}}, {102, {kLab, 3}}, {103, {kRoot, 1}}};
        for (const auto& [number, group] : computers)
        {
            seed.computers.push_back(
                {number, U(ObjectText(number)), U(group.first), group.second, "pc" + std::to_string(number)});
            // The placements repeat the group of each computer. The two must agree at the start,
            // because the tests move objects for the access list by changing the placement rows
            // alone.
            seed.placements.push_back(
                {number, U(ObjectText(number)), kComputerType, 0, group.second, U(group.first)});
        }
        seed.users = {{1, U(kAnn), "ann", {}}, {2, U(kBob), "bob", {}}};
        seed.securityGroups = {{10, U(ObjectText(9010)), "anns"}, {11, U(ObjectText(9011)), "bobs"}};
        seed.memberships = {{10, U(ObjectText(9010)), 1, U(kAnn)}, {11, U(ObjectText(9011)), 2, U(kBob)}};
        seed.permissionSets = {{kAnnsSet, U(ObjectText(9020)), "office"},
                               {kBobsSet, U(ObjectText(9021)), "lab"}};
        // A set is spread over several rows: one names the group and carries no flags, the other
        // names the access type and carries read, use and write in that order.
        seed.permissionSetRows = {{kAnnsSet, U(kOffice), false, false, false},
                                  {kAnnsSet, U(kGroupAccessType), true, true, false},
                                  {kBobsSet, U(kLab), false, false, false},
                                  {kBobsSet, U(kGroupAccessType), true, true, true}};
        seed.assignments = {{kAnnsSet, U(ObjectText(9020)), 10, U(ObjectText(9010))},
                            {kBobsSet, U(ObjectText(9021)), 11, U(ObjectText(9011))}};
        return seed;
    }

    std::unique_ptr<CTransactionWork> Work(const char* name = "CSecurityManagementMapper")
    {
        return std::make_unique<CTransactionWork>(DatabaseType::MySQL, s_db->Pool(), name, nullptr, nullptr);
    }
    static void Exec(CTransactionWork& work, const std::string& sql)
    {
        work.GetConnection().direct_exec(sql.c_str());
    }
    /// Places an object inside the work's transaction.
    static void PlaceIn(CTransactionWork& work, int number, const std::string& group, int groupId)
    {
        // Adds the placement row only, with no computer row and no entry in the map. That is
        // enough for the object to get access rows in the next build.
        Exec(work,
             "INSERT INTO tbl_objects_placement (object_id, object_uuid, object_type, object_subtype, "
             "group_id, "
             "group_uuid) VALUES (" +
                 std::to_string(number) + ", " + Hex(ObjectText(number)) + ", 11, 0, " +
                 std::to_string(groupId) + ", " + Hex(group) + ")");
    }
    static void ReloadUsers(CUniqueModifier& modifier, CTransactionWork& work)
    {
        // Reads through the work's own connection, so changes the transaction has not committed
        // yet are seen. SQL that alters permission sets must run before this call.
        modifier.UpdateUsers(Brix::Testing::ReadUsers(work.GetConnection(), DatabaseType::MySQL));
    }
    /// Takes the group and its subtree out of the modification's tree, and
    /// their computers.
    static void RemoveSubtree(CUniqueModifier& modifier, const std::string& group)
    {
        // RemoveGroup fills both lists with what it took out. The computers then have to be
        // removed one by one, which is the second half of the job.
        std::vector<std::shared_ptr<CGroup>> groups;
        std::vector<std::shared_ptr<CComputer>> computers;
        modifier.RemoveGroup(modifier.GetGroup(group), -1, groups, computers);
        for (const auto& computer : computers)
            modifier.RemoveComputer(computer);
    }
    /// The first build after a start: every user reloaded, Ann and Bob
    /// working with the console.
    void Initialize()
    {
        // The modifier is declared before the work, so the work is destroyed first. Registration
        // has to come before the commit, since it ties the rebuild and the publication to this
        // transaction.
        CUniqueModifier modifier(published, "ACL initialization");
        auto work = Work();
        modifier.RegisterInTransaction(*work);
        modifier.MarkSecurityChanged();
        ReloadUsers(modifier, *work);
        modifier.AddAclUser(kAnn);
        modifier.AddAclUser(kBob);
        work->Commit();
    }

    static Brix::Testing::CInstalledDatabase* s_db;
    CAclTestHierarchy tree;
    // Refers into the tree, which must stay declared above it so that it is constructed first.
    CHierarchyMap& published = *tree.published;
};

Brix::Testing::CInstalledDatabase* AclBuilderTest::s_db = nullptr;

TEST_F(AclBuilderTest, TheFirstBuildRewritesTheWholeTableAndPublishesTheRights)
{
    // A row left from before the start, for a placed object: only a full
    // rewrite drops it.
    s_db->Execute(
        "INSERT INTO tbl_objects_acl (object_id, object_type, user_uuid, read_access) VALUES (103, 11, " +
        Hex(kAnn) + ", 1)");
    int callbacks = 0;
    // Set before the first build so that its single notification is counted.
    published.changeCallback = [&] { ++callbacks; };
    Initialize();

    // Office holds 101 and, through its child Lab, 102, so Ann gets both. Bob's grant starts at
    // Lab and gives him 102 only. 103 sits in the root group above both grants, so the old row of
    // Ann for it must be gone.
    EXPECT_EQ(AclRowsText(*s_db), "101|A001|1|1|0|-1;102|A001|1|1|0|-1;102|B001|1|1|1|-1");
    const auto state = CPublishedState::Of(published);
    EXPECT_EQ(state.rows.at(kAnn), (std::set<std::string>{"000000000101u", "000000000102u"}));
    EXPECT_EQ(state.rows.at(kBob), (std::set<std::string>{"000000000102uw"}));
    EXPECT_EQ(state.aclUsers.count(kAnn), 1u);
    ASSERT_EQ(published.userRights->count(kAnn), 1u);
    // Group id 2 is Office, and 2 is the level stored for read and use without write.
    EXPECT_EQ(published.userRights->at(kAnn).at(2).at(kGroupAccessType), 2);
    // Both maps share the new tables.
    EXPECT_EQ(published.userRights, tree.workingCopy->userRights);
    EXPECT_EQ(published.objectAcl, tree.workingCopy->objectAcl);
    EXPECT_EQ(callbacks, 1);
}

// Only changed rows may be touched. All rows are marked with 7 in hierarchy_start, and a build
// writes -1 there, so the column tells afterwards which rows were written again: just Bob's row of
// 102 still shows 7.
TEST_F(AclBuilderTest, ALaterBuildWritesOnlyTheRowsThatChanged)
{
    Initialize();
    // Marks the rows in the table: a row written again loses its mark.
    s_db->Execute("UPDATE tbl_objects_acl SET hierarchy_start = 7");
    {
        CUniqueModifier modifier(published, "Grant permission sets");
        auto work = Work();
        modifier.RegisterInTransaction(*work);
        // Ann may now write in Office; 101 leaves for the root group, 103
        // is gone and 104 arrives in Lab.
        Exec(*work, "UPDATE tbl_competence_access_rights SET write_access = 1 WHERE competence_id = " +
                        std::to_string(kAnnsSet) + " AND object_uuid = " + Hex(kGroupAccessType));
        // The root group lies outside Ann's grant on Office, so she loses 101 without any change
        // to her own rights.
        Exec(*work, "UPDATE tbl_objects_placement SET group_uuid = " + Hex(kRoot) +
                        ", group_id = 1 WHERE object_id = 101");
        Exec(*work, "DELETE FROM tbl_objects_placement WHERE object_id = 103");
        // Lab is inside both grants, so 104 adds one row for Ann and one for Bob.
        PlaceIn(*work, 104, kLab, 3);
        // Comes after the changes to the permission sets, so that it picks up the new write flag.
        // Reloading the users is also enough to make the commit rebuild the list, without
        // MarkSecurityChanged.
        ReloadUsers(modifier, *work);
        work->Commit();
    }
    // Bob's row of 102 did not change and was not written again.
    EXPECT_EQ(AclRowsText(*s_db), "102|A001|1|1|1|-1;102|B001|1|1|1|7;104|A001|1|1|1|-1;104|B001|1|1|1|-1");
    const auto state = CPublishedState::Of(published);
    EXPECT_EQ(state.rows.at(kAnn), (std::set<std::string>{"000000000102uw", "000000000104uw"}));
}

TEST_F(AclBuilderTest, AUserWhoLosesHisPermissionSetLosesHisRows)
{
    Initialize();
    {
        CUniqueModifier modifier(published, "Revoke permission sets");
        auto work = Work();
        modifier.RegisterInTransaction(*work);
        // Only the link between the set and the security group goes. Bob himself, his membership
        // and the set all remain, yet no grant reaches him any more.
        Exec(*work, "DELETE FROM tbl_competences_to_security_groups WHERE competence_id = " +
                        std::to_string(kBobsSet));
        ReloadUsers(modifier, *work);
        work->Commit();
    }
    EXPECT_EQ(AclRowsText(*s_db), "101|A001|1|1|0|-1;102|A001|1|1|0|-1");
    // His key is absent from the list altogether, not left behind with an empty set of objects.
    EXPECT_EQ(CPublishedState::Of(published).rows.count(kBob), 0u);
}

TEST_F(AclBuilderTest, AClientTriggerGroupRowStaysWhenTheBuildNoLongerGivesIt)
{
    Initialize();
    // A row of a client trigger group from an earlier build, in the table
    // and in the list both maps share.
    auto row = std::make_shared<CObjectAcl>();
    // Object 105 has no placement, so no build can produce this row. It can only survive by being
    // carried over from the old list.
    row->objectId = 105;
    row->objectUuid = U(ObjectText(105));
    row->objectType = 54;
    row->userUuid = U(kAnn);
    row->userUuidText = kAnn;
    row->read = true;
    // The published list is copied and replaced rather than changed in place. Both maps then get
    // the same pointer, as they have after a real build.
    auto list = std::make_shared<CHierarchyMap::ObjectAclTable>(*published.objectAcl);
    (*list)[kAnn][ObjectText(105)] = row;
    published.objectAcl = tree.workingCopy->objectAcl = list;
    s_db->Execute(
        "INSERT INTO tbl_objects_acl (object_id, object_uuid, object_type, user_uuid, read_access, "
        "hierarchy_start) VALUES (105, " +
        Hex(ObjectText(105)) + ", 54, " + Hex(kAnn) + ", 1, 0)");
    {
        CUniqueModifier modifier(published, "Modify object placement");
        auto work = Work();
        modifier.RegisterInTransaction(*work);
        // Nothing else changes in this modification, so the rebuild has to be requested
        // explicitly.
        modifier.MarkSecurityChanged();
        work->Commit();
    }
    EXPECT_EQ(AclRowsText(*s_db), "101|A001|1|1|0|-1;102|A001|1|1|0|-1;102|B001|1|1|1|-1;105|A001|1|0|0|0");
    // Compares pointers: the new list holds the old row object itself, not an equal copy.
    EXPECT_EQ(published.objectAcl->at(kAnn).at(ObjectText(105)), row);
}

// Checks isolation at each stage: while the copy is being changed, after the rows were written
// inside the transaction, and after the work ended without a commit. A second thread keeps
// comparing the published state with the one taken at the start.
TEST_F(AclBuilderTest, NothingIsVisibleBeforeTheCommitAndARollbackShowsNothing)
{
    Initialize();
    const auto before = CPublishedState::Of(published);
    const std::string rowsBefore = AclRowsText(*s_db);

    // A reader asks the published map all along the modification.
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> differences{0};
    std::thread reader(
        [&]
        {
            while (!stop)
            {
                if (!(CPublishedState::Of(published) == before))
                    ++differences;
                ++reads;
            }
        });
    const auto readMore = [&]
    {
        // Waits for ten more finished reads. At most one of them can have begun before the call,
        // so the others surely look at the map as it is at this stage.
        const int from = reads;
        while (reads < from + 10)
            std::this_thread::yield();
    };
    {
        CUniqueModifier modifier(published, "Import computers");
        auto work = Work();
        modifier.RegisterInTransaction(*work);
        RemoveSubtree(modifier, kLab);
        auto groupTemplate = std::make_shared<CDynamicGroupTemplate>();
        groupTemplate->uuid = U(ObjectText(9100));
        modifier.AddDynamicGroupTemplate(groupTemplate);
        Exec(*work, "DELETE FROM tbl_competences_to_security_groups WHERE competence_id = " +
                        std::to_string(kBobsSet));
        ReloadUsers(modifier, *work);
        modifier.AddAclUser(kCarl);
        PlaceIn(*work, 106, kOffice, 2);
        readMore();
        // The rebuild writes the table inside the transaction...
        modifier.aclBuilder->BeforeCommit(*work);
        // The work's connection sees its own rows. 102 is missing because Lab left the modified
        // tree, although its placement row still exists. 106 was placed in Office, which Ann may
        // use. Bob has lost his set and Carl has none, so neither adds a row.
        EXPECT_EQ(Brix::Testing::RowsText(Brix::Testing::ResultRows(
                      work->GetConnection(), "SELECT object_id FROM tbl_objects_acl ORDER BY object_id")),
                  "101;106");
        readMore();
        // ...and the work ends without a commit.
    }
    // The work and the modifier are gone by now, so these reads cover the state after the
    // rollback.
    readMore();
    stop = true;
    // The reader uses locals of this test by reference and must have ended before the counters are
    // judged.
    reader.join();

    EXPECT_EQ(differences, 0);
    EXPECT_EQ(CPublishedState::Of(published), before);
    EXPECT_EQ(AclRowsText(*s_db), rowsBefore);
    // The next modification starts from the published state again.
    CUniqueModifier next(published, "Move computer");
    // Lab and its computer are back in the new working copy, and the template and Carl are not in
    // it. Nothing of the abandoned modification may leak into the next one.
    EXPECT_EQ(next.map->groups.size(), 3u);
    EXPECT_EQ(next.map->members.size(), 3u);
    EXPECT_TRUE(next.map->dynamicGroupTemplates.empty());
    EXPECT_EQ(next.map->aclUsers, published.aclUsers);
    EXPECT_EQ(next.map->users.size(), published.users.size());
    EXPECT_EQ(next.map->objectAcl, published.objectAcl);
}

// One commit must carry over the tree, its indexes, the console users and the access list
// together.
TEST_F(AclBuilderTest, ACommittedModificationIsPublishedWhole)
{
    Initialize();
    {
        CUniqueModifier modifier(published, "Remove static group");
        auto work = Work();
        modifier.RegisterInTransaction(*work);
        RemoveSubtree(modifier, kLab);
        // The placement is deleted along with the computer, so the table and the modified tree
        // agree when the list is built.
        Exec(*work, "DELETE FROM tbl_objects_placement WHERE object_id = 102");
        modifier.AddAclUser(kCarl);
        EXPECT_EQ(published.groups.count(U(kLab)), 1u);
        work->Commit();
        // Published at the commit, while the modifier still holds the copy.
        EXPECT_EQ(published.groups.count(U(kLab)), 0u);
    }
    // Lab was the only child of Office. The index drops the parent's entry instead of keeping an
    // empty one.
    EXPECT_EQ(published.childGroupsByParentUuid.count(U(kOffice)), 0u);
    EXPECT_EQ(published.members.count(U(ObjectText(102))), 0u);
    EXPECT_EQ(published.computersByName.count("pc102"), 0u);
    EXPECT_EQ(published.aclUsers.count(kCarl), 1u);
    // 102 was the only object Bob could reach, so he disappears from the list even though his
    // permission set still names Lab.
    EXPECT_EQ(CPublishedState::Of(published).rows.count(kBob), 0u);
    EXPECT_EQ(AclRowsText(*s_db), "101|A001|1|1|0|-1");
}

// Removing a computer changes the tree but not the security data. The commit still publishes the
// tree, while the rights table stays the same instance and the change callback is not called.
TEST_F(AclBuilderTest, ACommitWithoutRebuildKeepsTheAccessList)
{
    Initialize();
    const void* rights = published.userRights.get();
    int callbacks = 0;
    // Set after the first build, whose own notification would otherwise be counted.
    published.changeCallback = [&] { ++callbacks; };
    {
        CUniqueModifier modifier(published, "Move computer");
        auto work = Work();
        modifier.RegisterInTransaction(*work);
        modifier.RemoveComputer(modifier.GetComputer(ObjectText(101)));
        work->Commit();
    }
    EXPECT_EQ(published.members.count(U(ObjectText(101))), 0u);
    EXPECT_EQ(published.userRights.get(), rights);
    EXPECT_EQ(callbacks, 0);
}

}  // namespace
