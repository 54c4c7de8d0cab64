/*
 * Runs the static objects mapper against a scratch MySQL database and compares the set of objects
 * a computer receives with the expected set. Objects enter the cache in two ways:
 * RebuildStaticObjectsCache reads the seeded change rows and loads their data through the
 * registered loaders, while later changes go through the change log inside a CTransactionWork and
 * reach the cache at Commit. The fixture wires the change log to the mapper, so a test that seeds
 * rows must do so before it rebuilds. Log lines and the recorded "Static objects" status section
 * show what happened on the way.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>
#include <set>

#include "DataDefinition/StaticObject/staticobjectidentification_proto.pb.h"
#include "DataDefinition/StaticObject/staticobjectreplication_proto.pb.h"
#include "DataDefinition/StaticObject/staticobjectstatus_proto.pb.h"
#include "database/automation/AutomationReplicationLoader.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/groups/GroupsReplicationLoader.h"
#include "database/installer/DatabaseInstaller.h"
#include "database/mappers/DatabaseRecord.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/policies/PoliciesReplicationLoader.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/replication/AllocationAccount.h"
#include "database/replication/ReplicationNotFoundException.h"
#include "database/replication/ReplicationStaticObjectsMapper.h"
#include "database/security/SecurityReplicationLoader.h"
#include "database/testing/replication/ReplicationTestSupport.h"
#include "database/testing/replication/SeededStores.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/logging/StatusLogger.h"
#include "infrastructure/utilities/replication/ObjectHasher.h"
#include "infrastructure/utilities/replication/TransactionRecord.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using Brix::Common::Library::AllocationManager::CAllocationAccount;
using Brix::Common::Replication::CObjectHasher;
using Brix::Common::Replication::CReplicationStaticObjectChange;
using Brix::Common::TraceLog::LoggersModuleState;
using namespace Brix::Testing::Replication;
using ::testing::HasSubstr;

// Object numbers of the seeded database.
enum : int
{
    kTop = 1,
    kGroup = 2,
    kComputer = 3,
    kPolicy = 10,
    kRelation = 11,
    kCa = 12,
    kTemplate = 13,
    // This object gets a change row but no policy record. The numbers from here to kStaffUser are
    // seeded by the rebuild test alone; kLateGroup is not seeded at all but registered inside a
    // work.
    kMissingPolicy = 14,
    kTask = 15,
    kRemovedGroup = 16,
    kStaffUser = 17,
    kLateGroup = 20,
};

class ReplicationStaticObjectsMapperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The schema has to exist before a test seeds rows or the mapper reads through the pool.
        InstallSeededDatabase(db.Cs());
        LoggersModuleState::SetLogger(status);
        mapper = std::make_shared<CReplicationStaticObjectsMapper>(
            DatabaseType::MySQL, db.Pool(), nullptr,
            LoggersModuleState::GetLoggerForScope(Brix::Common::TraceLog::LoggerScope::Replication),
            ConfigEngine());
        // One stores object serves as all three loaders, so each cast picks the interface that is
        // being registered. No loader for staff users is set here, which the rebuild test relies
        // on.
        mapper->SetLoader(std::static_pointer_cast<IGroupsReplicationLoader>(stores));
        mapper->SetLoader(std::static_pointer_cast<IPoliciesReplicationLoader>(stores));
        mapper->SetLoader(std::static_pointer_cast<ISecurityReplicationLoader>(stores));
        // From here on, a change registered through the change log is also reported to the mapper.
        changes->AddListener(mapper);
    }
    void TearDown() override
    {
        // The change log is released before the mapper that listens to it.
        changes.reset();
        mapper.reset();
        // The logger is static state that outlives the fixture, so the recorder of this test is
        // replaced by a logger that does nothing.
        LoggersModuleState::SetLogger(
            std::make_shared<Products::Common::Brix::TraceLog::CNullStatusLogger>());
    }

    /// Registers the change inside the work through the change log, which
    /// tells the mapper; answers the "[old->new]" guards of the change.
    std::string Register(CTransactionWork& work, int number, std::int32_t type, int operation,
                         std::shared_ptr<const google::protobuf::Message> data)
    {
        CTestRecord record(number, type, std::move(data));
        // Copied before the call because the registration gives the record its new guard; reading
        // it afterwards would lose the old half of the pair.
        const std::int64_t previous = record.guard;
        changes->RegisterChange(work, type, record.GetObjectSubtype(), record.uuid, "", operation, record);
        return "[" + std::to_string(previous) + "->" + std::to_string(record.guard) + "]";
    }

    std::set<std::string> Peer(int computer)
    {
        // A set ignores order and also hides duplicates, so these tests check which objects a
        // computer receives, not how often each is listed.
        std::set<std::string> uuids;
        const auto records = mapper->GetPeerObjects(Id(computer));
        for (const auto& record : *records)
            uuids.insert(boost::uuids::to_string(record->GetObjectUuid()));
        return uuids;
    }
    static std::set<std::string> Ids(std::initializer_list<int> numbers)
    {
        std::set<std::string> uuids;
        for (const int number : numbers)
            uuids.insert(IdText(number));
        return uuids;
    }
    void SeedHierarchy()
    {
        // The computer sits in kGroup, which sits in kTop, and the policy is assigned to kGroup.
        // The order matters: the rebuild test expects version guard 6 for kCa, the sixth object
        // seeded.
        Seed(db.Cs(), kTop, 10);
        Seed(db.Cs(), kGroup, 10, kTop);
        Seed(db.Cs(), kComputer, 11, kGroup);
        Seed(db.Cs(), kPolicy, 80, 0, 0, "policy");
        Seed(db.Cs(), kRelation, 81, kGroup, kPolicy);
        Seed(db.Cs(), kCa, 30, 0, 0, "private key");
        Seed(db.Cs(), kTemplate, 71);
    }

    // Declared first and so destroyed last, after the mapper and the change log that work on its
    // pool.
    Brix::Testing::CPooledScratchDatabase db{"brixrepl"};
    std::shared_ptr<CStatusRecorder> status = std::make_shared<CStatusRecorder>();
    std::shared_ptr<CSeededStores> stores = std::make_shared<CSeededStores>();
    std::shared_ptr<CReplicationStaticObjectsMapper> mapper;
    std::unique_ptr<CStaticObjectChangesMapper> changes = std::make_unique<CStaticObjectChangesMapper>();
};

TEST_F(ReplicationStaticObjectsMapperTest, RebuildReadsEveryChangeThroughTheStoresLoaders)
{
    SeedHierarchy();
    // A change whose record is gone, one of a kind whose store registered no
    // loader, a removed group and a kind without batch loader.
    Brix::Testing::ExecuteOn(
        db.Cs(), "CALL usp_static_object_changes_register(" + Hex(kMissingPolicy) + ", 80, NULL, NOW(), 1)");
    Seed(db.Cs(), kTask, 50);
    // The last argument is the operation: 3 is a removal, as in the Register calls below. The
    // group therefore adds nothing to the STATIC_GROUP count, which stays at 2.
    Seed(db.Cs(), kRemovedGroup, 10, 0, 0, "", 3);
    Seed(db.Cs(), kStaffUser, 110);
    {
        CReplicationLog log;
        // Before the first rebuild the lookups answer as an empty cache.
        EXPECT_TRUE(mapper->GetAllObjects()->empty());
        mapper->RebuildStaticObjectsCache();
        // Seven changes come from SeedHierarchy and four are added here: the missing policy, the
        // task, the removed group and the staff user. None of those four yields data, hence the 7
        // fetched objects further down.
        EXPECT_TRUE(log.Contains(
            "ReplicationStaticObjectsMapper: Fetching 11 changed objects data to static objects cache"));
        EXPECT_TRUE(log.Contains("ReplicationStaticObjectsMapper: Fetching all GROUP objects"));
        EXPECT_TRUE(
            log.Contains("ReplicationStaticObjectsMapper: Finnished batch loading of COMPUTER objects"));
        EXPECT_TRUE(
            log.Contains("ReplicationStaticObjectsMapper: No loader of STAFF_USER objects is registered; "
                         "none are fetched"));
        EXPECT_TRUE(
            log.Contains("ReplicationStaticObjectsMapper: found entry of static object change for absent "
                         "database record [" +
                         IdText(kMissingPolicy) + "] of type [POLICY] - treating it as nonexistent."));
        EXPECT_TRUE(log.Contains("absent database record [" + IdText(kTask) + "] of type [CLIENT_TASK]"));
        EXPECT_TRUE(
            log.Contains("ReplicationStaticObjectsMapper: Finished fetching of 7 changed objects after "));
        // The entries follow each other without a separator. Computers are missing from the list,
        // since a computer is kept only as a position in the hierarchy.
        EXPECT_TRUE(
            log.Contains("ReplicationStaticObjectsMapper: Cached objects: STATIC_GROUP: 2"
                         "CERTIFICATE_AUTHORITY_CERTIFICATE: 1DYNAMIC_GROUP_TEMPLATE: 1POLICY: 1"
                         "POLICY_TO_STATIC_GROUP_RELATION: 1"));
    }
    // The groups come from the computer's parent chain, the relation from its assignment to kGroup
    // and the policy as a dependency of that relation. The certificate and the template go to
    // every computer.
    EXPECT_EQ(Peer(kComputer), Ids({kTop, kGroup, kRelation, kPolicy, kCa, kTemplate}));
    // Seven objects were fetched, but the computer is not cached as an object, which leaves 6.
    EXPECT_EQ(mapper->GetAllObjects()->size(), 6u);
    // The memory figure varies, so the text before it and the text after it are matched
    // separately.
    EXPECT_THAT(
        status->Section("Static objects"),
        ::testing::StartsWith("Cached static objects statistics:\nTotal number of cached objects is 6 and "
                              "memory usage is "));
    EXPECT_THAT(
        status->Section("Static objects"),
        HasSubstr("MB\nStatic groups count is 2\nClient tasks count is 0\nClient triggers count is 0\n"
                  "Policies count is 1\nPolicy relations count is 1\nUsers count is 0\nUsers relations "
                  "count is 0\nStaff group count is 0\nDynamic groups count is 0\nDynamic group templates "
                  "count is 1"));

    // The object by its identity hash, as the agents ask for it.
    std::string hash;
    const auto all = mapper->GetAllObjects();
    // The record holds its hash as hex text, while the lookup takes the binary form.
    for (const auto& record : *all)
        if (record->GetObjectUuid() == Id(kCa))
            hash = CObjectHasher::HexToBinary(record->GetHash());
    Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification identification;
    Brix::Common::DataDefinition::StaticObject::StaticObjectStatus objectStatus;
    Brix::Common::DataDefinition::StaticObject::StaticObjectReplication replication;
    std::string data;
    mapper->GetStaticObject(hash, identification, objectStatus, replication, data);
    EXPECT_EQ(identification.uuid().uuid(), IdText(kCa));
    EXPECT_EQ(identification.versionguard(), 6);
    // An unset field would also read as false, so its presence is checked as well as its value.
    EXPECT_TRUE(objectStatus.has_is_removed());
    EXPECT_FALSE(objectStatus.is_removed());
    EXPECT_EQ(replication.object_type(), 30);
    EXPECT_EQ(CObjectHasher::HexToBinary(replication.hash()), hash);
    Data::ReplicationCACertificateData certificate;
    // Partial parsing accepts a message whose required fields are not all set.
    ASSERT_TRUE(certificate.ParsePartialFromString(data));
    EXPECT_EQ(certificate.certificate_private_key_blob(), "private key");
    EXPECT_THROW(mapper->GetStaticObject("no such hash", identification, objectStatus, replication, data),
                 Brix::Common::Database::CReplicationNotFoundException);
}

TEST_F(ReplicationStaticObjectsMapperTest, CommittedWorksReachTheCacheInOrderAndRolledBackOnesDoNot)
{
    SeedHierarchy();
    mapper->RebuildStaticObjectsCache();
    {
        // The work leaves its scope without Commit and is rolled back, so the registered group
        // must not show up in the check that follows.
        CTransactionWork work(DatabaseType::MySQL, db.Pool(), "rolled back", changes.get(), nullptr);
        Register(work, kLateGroup, 10, 1, StaticGroup(kGroup));
    }
    EXPECT_EQ(Peer(kComputer), Ids({kTop, kGroup, kRelation, kPolicy, kCa, kTemplate}));
    {
        CReplicationLog log;
        CTransactionWork work(DatabaseType::MySQL, db.Pool(), "committed", changes.get(), nullptr);
        // The guards are kept because the expected log line quotes them.
        const std::string lateGroupGuards = Register(work, kLateGroup, 10, 1, StaticGroup(kGroup));
        // The computer moves under the new group; the policy relation is removed.
        Register(work, kComputer, 11, 2, Computer(kLateGroup));
        Register(work, kRelation, 81, 3, nullptr);
        // A change of a type that is not replicated is only logged.
        const std::string userGuards = Register(work, 40, 20, 1, nullptr);
        // The changes are registered but not committed, so the computer still receives the old
        // set.
        EXPECT_EQ(Peer(kComputer), Ids({kTop, kGroup, kRelation, kPolicy, kCa, kTemplate}));
        work.Commit();
        // Four changes were registered, but the one of type 20 is not replicated and is not
        // counted.
        EXPECT_TRUE(
            log.Contains("ReplicationStaticObjectsMapper: Received post-commit notification of 3 changes"));
        EXPECT_TRUE(
            log.Contains("ReplicationStaticObjectsMapper: Detected change of non-replicated static object " +
                         IdText(40) + " " + userGuards + " of type SECURITY_USER"));
        EXPECT_TRUE(
            log.Contains("ReplicationStaticObjectsMapper: Detected change of replicated static object " +
                         IdText(kLateGroup) + " " + lateGroupGuards +
                         " of type STATIC_GROUP: waiting for post-commit notification"));
    }
    // The policy disappears together with its relation, because it was listed only as a
    // dependency. kLateGroup joins the chain between the computer and kGroup.
    EXPECT_EQ(Peer(kComputer), Ids({kTop, kGroup, kLateGroup, kCa, kTemplate}));

    // Two changes of one object in one work are applied in registration order.
    {
        CTransactionWork work(DatabaseType::MySQL, db.Pool(), "add then remove", changes.get(), nullptr);
        // The relation now targets kLateGroup, the computer's present group, so it would show up
        // if the removal were applied first.
        Register(work, kRelation, 81, 1, PolicyRelation(kLateGroup, {kPolicy}));
        Register(work, kRelation, 81, 3, nullptr);
        work.Commit();
    }
    EXPECT_EQ(Peer(kComputer), Ids({kTop, kGroup, kLateGroup, kCa, kTemplate}));
    {
        CTransactionWork work(DatabaseType::MySQL, db.Pool(), "remove then add", changes.get(), nullptr);
        // The relation is already absent here, so this removal has nothing to take away, and the
        // addition after it must still take effect.
        Register(work, kRelation, 81, 3, nullptr);
        Register(work, kRelation, 81, 1, PolicyRelation(kLateGroup, {kPolicy}));
        work.Commit();
    }
    EXPECT_EQ(Peer(kComputer), Ids({kTop, kGroup, kLateGroup, kRelation, kPolicy, kCa, kTemplate}));
}

TEST_F(ReplicationStaticObjectsMapperTest, StatusSectionShowsMemoryInMegabytesWithTwoDecimals)
{
    SeedHierarchy();
    mapper->RebuildStaticObjectsCache();
    // An update of a group with data of the same size leaves the account as
    // it was; the account is set to 1.5 MB around it.
    auto& account = CAllocationAccount::Replication();
    const std::uint64_t before = account.GetAllocatedBytes();
    // Both values are unsigned, so the subtraction in the next step would wrap around if the
    // account already held more than 1.5 MB.
    ASSERT_LT(before, 1572864u);
    // 1.5 * 1024 * 1024 is 1572864. If the account held 572864 bytes, for example, 1000000 would
    // be added.
    account.Add(1572864 - before);
    {
        CTransactionWork work(DatabaseType::MySQL, db.Pool(), "same size", changes.get(), nullptr);
        // The group keeps its parent kTop, so the new data replaces data of equal size and the
        // commit renews the status text while the account is padded.
        Register(work, kGroup, 10, 2, StaticGroup(kTop));
        work.Commit();
    }
    const std::uint64_t after = account.GetAllocatedBytes();
    // The padding is taken off before the checks because the account is shared beyond this test.
    // The status text must still show the amount recorded at the commit.
    account.Subtract(1572864 - before);
    EXPECT_EQ(after, 1572864u);
    EXPECT_THAT(status->Section("Static objects"), HasSubstr(" and memory usage is 1.50MB\n"));
    EXPECT_EQ(CAllocationAccount::Replication().GetName(), "Replication");
}

TEST_F(ReplicationStaticObjectsMapperTest, ChangeWithoutItsRowFailsInsideTheWork)
{
    // Nothing was seeded, so the rebuild must cope with an empty change list and still write the
    // status section.
    mapper->RebuildStaticObjectsCache();
    EXPECT_THAT(status->Section("Static objects"),
                HasSubstr("Total number of cached objects is 0 and memory usage is "));
    CTransactionWork work(DatabaseType::MySQL, db.Pool(), "no row", changes.get(), nullptr);
    const CTestRecord record(99, 10, nullptr);
    // The mapper is called directly, bypassing the change log, so no change row for object 99 was
    // written in this work. The error is raised at registration, before any commit.
    EXPECT_THAT([&] { mapper->RegisterChange(work, 10, -1, Bytes(Id(99)), "", 1, 0, 1, record); },
                ::testing::ThrowsMessage<std::runtime_error>(
                    "CReplicationStaticObjectsMapper::RegisterChange: missing transaction record"));
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
