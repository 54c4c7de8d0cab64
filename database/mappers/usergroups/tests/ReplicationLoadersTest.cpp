/*
 * Seeds a small staff tree in which one group and one user are marked as removed, then reads it
 * back through the mapper's replication loaders. The bulk loaders pass each row to a callback with
 * its uuid, status and message, removed rows included, while the single-group loader raises a
 * not-found exception for a removed group just as for an unknown one. The last test puts the
 * replication cache on top of the same mapper and checks that removed rows are filtered out there.
 * The loads run in works made by the fixture's helper, on the database the base fixture provides.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <map>
#include <set>

#include "DataDefinition/Replication/replicationstaticobject_staff.pb.h"
#include "DataDefinition/StaticObject/staticobjectstatus_proto.pb.h"
#include "database/mappers/usergroups/tests/MapperDatabase.h"
#include "database/replication/ReplicationNotFoundException.h"
#include "database/replication/ReplicationStaticObjectsMapper.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/replication/ReplicationTestSupport.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/logging/StatusLogger.h"
#include "infrastructure/utilities/replication/ReplicationStaticObjectChange.h"
#include "infrastructure/utilities/replication/TransactionRecord.h"

// The staff store's replication loaders: every staff user and relation row
// in one pass, and one staff group.

namespace Brix::Testing
{
namespace
{

using Brix::Common::DataDefinition::Replication::ReplicationStaffGroupData;
using Brix::Common::DataDefinition::Replication::ReplicationStaffUserData;
using Brix::Common::DataDefinition::Replication::ReplicationStaffUserRelationData;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Status = Brix::Database::Common::DAL::OdbcOtl::ReplicationStatus;

// These texts are compared with the output of boost's to_string, so they have to be in its form:
// lower case with hyphens.
const std::string kSales = StaffUuid("0e01", 2);
const std::string kGone = StaffUuid("0e01", 3);
const std::string kAlice = StaffUuid("0e05", 1);
const std::string kBob = StaffUuid("0e05", 2);
const std::string kComputer = StaffUuid("0c01", 1);

class UserGroupsMapperReplicationTest : public CUserGroupsMapperTest
{
protected:
    // The base fixture has to be set up first, since the inserts need its database. Groups are
    // added from the root downwards, so each parent exists before its children.
    void SetUp() override
    {
        CUserGroupsMapperTest::SetUp();
        AddGroup(kStaffRoot, "", 1, "Staff");
        AddGroup(kSales, kStaffRoot, 2, "Sales");
        AddGroup(kGone, kStaffRoot, 3, "Gone");
        // The row stays in the table and just its mark and description change, so a loader that
        // finds it has to look at the mark to tell it from a live group.
        ExecuteOn(s_db->Cs(),
                  "UPDATE tbl_staff_group SET removed = 1, description = 'was here' WHERE "
                  "staff_group_uuid = " +
                      Bytes(kGone));
        // Alice is given a SID but no description, and the first test relies on both.
        AddUser(kAlice, kSales, 10, "Alice", "S-1-5-21-1");
        AddUser(kBob, kSales, 11, "Bob");
        ExecuteOn(s_db->Cs(),
                  "UPDATE tbl_staff_user SET removed = 1, description = 'left' WHERE staff_user_uuid = " +
                      Bytes(kBob));
    }

    // Each call gives a new work. A caller that passes the result on directly keeps it alive until
    // the end of that statement, which is long enough for the load. Nothing is committed, because
    // the tests use it for reading.
    std::unique_ptr<CTransactionWork> Work()
    {
        return std::make_unique<CTransactionWork>(DatabaseType::MySQL, s_db->Pool(), "ReplicationTest",
                                                  &m_changes, nullptr);
    }
};

TEST_F(UserGroupsMapperReplicationTest, EveryStaffUserRowIsDeliveredWithItsRemovedMark)
{
    // The messages are copied into the map, so the checks don't depend on how long the loader
    // keeps them. The cast to a reference throws if a row arrives with a message of another type.
    std::map<std::string, std::pair<bool, ReplicationStaffUserData>> delivered;
    Status status;
    auto work = Work();
    m_mapper->LoadAllStaffUsersForReplication(
        [&](const boost::uuids::uuid& uuid, const Status& rowStatus, const auto& message)
        {
            delivered[boost::uuids::to_string(uuid)] = {
                rowStatus.is_removed(), dynamic_cast<const ReplicationStaffUserData&>(*message)};
        },
        *work, status);
    ASSERT_EQ(delivered.size(), 2u);
    const auto& [aliceRemoved, alice] = delivered.at(kAlice);
    EXPECT_FALSE(aliceRemoved);
    EXPECT_EQ(alice.static_object_data().name(), "Alice");
    EXPECT_TRUE(alice.static_object_data().has_description()) << "an empty description is still set";
    EXPECT_EQ(alice.user_data().sid(), "S-1-5-21-1");
    EXPECT_EQ(alice.parent_group().uuid(), kSales);
    // A removed row arrives with its full data and not just its uuid: the description set together
    // with the mark is still there.
    const auto& [bobRemoved, bob] = delivered.at(kBob);
    EXPECT_TRUE(bobRemoved);
    EXPECT_EQ(bob.static_object_data().description(), "left");
}

TEST_F(UserGroupsMapperReplicationTest, EveryRelationRowIsDeliveredAndAnEmptyTableNone)
{
    // The first load runs before any relation is added, so the callback must not be called at all.
    int calls = 0;
    Status status;
    const auto count = [&](const boost::uuids::uuid&, const Status&, const auto&) { ++calls; };
    m_mapper->LoadAllStaffUserRelationsForReplication(count, *Work(), status);
    EXPECT_EQ(calls, 0);

    AddRelation(StaffUuid("0e07", 1), kAlice, kComputer);
    AddRelation(StaffUuid("0e07", 2), kBob, kComputer, true);
    std::map<std::string, std::string> delivered;
    // Each relation becomes one text, "<user> <computer>", with " removed" appended when its
    // status says so. Comparing the whole map also catches surplus rows.
    m_mapper->LoadAllStaffUserRelationsForReplication(
        [&](const boost::uuids::uuid& uuid, const Status& rowStatus, const auto& message)
        {
            const auto& relation = dynamic_cast<const ReplicationStaffUserRelationData&>(*message);
            delivered[boost::uuids::to_string(uuid)] = relation.staff_user_uuid().uuid() + " " +
                                                       relation.target_uuid().uuid() +
                                                       (rowStatus.is_removed() ? " removed" : "");
        },
        *Work(), status);
    EXPECT_EQ(delivered, (std::map<std::string, std::string>{
                             {StaffUuid("0e07", 1), kAlice + " " + kComputer},
                             {StaffUuid("0e07", 2), kBob + " " + kComputer + " removed"}}));
}

TEST_F(UserGroupsMapperReplicationTest, OneGroupOrNotFoundForARemovedOrUnknownGroup)
{
    // The change is reused for all three lookups, and just its uuid is replaced between them.
    Brix::Common::Replication::CReplicationStaticObjectChange change;
    change.object_type = 111;
    change.object_uuid = boost::uuids::string_generator()(kSales);
    const auto data = m_mapper->LoadStaffGroupReplicationData(*Work(), change);
    const auto& group = dynamic_cast<const ReplicationStaffGroupData&>(*data);
    EXPECT_EQ(group.static_object_data().name(), "Sales");
    EXPECT_EQ(group.parent_group().uuid(), kStaffRoot);
    // No group is seeded under number 99. Both lookups must give the same text apart from the
    // uuid, so a caller can't tell a removed group from one that never existed.
    for (const std::string& uuid : {kGone, StaffUuid("0e01", 99)})
    {
        change.object_uuid = boost::uuids::string_generator()(uuid);
        EXPECT_THAT([&] { m_mapper->LoadStaffGroupReplicationData(*Work(), change); },
                    testing::ThrowsMessage<Brix::Common::Database::CReplicationNotFoundException>(
                        "Object " + uuid + " was not found (LoadStaffGroup: Group does not exist)"));
    }
}

// The replication cache fetches every staff user and relation through the
// mapper's bulk loaders; removed rows stay out.
TEST_F(UserGroupsMapperReplicationTest, ReplicationCacheFetchesStaffObjectsThroughTheMapper)
{
    AddRelation(StaffUuid("0e07", 1), kAlice, kComputer);
    AddRelation(StaffUuid("0e07", 2), kBob, kComputer, true);
    // This has to come before the cache is made, because the constructor arguments below already
    // fetch a logger from this state.
    Brix::Common::TraceLog::LoggersModuleState::SetLogger(
        std::make_shared<Products::Common::Brix::TraceLog::CNullStatusLogger>());
    auto cache =
        std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CReplicationStaticObjectsMapper>(
            DatabaseType::MySQL, s_db->Pool(), nullptr,
            Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
                Brix::Common::TraceLog::LoggerScope::Replication),
            Replication::ConfigEngine());
    // The deleter does nothing because the fixture owns the mapper. The cache may therefore not be
    // used after the fixture is gone.
    cache->SetLoader(std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::IUsersReplicationLoader>(
        m_mapper.get(), [](auto*) {}));
    cache->RebuildStaticObjectsCache();
    // A multiset keeps duplicates, so a count of 1 also proves that an object was not cached
    // twice. The keys read "<object type> <uuid>", with 112 for a relation and 110 for a staff
    // user.
    std::multiset<std::string> cached;
    const auto all = cache->GetAllObjects();
    for (const auto& record : *all)
        cached.insert(std::to_string(record->GetObjectType()) + " " +
                      boost::uuids::to_string(record->GetObjectUuid()));
    EXPECT_EQ(cached.count("112 " + StaffUuid("0e07", 1)), 1u);
    EXPECT_EQ(cached.count("112 " + StaffUuid("0e07", 2)), 0u) << "a removed relation";
    EXPECT_EQ(cached.count("110 " + kAlice), 1u);
    EXPECT_EQ(cached.count("110 " + kBob), 0u) << "a removed staff user";
}

}  // namespace
}  // namespace Brix::Testing
