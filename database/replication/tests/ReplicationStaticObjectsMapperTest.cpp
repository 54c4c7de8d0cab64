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
#include "database/policies/PoliciesReplicationLoader.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/replication/AllocationAccount.h"
#include "database/replication/ReplicationNotFoundException.h"
#include "database/replication/ReplicationStaticObjectsMapper.h"
#include "database/replication/tests/ReplicationTestSupport.h"
#include "database/security/SecurityReplicationLoader.h"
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
namespace Messages = Brix::Common::DataDefinition::Replication;

std::string Bytes(const boost::uuids::uuid& uuid)
{
    return std::string(reinterpret_cast<const char*>(uuid.data), sizeof uuid.data);
}

std::string Hex(int number)
{
    std::string text = IdText(number);
    text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
    return "UNHEX('" + text + "')";
}

/// Keeps the latest text of every status-page section.
class CStatusRecorder : public Products::Common::Brix::TraceLog::IStatusLogger
{
public:
    void AddStatusLog(const std::string& text, const std::string& scope) override
    {
        std::lock_guard lock(m_mutex);
        m_sections[scope] = text;
    }
    std::string Section(const std::string& scope)
    {
        std::lock_guard lock(m_mutex);
        return m_sections[scope];
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_sections;
};

/// The objects the stores would hold: one row per object in a table of the
/// test, read on the work's own connection. The parent column is a group's
/// parent, a relation's target or a trigger's target; the other column a
/// trigger's task or a relation's policy.
class CSeededStores : public IGroupsReplicationLoader,
                      public IPoliciesReplicationLoader,
                      public ISecurityReplicationLoader
{
public:
    using Data = IGroupsReplicationLoader::Data;
    using Status = IGroupsReplicationLoader::Status;
    using Change = IGroupsReplicationLoader::Change;

    static constexpr const char* kTable =
        "CREATE TABLE test_objects (object_uuid BINARY(16) NOT NULL PRIMARY KEY, object_type INT NOT NULL, "
        "parent INT NOT NULL, other INT NOT NULL, removed INT NOT NULL, payload VARCHAR(64) NOT NULL)";

    void LoadAllGroupsForReplication(const ReplicationObjectCallback& callback, CTransactionWork& work,
                                     Status& status) override
    {
        ForEach(
            work, "object_type IN (10, 70)",
            [&](const boost::uuids::uuid& uuid, int type, int parent, int, bool removed, const std::string&)
            {
                status.set_is_removed(removed);
                if (type == 10)
                    callback(uuid, status, StaticGroup(parent));
                else
                    callback(uuid, status, DynamicGroup(parent));
            });
    }
    void LoadAllComputersForReplication(const ReplicationObjectCallback& callback, CTransactionWork& work,
                                        Status& status) override
    {
        ForEach(work, "object_type = 11",
                [&](const boost::uuids::uuid& uuid, int, int parent, int, bool removed, const std::string&)
                {
                    status.set_is_removed(removed);
                    callback(uuid, status, Computer(parent));
                });
    }
    Data LoadDynamicGroupTemplateReplicationData(CTransactionWork& work, const Change& change) override
    {
        return Single(work, change,
                      [](int, int, const std::string&)
                      { return std::make_shared<Messages::ReplicationDynamicGroupTemplateData>(); });
    }
    Data LoadPolicyReplicationData(CTransactionWork& work, const Change& change) override
    {
        return Single(work, change, [](int, int, const std::string& payload) { return Policy(payload); });
    }
    Data LoadPolicyRelationReplicationData(CTransactionWork& work, const Change& change,
                                           std::int32_t) override
    {
        return Single(work, change,
                      [](int parent, int other, const std::string&)
                      { return PolicyRelation(parent, {other}); });
    }
    Data LoadCertificationAuthorityReplicationData(CTransactionWork& work, const Change& change) override
    {
        return Single(work, change,
                      [](int, int, const std::string& payload) { return CaCertificate(payload, "der"); });
    }
#define BRIX_UNSEEDED(name)                                          \
    Data name(CTransactionWork&, const Change& change) override      \
    {                                                                \
        throw Brix::Common::Database::CReplicationNotFoundException( \
            boost::uuids::to_string(change.object_uuid), #name);     \
    }
    BRIX_UNSEEDED(LoadSecurityUserReplicationData)
    BRIX_UNSEEDED(LoadSecurityGroupReplicationData)
    BRIX_UNSEEDED(LoadSecurityGroupToUserReplicationData)
    BRIX_UNSEEDED(LoadCompetenceReplicationData)
    BRIX_UNSEEDED(LoadCompetenceToSecurityGroupReplicationData)
    BRIX_UNSEEDED(LoadPeerCertificateReplicationData)
    BRIX_UNSEEDED(LoadRevokedCertificateReplicationData)
#undef BRIX_UNSEEDED

private:
    template <class Row>
    void ForEach(CTransactionWork& work, const std::string& condition, const Row& row)
    {
        const std::string sql =
            "SELECT object_uuid, object_type, parent, other, removed, payload FROM test_objects WHERE " +
            condition + " ORDER BY object_uuid";
        COtlNocommitLobStream stream(50, sql.c_str(), work.GetConnection(), true, 32768);
        while (!stream.eof())
        {
            boost::uuids::uuid uuid{};
            int type = 0, parent = 0, other = 0, removed = 0;
            std::string payload;
            stream >> uuid >> type >> parent >> other >> removed >> payload;
            row(uuid, type, parent, other, removed != 0, payload);
        }
    }
    template <class Make>
    Data Single(CTransactionWork& work, const Change& change, const Make& make)
    {
        Data data;
        ForEach(work, "object_uuid = UNHEX('" + Hex32(change.object_uuid) + "')",
                [&](const boost::uuids::uuid&, int, int parent, int other, bool, const std::string& payload)
                { data = make(parent, other, payload); });
        if (!data)
            throw Brix::Common::Database::CReplicationNotFoundException(
                boost::uuids::to_string(change.object_uuid), "test object");
        return data;
    }
    static std::string Hex32(const boost::uuids::uuid& uuid)
    {
        std::string text = boost::uuids::to_string(uuid);
        text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
        return text;
    }
};

/// A record of the stores, as the static object changes mapper hands it on.
class CTestRecord : public CDatabaseRecord
{
public:
    CTestRecord(int number, std::int32_t type, std::shared_ptr<const google::protobuf::Message> data)
        : m_uuid(Id(number)), m_type(type), m_data(std::move(data))
    {
    }
    std::int32_t GetObjectType() const override { return m_type; }
    std::string GetObjectUuid() const override { return Bytes(m_uuid); }
    std::int64_t GetVersionGuard() const override { return 0; }
    std::shared_ptr<const google::protobuf::Message> BuildReplicationData() const override { return m_data; }

private:
    boost::uuids::uuid m_uuid;
    std::int32_t m_type;
    std::shared_ptr<const google::protobuf::Message> m_data;
};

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
        otl_connect connection;
        connection.rlogon(db.Cs().c_str(), 0);
        Brix::Database::Installer::InstallDatabase(connection, DatabaseType::MySQL);
        connection.direct_exec(CSeededStores::kTable);
        connection.commit();
        connection.logoff();
        LoggersModuleState::SetLogger(status);
        mapper = std::make_shared<CReplicationStaticObjectsMapper>(
            DatabaseType::MySQL, db.Pool(), nullptr,
            LoggersModuleState::GetLoggerForScope(Brix::Common::TraceLog::LoggerScope::Replication),
            ConfigEngine());
        mapper->SetLoader(std::static_pointer_cast<IGroupsReplicationLoader>(stores));
        mapper->SetLoader(std::static_pointer_cast<IPoliciesReplicationLoader>(stores));
        mapper->SetLoader(std::static_pointer_cast<ISecurityReplicationLoader>(stores));
    }
    void TearDown() override
    {
        mapper.reset();
        LoggersModuleState::SetLogger(
            std::make_shared<Products::Common::Brix::TraceLog::CNullStatusLogger>());
    }

