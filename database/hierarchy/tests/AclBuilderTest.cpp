#include <gtest/gtest.h>

#include <atomic>
#include <boost/uuid/uuid_io.hpp>
#include <map>
#include <set>
#include <thread>

#include "database/hierarchy/UniqueModifier.h"
#include "database/hierarchy/tests/AclTestHierarchy.h"
#include "database/transactions/TransactionWork.h"

namespace
{
using namespace Brix::Testing::Acl;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;

using CUniqueModifier = CHierarchyMap::CUniqueModifier;

/// A user of no permission set, new to the access list.
const std::string kCarl = "00000000-0000-0000-0000-00000000c001";

/// What a reader of the published map can see, in one comparable value.
struct CPublishedState
{
    std::set<std::string> groups;
    std::set<std::string> computers;
    std::set<std::string> computerNames;
    std::set<std::string> users;
    std::set<std::string> aclUsers;
    const void* userRights = nullptr;
    const void* objectAcl = nullptr;
    std::map<std::string, std::set<std::string>> rows;
    bool operator==(const CPublishedState&) const = default;

    /// Read under the map's lock, as every reader does.
    static CPublishedState Of(CHierarchyMap& map)
    {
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
        for (const auto& [user, record] : map.users)
            state.users.insert(user);
        state.aclUsers.insert(map.aclUsers.begin(), map.aclUsers.end());
        state.userRights = map.userRights.get();
        state.objectAcl = map.objectAcl.get();
        for (const auto& [user, objects] : *map.objectAcl)
            for (const auto& [object, row] : objects)
                state.rows[user].insert(object.substr(24) + (row->use ? "u" : "") + (row->write ? "w" : ""));
        return state;
    }
};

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
        s_db->Execute("DELETE FROM tbl_objects_placement");
        s_db->Execute("DELETE FROM tbl_objects_acl");
        tree.AddComputer(101, kOffice, 2);
        tree.AddComputer(102, kLab, 3);
        tree.AddComputer(103, kRoot, 1);
        Place(*s_db, 101, kOffice, 2);
        Place(*s_db, 102, kLab, 3);
        Place(*s_db, 103, kRoot, 1);
    }

    std::unique_ptr<CTransactionWork> Work()
    {
        return std::make_unique<CTransactionWork>(DatabaseType::MySQL, s_db->Pool(), "AclBuilderTest",
                                                  nullptr, nullptr);
    }
    /// A modification that makes Ann and Bob users of the access list and
    /// commits: the first build after a start.
    void Initialize()
    {
        CUniqueModifier modifier(published, "ACL initialization");
        auto work = Work();
        modifier.RegisterInTransaction(*work);
        modifier.AddAclUser(kAnn);
        modifier.AddAclUser(kBob);
        work->Commit();
    }

    static Brix::Testing::CInstalledDatabase* s_db;
    CAclTestHierarchy tree;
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
    published.changeCallback = [&] { ++callbacks; };
    Initialize();

    EXPECT_EQ(AclRowsText(*s_db), "101|A001|1|1|0|-1;102|A001|1|1|0|-1;102|B001|1|1|1|-1");
    const auto state = CPublishedState::Of(published);
    EXPECT_EQ(state.rows.at(kAnn), (std::set<std::string>{"000000000101u", "000000000102u"}));
    EXPECT_EQ(state.rows.at(kBob), (std::set<std::string>{"000000000102uw"}));
    EXPECT_EQ(state.aclUsers.count(kAnn), 1u);
    ASSERT_EQ(published.userRights->count(kAnn), 1u);
    EXPECT_EQ(published.userRights->at(kAnn).at(2).at(kGroupAccessType), 2);
    // Both maps share the new tables.
    EXPECT_EQ(published.userRights, tree.workingCopy->userRights);
    EXPECT_EQ(published.objectAcl, tree.workingCopy->objectAcl);
    EXPECT_EQ(callbacks, 1);
}

