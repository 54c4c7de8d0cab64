/*
 * Builds cache objects of several kinds from protobuf messages and transaction records, then
 * checks what they answer through the common interface and what they charge to an allocation
 * account. Message builders, change rows and numbered UUIDs come from the shared test support, so
 * expected targets and dependencies can be written as small numbers. Each test has its own
 * account, declared before the objects so that it outlives them and its balance belongs to that
 * test alone.
 */
#include <gmock/gmock.h>
#include <google/protobuf/empty.pb.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/uuid/string_generator.hpp>

#include "database/replication/ReplicationCacheObject.h"
#include "database/replication/ReplicationCacheObjectGroup.h"
#include "database/replication/ReplicationCacheObjectPolicyRelation.h"
#include "database/replication/ReplicationCacheObjectStaffUserRelation.h"
#include "database/replication/ReplicationCacheObjectTrigger.h"
#include "database/testing/replication/ReplicationTestSupport.h"
#include "infrastructure/utilities/replication/TransactionRecord.h"

namespace Brix::Database::Common
{
namespace
{

using Brix::Common::Library::AllocationManager::CAllocationAccount;
using Brix::Common::Replication::CTransactionRecord;
using namespace Brix::Testing::Replication;
using ::testing::ElementsAre;
using ::testing::ThrowsMessage;

std::shared_ptr<CTransactionRecord> Record(int number, std::int32_t type)
{
    return std::make_shared<CTransactionRecord>(Change(number, type, 5));
}

TEST(ReplicationCacheObjectTest, KeepsDataHashAndTargetsAndCountsEveryByte)
{
    // Stays outside the inner block so that the balance can be read after the object and its
    // record are gone.
    CAllocationAccount account;
    {
        const auto data = PolicyRelation(7, {3, 1, 2});
        const auto record = Record(9, 81);
        const auto object =
            MakeReplicationCacheObject<CReplicationCacheObjectPolicyRelation>(&account, record, *data);
        // Only a lower bound, because buffers the object allocates through the account may come on
        // top of its own size.
        EXPECT_GE(account.GetAllocatedBytes(), sizeof(CReplicationCacheObjectPolicyRelation));
        EXPECT_EQ(object->GetObjectType(), 81);
        // 32 raw bytes; the same hash written as hex text would be 64 characters.
        EXPECT_EQ(object->GetHash().size(), 32u);
        boost::uuids::uuid target{};
        EXPECT_TRUE(object->GetTargetUuid(target));
        EXPECT_EQ(target, Id(7));
        // ElementsAre compares in order, so 3, 1, 2 must come back as given, neither sorted nor
        // reversed.
        EXPECT_THAT(object->GetDependencies(), ElementsAre(Id(3), Id(1), Id(2)));
        // Starts non-empty so that an implementation that appends instead of replacing fails the
        // comparison.
        std::string serialized = "overwritten";
        object->GetSerializedData(serialized);
        EXPECT_EQ(serialized, data->SerializePartialAsString());
        Data::ReplicationPolicyRelationData parsed;
        EXPECT_TRUE(object->ParseData(parsed));
        EXPECT_EQ(parsed.policies_size(), 3);
        // Compares pointers: the object must share the record it was given, not hold a copy.
        EXPECT_EQ(object->GetTransactionRecordPtr(), record);
    }
    EXPECT_EQ(account.GetAllocatedBytes(), 0u);
}

TEST(ReplicationCacheObjectTest, TargetsAndDependenciesPerKind)
{
    CAllocationAccount account;
    boost::uuids::uuid target{};
    const auto group =
        MakeReplicationCacheObject<CReplicationCacheObjectGroup<Data::ReplicationStaticGroupData>>(
            &account, Record(1, 10), *StaticGroup(0));
    // A non-nil start value shows that the call really writes. A group built with parent 0 still
    // returns true and yields the nil UUID, so a true result alone does not mean there is a
    // parent.
    target = Id(99);
    EXPECT_TRUE(group->GetTargetUuid(target));
    EXPECT_TRUE(target.is_nil());
    EXPECT_TRUE(group->GetDependencies().empty());

    const auto trigger =
        MakeReplicationCacheObject<CReplicationCacheObjectTrigger>(&account, Record(2, 53), *Trigger(4, 5));
    EXPECT_TRUE(trigger->GetTargetUuid(target));
    EXPECT_EQ(target, Id(4));
    EXPECT_THAT(trigger->GetDependencies(), ElementsAre(Id(5)));

    const auto relation = MakeReplicationCacheObject<CReplicationCacheObjectStaffUserRelation>(
        &account, Record(3, 112), *StaffUserRelation(6, 8));
    EXPECT_TRUE(relation->GetTargetUuid(target));
    EXPECT_EQ(target, Id(6));
    EXPECT_THAT(relation->GetDependencies(), ElementsAre(Id(8)));

    const auto empty = MakeReplicationCacheObject<CReplicationCacheObjectPolicyRelation>(
        &account, Record(4, 83), *PolicyRelation(6, {}));
    EXPECT_TRUE(empty->GetDependencies().empty());

    const auto generic = MakeReplicationCacheObject<CReplicationCacheObjectGeneric>(
        &account, Record(5, 80), google::protobuf::Empty());
    // Reset because the target still holds Id(6) from the relation above; 99 must survive a call
    // that returns false.
    target = Id(99);
    EXPECT_FALSE(generic->GetTargetUuid(target));
    EXPECT_EQ(target, Id(99));
}

TEST(ReplicationCacheObjectTest, UuidSpellingsGiveTheSameBytes)
{
    CAllocationAccount account;
    const boost::uuids::uuid expected =
        boost::uuids::string_generator()("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    // Lower case, upper case, without hyphens and in braces: each text must parse to the same 16
    // bytes.
    for (const std::string text :
         {"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9",
          "0a1b2c3d4e5f60718293a4b5c6d7e8f9", "{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}"})
    {
        SCOPED_TRACE(text);
        Data::ReplicationStaffUserRelationData data;
        data.mutable_target_uuid()->set_uuid(text);
        data.mutable_staff_user_uuid()->set_uuid(text);
        const auto object = MakeReplicationCacheObject<CReplicationCacheObjectStaffUserRelation>(
            &account, Record(1, 112), data);
        boost::uuids::uuid target{};
        // The result can be ignored here: a target left unwritten stays nil and fails the
        // comparison.
        object->GetTargetUuid(target);
        EXPECT_EQ(target, expected);
    }
}

TEST(ReplicationCacheObjectTest, FailedConstructionsLeaveTheAccountAsItWas)
{
    CAllocationAccount account;
    auto change = Change(1, 50, 5);
    // Shared by both cases and alive during the balance checks, which therefore also require that
    // the record itself is not charged to the account.
    const auto record = std::make_shared<CTransactionRecord>(change);
    // A relation message of another class and a malformed UUID inside one.
    struct Case
    {
        // The lambdas capture by reference, so the account and the record must outlive the array.
        std::function<void()> build;
        std::string text;
    };
    const Case cases[] = {
        {[&]
         { MakeReplicationCacheObject<CReplicationCacheObjectTrigger>(&account, record, *StaticGroup(0)); },
         "std::bad_cast"},
        {[&]
         {
             Data::ReplicationStaffUserRelationData data;
             data.mutable_target_uuid()->set_uuid("not-a-uuid");
             MakeReplicationCacheObject<CReplicationCacheObjectStaffUserRelation>(&account, record, data);
         },
         "Invalid UUID string"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        try
        {
            // Caught by hand so that the message can be checked too; a missing exception is
            // recorded without ending the test, and the balance check still runs.
            c.build();
            ADD_FAILURE() << "no exception";
        }
        catch (const std::exception& error)
        {
            EXPECT_THAT(error.what(), ::testing::HasSubstr(c.text));
        }
        // Checked after each case, so memory kept by one failed construction is reported under
        // that case's trace.
        EXPECT_EQ(account.GetAllocatedBytes(), 0u);
    }
}

}  // namespace
}  // namespace Brix::Database::Common