    /// Records a change of the object and, unless it removes the object,
    /// seeds its row.
    void Seed(int number, std::int32_t type, int parent = 0, int other = 0, const std::string& payload = "",
              int operation = 1)
    {
        Brix::Testing::ExecuteOn(db.Cs(), "CALL usp_static_object_changes_register(" + Hex(number) + ", " +
                                              std::to_string(type) + ", NULL, '2026-01-02 03:04:05', " +
                                              std::to_string(operation) + ")");
        if (operation != 3)
            Brix::Testing::ExecuteOn(db.Cs(), "INSERT INTO test_objects VALUES (" + Hex(number) + ", " +
                                                  std::to_string(type) + ", " + std::to_string(parent) +
                                                  ", " + std::to_string(other) + ", 0, '" + payload + "')");
    }

    /// Records the change inside a work and notes it for the mapper, as the
    /// static object changes mapper does.
    void Register(CTransactionWork& work, int number, std::int32_t type, int operation,
                  std::shared_ptr<const google::protobuf::Message> data)
    {
        const std::string sql = "CALL usp_static_object_changes_register(" + Hex(number) + ", " +
                                std::to_string(type) + ", NULL, '2026-01-03 00:00:00', " +
                                std::to_string(operation) + ")";
        work.GetConnection().direct_exec(sql.c_str());
        mapper->RegisterChange(work, type, 0, Bytes(Id(number)), "", operation, 1, 2,
                               std::make_shared<CTestRecord>(number, type, std::move(data)));
    }