TEST_F(AclBuilderTest, ALaterBuildWritesOnlyTheRowsThatChanged)
{
    Initialize();
    // Marks the rows in the table: a row written again loses its mark.
    s_db->Execute("UPDATE tbl_objects_acl SET hierarchy_start = 7");
    Place(*s_db, 104, kLab, 3);
    s_db->Execute("DELETE FROM tbl_objects_placement WHERE object_id = 103");
    tree.grants[0].write = true;  // Ann may now write in Office.
    s_db->Execute("UPDATE tbl_objects_placement SET group_uuid = " + Hex(kRoot) +
                  ", group_id = 1 WHERE object_id = 101");
    {
        CUniqueModifier modifier(published, "Grant permission sets");
        auto work = Work();
        modifier.RegisterInTransaction(*work);
        modifier.map->SetUsers(tree.Users());
        modifier.aclBuilder->rebuildAcl = modifier.aclBuilder->securityChanged = true;
        work->Commit();
    }
    // 101 left Ann's reach, 102 changed for Ann, 104 is new; Bob's 102 stays.
    EXPECT_EQ(AclRowsText(*s_db), "102|A001|1|1|1|-1;102|B001|1|1|1|7;104|A001|1|1|1|-1;104|B001|1|1|1|-1");
    const auto state = CPublishedState::Of(published);
    EXPECT_EQ(state.rows.at(kAnn), (std::set<std::string>{"000000000102uw", "000000000104uw"}));
}

TEST_F(AclBuilderTest, AUserLeavingTheAccessListLosesHisRows)
{
    Initialize();
    {
        CUniqueModifier modifier(published, "Remove native user");
        auto work = Work();
        modifier.RegisterInTransaction(*work);
        modifier.map->aclUsers.erase(kBob);
        modifier.aclBuilder->rebuildAcl = modifier.aclBuilder->securityChanged = true;
        work->Commit();
    }
    EXPECT_EQ(AclRowsText(*s_db), "101|A001|1|1|0|-1;102|A001|1|1|0|-1");
    EXPECT_EQ(CPublishedState::Of(published).rows.count(kBob), 0u);
}

TEST_F(AclBuilderTest, AClientTriggerGroupRowStaysWhenTheBuildNoLongerGivesIt)
{
    Initialize();
    // A row of a client trigger group from an earlier build, in the table
    // and in the list both maps share.
    auto row = std::make_shared<CObjectAcl>();
    row->objectId = 105;
    row->objectUuid = U(ObjectText(105));
    row->objectType = 54;
    row->userUuid = U(kAnn);
    row->userUuidText = kAnn;
    row->read = true;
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
        modifier.aclBuilder->rebuildAcl = modifier.aclBuilder->securityChanged = true;
        work->Commit();
    }
    EXPECT_EQ(AclRowsText(*s_db), "101|A001|1|1|0|-1;102|A001|1|1|0|-1;102|B001|1|1|1|-1;105|A001|1|0|0|0");
    EXPECT_EQ(published.objectAcl->at(kAnn).at(ObjectText(105)), row);
}

