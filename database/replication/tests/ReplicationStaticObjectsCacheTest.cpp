#include <gmock/gmock.h>
#include <google/protobuf/empty.pb.h>
#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>
#include <set>

#include "database/replication/ReplicationNotFoundException.h"
#include "database/replication/ReplicationStaticObjectsCache.h"
#include "database/testing/replication/ReplicationTestSupport.h"
#include "infrastructure/utilities/replication/ObjectHasher.h"
#include "infrastructure/utilities/replication/TransactionRecord.h"

namespace Brix::Database::Common
{
namespace
{

using Brix::Common::Library::AllocationManager::CAllocationAccount;
using Brix::Common::Replication::CObjectHasher;
using namespace Brix::Testing::Replication;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

// Object numbers of the fixture.
enum : int
{
    kTopGroup = 1,
    kGroup = 2,
    kDynamic = 3,
    kNestedDynamic = 4,
    kComputer = 5,
    kOtherComputer = 6,
    kTask = 10,
    kTaskToNested = 11,
    kPolicy = 20,
    kPolicyToTop = 21,
    kPolicyToComputer = 22,
    kCaCertificate = 30,
    kRevoked = 31,
    kTemplate = 32,
    kStaffUser = 40,
    kStaffRelation = 41,
    kServerTask = 50,
    kOtherGroup = 60,
    kOtherPolicyRelation = 61,
};

class ReplicationStaticObjectsCacheTest : public ::testing::Test
{
protected:
    void Add(int number, std::int32_t type, std::int64_t transactionId,
             std::shared_ptr<const google::protobuf::Message> data = {})
    {
        const auto entry = Entry(number, type, transactionId, std::move(data));
        cache->AddOrUpdateObject(entry, *entry.data);
    }
    void Remove(int number, std::int32_t type, std::int64_t transactionId)
    {
        cache->RemoveObject(Removal(number, type, transactionId));
    }

    /// The hierarchy: top group > group > computer; a dynamic group under the
    /// group and another under that one; a task assigned to the nested
    /// dynamic group, a policy assigned to the top group and to the computer,
    /// the three broadcast kinds, a staff user related to the computer.
    void AddFixture()
    {
        Add(kTopGroup, 10, 1, StaticGroup(0));
        Add(kGroup, 10, 2, StaticGroup(kTopGroup));
        Add(kDynamic, 70, 3, DynamicGroup(kGroup));
        Add(kNestedDynamic, 70, 4, DynamicGroup(kDynamic));
        Add(kComputer, 11, 5, Computer(kGroup));
        Add(kTask, 50, 6);
        Add(kTaskToNested, 52, 7, Trigger(kNestedDynamic, kTask));
        Add(kPolicy, 80, 8, Policy("policy text"));
        Add(kPolicyToTop, 81, 9, PolicyRelation(kTopGroup, {kPolicy}));
        Add(kPolicyToComputer, 83, 10, PolicyRelation(kComputer, {kPolicy}));
        Add(kCaCertificate, 30, 11, CaCertificate("key", "der"));
        Add(kRevoked, 32, 12);
        Add(kTemplate, 71, 13);
        Add(kStaffUser, 110, 14, std::make_shared<Data::ReplicationStaffUserData>());
        Add(kStaffRelation, 112, 15, StaffUserRelation(kComputer, kStaffUser));
        Add(kServerTask, 40, 16);
        Add(kOtherGroup, 10, 17, StaticGroup(0));
        Add(kOtherPolicyRelation, 81, 18, PolicyRelation(kOtherGroup, {kPolicy}));
    }

    std::multiset<std::string> PeerObjects(int computer)
    {
        std::multiset<std::string> uuids;
        const auto records = cache->GetPeerObjects(Id(computer));
        for (const auto& record : *records)
            uuids.insert(boost::uuids::to_string(record->GetObjectUuid()));
        return uuids;
    }
    static std::multiset<std::string> Ids(std::initializer_list<int> numbers)
    {
        std::multiset<std::string> uuids;
        for (const int number : numbers)
            uuids.insert(IdText(number));
        return uuids;
    }
    std::int64_t Count(std::int32_t type)
    {
        const auto found = cache->GetTypeCounts().find(type);
        return found == cache->GetTypeCounts().end() ? -1 : found->second;
    }
    std::uint64_t TransactionOf(int number)
    {
        const auto records = cache->GetAllObjects();
        for (const auto& record : *records)
            if (record->GetObjectUuid() == Id(number))
                return record->GetTransactionId();
        return 0;
    }