    std::set<std::string> Peer(int computer)
    {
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
        Seed(kTop, 10);
        Seed(kGroup, 10, kTop);
        Seed(kComputer, 11, kGroup);
        Seed(kPolicy, 80, 0, 0, "policy");
        Seed(kRelation, 81, kGroup, kPolicy);
        Seed(kCa, 30, 0, 0, "private key");
        Seed(kTemplate, 71);
    }

    Brix::Testing::CPooledScratchDatabase db{"brixrepl"};
    std::shared_ptr<CStatusRecorder> status = std::make_shared<CStatusRecorder>();
    std::shared_ptr<CSeededStores> stores = std::make_shared<CSeededStores>();
    std::shared_ptr<CReplicationStaticObjectsMapper> mapper;
};

TEST_F(ReplicationStaticObjectsMapperTest, RebuildReadsEveryChangeThroughTheStoresLoaders)
{
    SeedHierarchy();
    // A change whose record is gone, one of a kind whose store registered no
    // loader, a removed group and a kind without batch loader.
    Brix::Testing::ExecuteOn(
        db.Cs(), "CALL usp_static_object_changes_register(" + Hex(kMissingPolicy) + ", 80, NULL, NOW(), 1)");
    Seed(kTask, 50);
    Seed(kRemovedGroup, 10, 0, 0, "", 3);
    Seed(kStaffUser, 110);
    {
        CReplicationLog log;
        // Before the first rebuild the lookups answer as an empty cache.
        EXPECT_TRUE(mapper->GetAllObjects()->empty());
        mapper->RebuildStaticObjectsCache();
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
        EXPECT_TRUE(
            log.Contains("ReplicationStaticObjectsMapper: Cached objects: STATIC_GROUP: 2"
                         "CERTIFICATE_AUTHORITY_CERTIFICATE: 1DYNAMIC_GROUP_TEMPLATE: 1POLICY: 1"
                         "POLICY_TO_STATIC_GROUP_RELATION: 1"));
    }
    EXPECT_EQ(Peer(kComputer), Ids({kTop, kGroup, kRelation, kPolicy, kCa, kTemplate}));
    EXPECT_EQ(mapper->GetAllObjects()->size(), 6u);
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
    EXPECT_TRUE(objectStatus.has_is_removed());
    EXPECT_FALSE(objectStatus.is_removed());
    EXPECT_EQ(replication.object_type(), 30);
    EXPECT_EQ(CObjectHasher::HexToBinary(replication.hash()), hash);
    Data::ReplicationCACertificateData certificate;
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
        CTransactionWork work(DatabaseType::MySQL, db.Pool(), "rolled back", nullptr, nullptr);
        Register(work, kLateGroup, 10, 1, StaticGroup(kGroup));
    }
    EXPECT_EQ(Peer(kComputer), Ids({kTop, kGroup, kRelation, kPolicy, kCa, kTemplate}));
    {
        CReplicationLog log;
        CTransactionWork work(DatabaseType::MySQL, db.Pool(), "committed", nullptr, nullptr);
        Register(work, kLateGroup, 10, 1, StaticGroup(kGroup));
        // The computer moves under the new group; the policy relation is removed.
        Register(work, kComputer, 11, 2, Computer(kLateGroup));
        Register(work, kRelation, 81, 3, nullptr);
        // A change of a type that is not replicated is only logged.
        Register(work, 40, 20, 1, nullptr);
        EXPECT_EQ(Peer(kComputer), Ids({kTop, kGroup, kRelation, kPolicy, kCa, kTemplate}));
        work.Commit();
        EXPECT_TRUE(
            log.Contains("ReplicationStaticObjectsMapper: Received post-commit notification of 3 changes"));
        EXPECT_TRUE(
            log.Contains("ReplicationStaticObjectsMapper: Detected change of non-replicated static object " +
                         IdText(40) + " [1->2] of type SECURITY_USER"));
        EXPECT_TRUE(log.Contains(
            "ReplicationStaticObjectsMapper: Detected change of replicated static object " +
            IdText(kLateGroup) + " [1->2] of type STATIC_GROUP: waiting for post-commit notification"));
    }
    EXPECT_EQ(Peer(kComputer), Ids({kTop, kGroup, kLateGroup, kCa, kTemplate}));

    // Two changes of one object in one work are applied in registration order.
    {
        CTransactionWork work(DatabaseType::MySQL, db.Pool(), "add then remove", nullptr, nullptr);
        Register(work, kRelation, 81, 1, PolicyRelation(kLateGroup, {kPolicy}));
        Register(work, kRelation, 81, 3, nullptr);
        work.Commit();
    }
    EXPECT_EQ(Peer(kComputer), Ids({kTop, kGroup, kLateGroup, kCa, kTemplate}));
    {
        CTransactionWork work(DatabaseType::MySQL, db.Pool(), "remove then add", nullptr, nullptr);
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
    ASSERT_LT(before, 1572864u);
    account.Add(1572864 - before);
    {
        CTransactionWork work(DatabaseType::MySQL, db.Pool(), "same size", nullptr, nullptr);
        Register(work, kGroup, 10, 2, StaticGroup(kTop));
        work.Commit();
    }
    const std::uint64_t after = account.GetAllocatedBytes();
    account.Subtract(1572864 - before);
    EXPECT_EQ(after, 1572864u);
    EXPECT_THAT(status->Section("Static objects"), HasSubstr(" and memory usage is 1.50MB\n"));
    EXPECT_EQ(CAllocationAccount::Replication().GetName(), "Replication");
}

TEST_F(ReplicationStaticObjectsMapperTest, ChangeWithoutItsRowFailsInsideTheWork)
{
    mapper->RebuildStaticObjectsCache();
    EXPECT_THAT(status->Section("Static objects"),
                HasSubstr("Total number of cached objects is 0 and memory usage is "));
    CTransactionWork work(DatabaseType::MySQL, db.Pool(), "no row", nullptr, nullptr);
    EXPECT_THAT([&] { mapper->RegisterChange(work, 10, 0, Bytes(Id(99)), "", 1, 0, 1, nullptr); },
                ::testing::ThrowsMessage<std::runtime_error>(
                    "CReplicationStaticObjectsMapper::RegisterChange: missing transaction record"));
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