TEST_F(AclBuilderTest, NothingIsVisibleBeforeTheCommitAndARollbackShowsNothing)
{
    Initialize();
    const auto before = CPublishedState::Of(published);
    const std::string rowsBefore = AclRowsText(*s_db);

    // A reader asks the published map all along the modification.
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> differences{0};
    Place(*s_db, 106, kOffice, 2);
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
    {
        CUniqueModifier modifier(published, "Import computers");
        auto work = Work();
        modifier.RegisterInTransaction(*work);
        CHierarchyMap& copy = *modifier.map;
        const auto group = CAclTestHierarchy::Group("00000000-0000-0000-0000-00000000f003", kOffice, 4, 2);
        copy.groups.emplace(group->uuid, group);
        copy.childGroupsByParentUuid.emplace(group->parent_uuid, group);
        copy.EraseMember(U(ObjectText(103)));
        auto computer = std::make_shared<CComputer>();
        computer->uuid = U(ObjectText(106));
        computer->parent_uuid = group->uuid;
        computer->computer_name = "pc-106";
        copy.AddMember(computer);
        modifier.AddAclUser(kCarl);
        copy.users.erase(kBob);
        modifier.aclBuilder->groupsChanged = modifier.aclBuilder->computersChanged = true;
        // The rebuild writes the table inside the transaction...
        modifier.aclBuilder->BeforeCommit(*work);
        EXPECT_EQ(Brix::Testing::RowsText(Brix::Testing::ResultRows(
                      work->GetConnection(), "SELECT object_id FROM tbl_objects_acl ORDER BY object_id")),
                  "101;102;106");
        const int readsBefore = reads;
        while (reads < readsBefore + 10)
            std::this_thread::yield();
        // ...and the work ends without a commit.
    }
    const int readsAfter = reads;
    while (reads < readsAfter + 10)
        std::this_thread::yield();
    stop = true;
    reader.join();

    EXPECT_EQ(differences, 0);
    EXPECT_EQ(CPublishedState::Of(published), before);
    EXPECT_EQ(AclRowsText(*s_db), rowsBefore);
    // The next modification starts from the published state again.
    CUniqueModifier next(published, "Move computer");
    EXPECT_EQ(next.map->groups.size(), 3u);
    EXPECT_EQ(next.map->members.count(U(ObjectText(103))), 1u);
    EXPECT_EQ(next.map->members.count(U(ObjectText(106))), 0u);
    EXPECT_EQ(next.map->users.count(kBob), 1u);
    EXPECT_EQ(next.map->aclUsers, published.aclUsers);
    EXPECT_EQ(next.map->objectAcl, published.objectAcl);
}

TEST_F(AclBuilderTest, ACommittedModificationIsPublishedWhole)
{
    Initialize();
    const auto group = CAclTestHierarchy::Group("00000000-0000-0000-0000-00000000f003", kOffice, 4, 2);
    Place(*s_db, 107, "00000000-0000-0000-0000-00000000f003", 4);
    {
        CUniqueModifier modifier(published, "Import computers");
        auto work = Work();
        modifier.RegisterInTransaction(*work);
        CHierarchyMap& copy = *modifier.map;
        copy.groups.emplace(group->uuid, group);
        copy.childGroupsByParentUuid.emplace(group->parent_uuid, group);
        copy.childGroupsByParentId.emplace(group->parent_id, group);
        copy.EraseMember(U(ObjectText(103)));
        modifier.aclBuilder->groupsChanged = modifier.aclBuilder->computersChanged = true;
        modifier.AddAclUser(kCarl);
        EXPECT_EQ(published.groups.count(group->uuid), 0u);
        work->Commit();
        // Published at the commit, while the modifier still holds the copy.
        EXPECT_EQ(published.groups.count(group->uuid), 1u);
    }
    EXPECT_EQ(published.members.count(U(ObjectText(103))), 0u);
    EXPECT_EQ(published.computersByName.count("pc-103"), 0u);
    EXPECT_EQ(published.aclUsers.count(kCarl), 1u);
    // Ann reaches the new group's object through Office.
    EXPECT_EQ(CPublishedState::Of(published).rows.at(kAnn).count("000000000107u"), 1u);
    EXPECT_NE(AclRowsText(*s_db).find("107|A001|1|1|0|-1"), std::string::npos);
}

TEST_F(AclBuilderTest, ACommitWithoutRebuildKeepsTheAccessList)
{
    Initialize();
    const void* rights = published.userRights.get();
    int callbacks = 0;
    published.changeCallback = [&] { ++callbacks; };
    {
        CUniqueModifier modifier(published, "Move computer");
        auto work = Work();
        modifier.RegisterInTransaction(*work);
        modifier.map->EraseMember(U(ObjectText(101)));
        modifier.aclBuilder->computersChanged = true;
        s_db->Execute("DELETE FROM tbl_objects_acl");
        work->Commit();
    }
    EXPECT_EQ(published.members.count(U(ObjectText(101))), 0u);
    EXPECT_EQ(published.userRights.get(), rights);
    EXPECT_EQ(AclRowsText(*s_db), "");
    EXPECT_EQ(callbacks, 0);
}

}  // namespace