    CReplicationLog log;
    CAllocationAccount account;
    boost::shared_ptr<CReplicationStaticObjectsCache> cache =
        CReplicationStaticObjectsCache::Create(&account, ConfigEngine());
};

TEST_F(ReplicationStaticObjectsCacheTest, PeerReceivesItsGroupsAssignmentsDependenciesAndBroadcasts)
{
    AddFixture();
    // The policy is a dependency of two assignments and is listed once; the
    // staff user relation is not registered, its staff user is; the top
    // group's own entry holds no assignment of the computer's but the group
    // objects under their own UUIDs.
    EXPECT_EQ(PeerObjects(kComputer),
              Ids({kTopGroup, kGroup, kDynamic, kNestedDynamic, kTaskToNested, kTask, kPolicyToTop,
                   kPolicyToComputer, kPolicy, kStaffUser, kCaCertificate, kRevoked, kTemplate}));
    // A computer without a hierarchy entry gets what is assigned to it
    // directly, and the broadcasts.
    EXPECT_EQ(PeerObjects(kOtherComputer), Ids({kCaCertificate, kRevoked, kTemplate}));
    EXPECT_TRUE(log.Contains("GetPeerTargets: computer not found: " + IdText(kOtherComputer)));

    // Computers and server tasks are not cached while not all types are.
    EXPECT_EQ(Count(11), -1);
    EXPECT_EQ(Count(40), -1);
    EXPECT_EQ(Count(10), 3);
    EXPECT_EQ(Count(70), 2);
    EXPECT_EQ(cache->GetAllObjects()->size(), 16u);
}

TEST_F(ReplicationStaticObjectsCacheTest, ChangesOfTheHierarchyMoveWhatAComputerReceives)
{
    AddFixture();
    // The computer moves to the other top group.
    Add(kComputer, 11, 30, Computer(kOtherGroup));
    EXPECT_EQ(PeerObjects(kComputer), Ids({kOtherGroup, kOtherPolicyRelation, kPolicy, kPolicyToComputer,
                                           kStaffUser, kCaCertificate, kRevoked, kTemplate}));
    // Removing the last assignment of a target removes the target's entry;
    // removing the computer's hierarchy leaves it its direct assignments.
    Remove(kOtherPolicyRelation, 81, 31);
    Remove(kComputer, 11, 32);
    EXPECT_EQ(PeerObjects(kComputer),
              Ids({kPolicyToComputer, kPolicy, kStaffUser, kCaCertificate, kRevoked, kTemplate}));
}

TEST_F(ReplicationStaticObjectsCacheTest, TransactionRulesDecideWhichVersionWins)
{
    const std::string deletionLine =
        "found deletion with transaction [10] that is newer that current transaction [9]";
    const std::string presentLine =
        "found present transaction [20] that is newer that current transaction [19]";
    const std::string computerLine =
        "found computer hierarchy with transaction [40] that is newer that current transaction [39]";
    struct Step
    {
        std::function<void()> apply;
        std::uint64_t transaction;  // of object 1 in the cache afterwards, 0 when absent
        std::string line;           // logged by the step, empty when none
    };
    const Step steps[] = {
        // A deletion of a UUID that was never cached is recorded.
        {[&] { Remove(1, 50, 10); }, 0, ""},
        {[&] { Add(1, 50, 9); }, 0, deletionLine},
        // An equal id passes and the object is inserted, the deletion stays.
        {[&] { Add(1, 50, 10); }, 10, ""},
        {[&] { Add(1, 50, 20); }, 20, ""},
        {[&] { Add(1, 50, 19); }, 20, presentLine},
        // Re-applying the same id replaces the object.
        {[&] { Add(1, 50, 20); }, 20, ""},
        {[&] { Remove(1, 50, 19); }, 20, presentLine},
        {[&] { Remove(1, 50, 21); }, 0, ""},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i)
    {
        SCOPED_TRACE("step " + std::to_string(i));
        CReplicationLog stepLog;
        steps[i].apply();
        EXPECT_EQ(TransactionOf(1), steps[i].transaction);
        if (!steps[i].line.empty())
            EXPECT_TRUE(stepLog.Contains("CReplicationStaticObjectsCache: for object [" + IdText(1) + "] " +
                                         steps[i].line));
        else
            EXPECT_EQ(stepLog.Count("CReplicationStaticObjectsCache: for object"), 0);
    }
    EXPECT_EQ(Count(50), 0);

    // A computer change older than its hierarchy entry is refused.
    Add(2, 10, 1, StaticGroup(0));
    Add(kComputer, 11, 40, Computer(2));
    Add(kComputer, 11, 39, Computer(0));
    EXPECT_TRUE(log.Contains("for object [" + IdText(kComputer) + "] " + computerLine));
    EXPECT_EQ(PeerObjects(kComputer), Ids({2}));
}

TEST_F(ReplicationStaticObjectsCacheTest, MissingDependencyFailsTheWholeList)
{
    Add(kGroup, 10, 1, StaticGroup(0));
    Add(kComputer, 11, 2, Computer(kGroup));
    Add(kTaskToNested, 51, 3, Trigger(kGroup, kTask));
    try
    {
        cache->GetPeerObjects(Id(kComputer));
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_EQ(std::string(error.what()),
                  "CReplicationStaticObjectsCache: Object '" + IdText(kTaskToNested) +
                      "' (CLIENT_TASK_TO_STATIC_GROUP_RELATION)  is missing dependent object '" +
                      IdText(kTask) + "'");
    }
}

TEST_F(ReplicationStaticObjectsCacheTest, ObjectsAreFoundByIdentityHashOnly)
{
    Add(kCaCertificate, 30, 4, CaCertificate("key", "der"));
    const auto record = cache->GetAllObjects()->front();
    const auto object = cache->GetObjectByIdentityHash(CObjectHasher::HexToBinary(record->GetHash()));
    EXPECT_EQ(object->GetTransactionRecord().GetObjectUuid(), Id(kCaCertificate));
    EXPECT_THROW(cache->GetObjectByIdentityHash("unknown"),
                 Brix::Common::Database::CReplicationNotFoundException);
    try
    {
        cache->GetObjectByIdentityHash("unknown");
    }
    catch (const std::exception& error)
    {
        EXPECT_EQ(std::string(error.what()), "Object was not found by identity hash unknown");
    }
}

TEST_F(ReplicationStaticObjectsCacheTest, AllTypesFlagCachesComputersAndUnregisteredKinds)
{
    cache->SetReplicateAllTypes(true);
    Add(kGroup, 10, 1, StaticGroup(0));
    Add(kComputer, 11, 2, Computer(kGroup));
    Add(kServerTask, 40, 3);
    Add(kStaffUser, 111, 4, std::make_shared<Data::ReplicationStaffGroupData>());
    Add(7, 84, 5, PolicyRelation(kStaffUser, {}));
    EXPECT_EQ(Count(11), 1);
    EXPECT_EQ(Count(40), 1);
    // The computer object and the server task never reach a peer.
    EXPECT_EQ(PeerObjects(kComputer), Ids({kGroup}));
}

TEST_F(ReplicationStaticObjectsCacheTest, WrongMessageClassesAndEngineAnswers)
{
    EXPECT_THROW(Add(kComputer, 11, 1, StaticGroup(0)), std::bad_cast);
    EXPECT_THROW(Add(kPolicy, 80, 1, StaticGroup(0)), std::bad_cast);
    EXPECT_THROW(Add(kTaskToNested, 52, 1, StaticGroup(0)), std::bad_cast);
    EXPECT_THROW(Add(kStaffUser, 110, 1), std::bad_cast);
    EXPECT_THROW(Add(kDynamic, 70, 1, StaticGroup(0)), std::bad_cast);
    EXPECT_THAT(*cache->GetAllObjects(), IsEmpty());
    // The engine answers the policy data unchanged.
    Add(kPolicy, 80, 2, Policy("policy text"));
    Data::ReplicationPolicyData stored;
    ASSERT_TRUE(
        cache->GetObjectByIdentityHash(CObjectHasher::HexToBinary(cache->GetAllObjects()->front()->GetHash()))
            ->ParseData(stored));
    EXPECT_EQ(stored.policy_data().data(), "policy text");
}

TEST_F(ReplicationStaticObjectsCacheTest, CycleInTheGroupHierarchyEndsTheWalk)
{
    Add(kTopGroup, 10, 1, StaticGroup(kGroup));
    Add(kGroup, 10, 2, StaticGroup(kTopGroup));
    Add(kComputer, 11, 3, Computer(kGroup));
    EXPECT_EQ(PeerObjects(kComputer), Ids({kTopGroup, kGroup}));
    EXPECT_EQ(log.Count("has a cycle at group"), 1);
}

TEST(ReplicationStaticObjectsCacheAccountTest, AccountIsBackAtItsBaselineOnceTheCacheIsReleased)
{
    auto& account = CAllocationAccount::Replication();
    const auto baseline = account.GetAllocatedBytes();
    std::vector<std::shared_ptr<Brix::Common::Replication::CTransactionRecord>> kept;
    {
        auto cache = CReplicationStaticObjectsCache::Create(&account, ConfigEngine());
        for (int i = 1; i <= 200; ++i)
        {
            const auto entry = Entry(i, 10, i, StaticGroup(i == 1 ? 0 : 1));
            cache->AddOrUpdateObject(entry, *entry.data);
        }
        EXPECT_GT(account.GetAllocatedBytes(), baseline + 200 * sizeof(IReplicationCacheObject));
        // Records handed out stay valid after the cache is gone.
        const auto all = cache->GetAllObjects();
        kept.assign(all->begin(), all->end());
    }
    EXPECT_EQ(account.GetAllocatedBytes(), baseline);
    EXPECT_EQ(kept.size(), 200u);
}

}  // namespace
}  // namespace Brix::Database::Common
