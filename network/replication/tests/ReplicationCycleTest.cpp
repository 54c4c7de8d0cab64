// Agents built from the generated client stubs, each on a mutual-TLS channel
// of its own, against the agent endpoint over loopback and the Replication
// module on an installed MariaDB database whose static objects come from
// seeded stores: the static-object calls as the endpoint delivers them, and
// the agent's whole replication cycle from enrolment to a synchronisation
// that finds nothing left to fetch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>
#include <map>
#include <set>
#include <thread>

#include "DataDefinition/Replication/replicationstaticobject_certificates.pb.h"
#include "DataDefinition/Replication/replicationstaticobject_security.pb.h"
#include "database/logs/SymbolContainer.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/replication/ReplicationStaticObjectsMapper.h"
#include "database/testing/replication/ReplicationTestSupport.h"
#include "database/testing/replication/SeededStores.h"
#include "infrastructure/utilities/replication/ObjectHasher.h"
#include "infrastructure/utilities/replication/TransactionRecord.h"
#include "kernel/interfaces/InstallConfiguration.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/WaitUntil.h"
#include "network/agentserver/testing/AgentEndpointServer.h"
#include "network/replication/testing/ReplicationKernel.h"
#include "network/replication/testing/SimulatedAgent.h"

namespace Brix::Testing
{
namespace
{

namespace Rep = Brix::Common::Services::Replication;
using namespace Brix::Testing::Replication;
using Brix::Common::Replication::CObjectHasher;
using Brix::Database::Common::DAL::OdbcOtl::Server::CReplicationStaticObjectsMapper;

constexpr std::int32_t kHistoryType = 96;
constexpr std::int32_t kComputerConnectedEvent = 6;
// Payload texts are distinctive so that a search of the captured trace lines finds them only if
// object data was written there.
constexpr const char* kPolicyPayload = "policy-payload-7d1f";
constexpr const char* kPrivateKey = "ca-private-key-5e2a";

// Object numbers of the seeded stores: two computers under one group, a
// third under a group of its own, a policy for each group, a certification
// authority and a dynamic group template that reach every computer.
enum : int
{
    kTop = 1,
    kGroup = 2,
    kComputerA = 3,
    kComputerB = 4,
    kOtherGroup = 5,
    kComputerC = 6,
    // Each relation's number is its policy's plus one (10 and 11, 12 and 13); the cycle test
    // computes the relation as policy + 1, so keep the pairs adjacent.
    kPolicy = 10,
    kRelation = 11,
    kOtherPolicy = 12,
    kOtherRelation = 13,
    kCa = 20,
    kTemplate = 21,
    kSecurityUser = 30,
};

constexpr const char* kPasswordHash = "password-hash-91c3";

// The seeded stores with a security user, whose data holds its password hash.
class CStoresWithSecurityUser : public CSeededStores
{
public:
    Data LoadSecurityUserReplicationData(CTransactionWork&, const Change&) override
    {
        auto user =
            std::make_shared<Brix::Common::DataDefinition::Replication::ReplicationSecurityUserData>();
        user->set_password_hash(kPasswordHash);
        user->set_password_salt("salt");
        return user;
    }
};

// Puts a fresh kernel and agent endpoint on the shared database for each test. The helpers read
// the server's side directly, from the static objects mapper and the intake queue, so that tests
// can compare it with what an agent received over the wire.
class ReplicationCycleTest : public ::testing::Test
{
protected:
    // The database and its objects are made once; each test starts from an
    // empty intake queue and replication state.
    static void SetUpTestSuite()
    {
        s_database = new CPooledScratchDatabase("brixreplcycle");
        InstallSeededDatabase(s_database->Cs());
        const std::string& cs = s_database->Cs();
        Seed(cs, kTop, 10);
        // kGroup sits under kTop, so computers A and B also receive kTop, while kOtherGroup has no
        // parent and computer C receives only its own group.
        Seed(cs, kGroup, 10, kTop);
        Seed(cs, kComputerA, 11, kGroup);
        Seed(cs, kComputerB, 11, kGroup);
        Seed(cs, kOtherGroup, 10);
        Seed(cs, kComputerC, 11, kOtherGroup);
        Seed(cs, kPolicy, 80, 0, 0, kPolicyPayload);
        // The relation, not the policy, names the group: this one brings kPolicy to computers A
        // and B, the later one brings kOtherPolicy to computer C.
        Seed(cs, kRelation, 81, kGroup, kPolicy);
        Seed(cs, kOtherPolicy, 80, 0, 0, "other-policy");
        Seed(cs, kOtherRelation, 81, kOtherGroup, kOtherPolicy);
        Seed(cs, kCa, 30, 0, 0, kPrivateKey);
        Seed(cs, kTemplate, 71);
        Seed(cs, kSecurityUser, 20);
    }
    static void TearDownTestSuite() { delete s_database; }

    void SetUp() override
    {
        // Cleared before the kernel starts, because the tests compare exact counts of queued logs
        // and expect the server to know no earlier replication id of an agent.
        for (const char* table : {"tbl_log_queue", "tbl_replication_id_list", "tbl_replication_local_peer",
                                  "tbl_replication_log_filter"})
            ExecuteOn(s_database->Cs(), std::string("DELETE FROM ") + table);
        m_kernel = std::make_unique<CReplicationKernel>(s_database->Pool());
        // The loaders must be in place before Start runs this hook and rebuilds the cache. One
        // stores object serves three interfaces, and each cast names the interface being
        // registered.
        m_kernel->prepareStaticObjects = [this](CReplicationStaticObjectsMapper& mapper)
        {
            mapper.SetLoader(std::static_pointer_cast<IGroupsReplicationLoader>(m_stores));
            mapper.SetLoader(std::static_pointer_cast<IPoliciesReplicationLoader>(m_stores));
            mapper.SetLoader(std::static_pointer_cast<ISecurityReplicationLoader>(m_stores));
        };
        // Records the pause instead of sleeping, so the retries take no real waiting time; the
        // lock is there because the module may call this on another thread than the test's.
        m_kernel->attemptPause = [this](std::chrono::milliseconds pause)
        {
            std::lock_guard lock(m_pausesMutex);
            m_pauses.push_back(pause);
        };
        m_kernel->Start();
        // The endpoint works on the kernel's resource collection, so it is made after Start and
        // released before the kernel in TearDown.
        m_endpoint = std::make_unique<CAgentEndpointServer>(m_kernel->resources.collection);
    }
    void TearDown() override
    {
        m_endpoint.reset();
        // Releasing the kernel here, rather than by member destruction, keeps m_pauses alive for
        // attemptPause, since m_pauses is declared later and would be destroyed first.
        m_kernel.reset();
    }

    CSimulatedAgent Agent(int computer)
    {
        return CSimulatedAgent(m_endpoint->AgentChannel(computer), IdText(computer));
    }

    /// The server's own digest of the computer's objects of `types`.
    std::string ServerDigest(int computer, const std::set<std::int32_t>& types)
    {
        // Keying by UUID puts the records in the order the digest is taken in, whatever order the
        // mapper returns.
        std::map<boost::uuids::uuid, std::shared_ptr<Brix::Common::Replication::CTransactionRecord>> objects;
        const auto records = m_kernel->staticObjects->GetPeerObjects(Id(computer));
        for (const auto& record : *records)
            objects[record->GetObjectUuid()] = record;
        return Hex(CObjectHasher::ComputeHashSHA256(objects, types));
    }
    static std::string Hex(const std::string& bytes)
    {
        std::string text;
        // The unsigned type keeps bytes from 0x80 up from turning negative, and the padding gives
        // each byte two digits: 0x0a becomes 0a and 0xf3 becomes f3. A 32-byte SHA-256 thus yields
        // 64 digits, the form CSimulatedAgent::Digest uses.
        for (const unsigned char byte : bytes)
            text += fmt::format("{:02x}", byte);
        return text;
    }
    /// The identity hash of a cached object that `computer` may hold.
    std::string HashOf(int computer, int object)
    {
        const auto records = m_kernel->staticObjects->GetPeerObjects(Id(computer));
        for (const auto& record : *records)
            if (record->GetObjectUuid() == Id(object))
                return record->GetHash();
        ADD_FAILURE() << "object " << object << " is not cached for computer " << computer;
        return "";
    }
    /// The logs of the intake queue by log type.
    std::map<std::int64_t, std::vector<Brix::Common::DataDefinition::Logs::QueueLogItem>> QueuedLogs()
    {
        std::map<std::int64_t, std::vector<Brix::Common::DataDefinition::Logs::QueueLogItem>> logs;
        // One queue row can carry several logs, so counts are taken over logs and not rows. Each
        // call reads the queue afresh.
        for (const auto& row : QueuedLogItems(s_database->Cs()))
            for (const auto& log : row.logs())
                logs[log.log_metadata().logtype()].push_back(log);
        return logs;
    }
    // Indexing yields an empty list for a type not queued yet, so polling sees zero where at would
    // throw.
    std::size_t QueuedCount(std::int64_t type) { return QueuedLogs()[type].size(); }
    std::string ServerUuid()
    {
        return std::string(m_kernel->resources.collection
                               ->GetResourceAs<Brix::Common::Kernel::IInstallConfigurationResource>(
                                   Brix::Common::Kernel::ResourceType::InstallConfiguration)
                               ->GetProductInstanceID());
    }

    // Constructed with the fixture, hence before SetUp starts the kernel, so the lines of the
    // start can be captured too.
    CLogCapture m_capture;
    static CPooledScratchDatabase* s_database;
    std::shared_ptr<CSeededStores> m_stores = std::make_shared<CStoresWithSecurityUser>();
    std::unique_ptr<CReplicationKernel> m_kernel;
    std::unique_ptr<CAgentEndpointServer> m_endpoint;
    std::mutex m_pausesMutex;
    std::vector<std::chrono::milliseconds> m_pauses;
};

CPooledScratchDatabase* ReplicationCycleTest::s_database = nullptr;

TEST_F(ReplicationCycleTest, ListingThroughTheEndpointFollowsTheDigestsAndQueuesAConnectedLog)
{
    auto agent = Agent(kComputerA);
    ASSERT_TRUE(agent.Login());

    // An agent that holds nothing is listed every object of its computer,
    // one list per group whose digest differs.
    const auto first = agent.GetStaticObjects(agent.DigestRequest());
    ASSERT_EQ(first.status().status(), Rep::ResponseStatus::OK);
    std::map<std::vector<std::int32_t>, std::size_t> lists;
    for (const auto& list : first.static_objects())
        lists[{list.object_types().begin(), list.object_types().end()}] =
            static_cast<std::size_t>(list.static_object_hash_size());
    // kTop and kGroup make the 2 of types 10 and 70, kCa and kTemplate one each, kPolicy and
    // kRelation the 2 of types 80 to 83. The groups of types 50 to 53 and of 110 have no objects
    // on either side, so their digests agree and no list comes. The computer itself, type 11, is
    // in no group.
    const std::map<std::vector<std::int32_t>, std::size_t> expected = {
        {{10, 70}, 2}, {{30, 32}, 1}, {{71}, 1}, {{80, 81, 82, 83}, 2}};
    EXPECT_EQ(lists, expected);

    // The server's digests, written in upper case, match: nothing is listed.
    auto upper = agent.DigestRequest();
    for (auto& group : *upper.mutable_static_object_group())
    {
        // The types stay as the agent wrote them; only the digest is replaced. The agent still
        // holds nothing, so the empty answer shows that the server goes by the digests sent.
        const std::set<std::int32_t> types(group.object_types().begin(), group.object_types().end());
        std::string digest = ServerDigest(kComputerA, types);
        std::transform(digest.begin(), digest.end(), digest.begin(), ::toupper);
        group.mutable_group_hash()->set_hash_sha256(digest);
    }
    const auto current = agent.GetStaticObjects(upper);
    EXPECT_EQ(current.status().status(), Rep::ResponseStatus::OK);
    EXPECT_EQ(current.static_objects_size(), 0);

    // Each completed listing queued one computer-connected log for the
    // computer, seen by this server, with the agent's address.
    ASSERT_TRUE(WaitUntil([&] { return QueuedCount(kComputerConnectedEvent) == 2; }));
    const auto queued = QueuedLogs();
    for (const auto& log : queued.at(kComputerConnectedEvent))
    {
        const Brix::Common::Logs::CSymbolContainer symbols(log.log_data());
        EXPECT_EQ(symbols.GetInt32(113), 1);
        EXPECT_EQ(symbols.GetUuid(107).uuid(), ServerUuid());
        EXPECT_TRUE(symbols.Contains(114));
        EXPECT_EQ(symbols.GetUuid(115).uuid(), IdText(kComputerA));
        EXPECT_THAT(symbols.GetString(3162), ::testing::HasSubstr("127.0.0.1"));
        EXPECT_EQ(log.log_metadata().keyframeno(), -1);
        EXPECT_EQ(log.log_metadata().sequenceno(), -1);
    }
}

TEST_F(ReplicationCycleTest, ObjectDataIsAnsweredOnlyToItsComputerAndFailuresAreInternalErrors)
{
    auto agent = Agent(kComputerA);
    ASSERT_TRUE(agent.Login());

    // The certification authority's data leaves without its private key.
    const auto ca = agent.GetStaticObjectsData(HashOf(kComputerA, kCa));
    ASSERT_EQ(ca.status().status(), Rep::ResponseStatus::OK);
    EXPECT_EQ(ca.static_object_data().object_id().uuid().uuid(), IdText(kCa));
    EXPECT_EQ(ca.static_object_data().object_replication_data().object_type(), 30);
    // The hash in the answer is the cached one although the key was taken out of the data, so the
    // agent's digests stay equal to the server's.
    EXPECT_EQ(ca.static_object_data().object_replication_data().hash(), HashOf(kComputerA, kCa));
    EXPECT_FALSE(ca.static_object_data().object_status().is_removed());
    Brix::Common::DataDefinition::Replication::ReplicationCACertificateData certificate;
    ASSERT_TRUE(certificate.ParsePartialFromString(ca.static_object_data().object_data()));
    EXPECT_TRUE(certificate.has_certificate_private_key_blob());
    EXPECT_TRUE(certificate.certificate_private_key_blob().empty());
    EXPECT_EQ(certificate.certificate_der_blob(), "der");

    // Another computer's policy is refused at once, without a retry.
    const auto other = agent.GetStaticObjectsData(HashOf(kComputerC, kOtherPolicy));
    EXPECT_EQ(other.status().status(), Rep::ResponseStatus::INTERNAL_ERROR);
    EXPECT_EQ(other.status().extended_error_text(), "Cannot access specified object");
    EXPECT_FALSE(other.has_static_object_data());

    // A security user, cached when every type is replicated, is refused at
    // once: its type does not reach agents.
    m_kernel->staticObjects->ReplicateAllTypes();
    m_kernel->staticObjects->RebuildStaticObjectsCache();
    std::string userHash;
    // HashOf looks only among one computer's objects, so the hash is taken from the whole cache.
    const auto all = m_kernel->staticObjects->GetAllObjects();
    for (const auto& record : *all)
        if (record->GetObjectUuid() == Id(kSecurityUser))
            userHash = record->GetHash();
    ASSERT_FALSE(userHash.empty());
    const auto user = agent.GetStaticObjectsData(userHash);
    EXPECT_EQ(user.status().status(), Rep::ResponseStatus::INTERNAL_ERROR);
    EXPECT_EQ(user.status().extended_error_text(), "Cannot access specified object");
    EXPECT_FALSE(user.has_static_object_data());
    EXPECT_FALSE(m_capture.Contains(kPasswordHash));

    // A malformed hash fails before the attempts; an unknown one after three.
    const auto malformed = agent.GetStaticObjectsData("abc");
    EXPECT_EQ(malformed.status().status(), Rep::ResponseStatus::INTERNAL_ERROR);
    EXPECT_TRUE(m_capture.Contains("RpcGetStaticObjectsDataHandler: Failed to process request with error: "));
    {
        // The block frees the mutex before the next call, whose pauses take it; still holding it
        // would block the module while this thread waits for the answer. An empty list also covers
        // the two refusals above.
        std::lock_guard lock(m_pausesMutex);
        EXPECT_TRUE(m_pauses.empty());
    }
    const auto unknown = agent.GetStaticObjectsData(std::string(64, '0'));
    EXPECT_EQ(unknown.status().status(), Rep::ResponseStatus::INTERNAL_ERROR);
    const std::string failed = "RpcGetStaticObjectsDataHandler: Failed to load static object data for peer ";
    // Three attempts, numbered 0 to 2, leave one line each. A pause comes only between attempts,
    // so there are two, of 1 and 2 seconds, and none after the last.
    EXPECT_EQ(m_capture.Count(failed), 3);
    EXPECT_TRUE(m_capture.Contains("(retries = 2) with error: "));
    std::lock_guard lock(m_pausesMutex);
    EXPECT_EQ(m_pauses,
              (std::vector<std::chrono::milliseconds>{std::chrono::seconds(1), std::chrono::seconds(2)}));
}

TEST_F(ReplicationCycleTest, AgentsRunTheWholeCycleAndTheQueueHoldsTheirLogs)
{
    constexpr int kLogsPerAgent = 3;
    const int computers[] = {kComputerA, kComputerB, kComputerC};
    // Each thread fills its own Outcome and the test thread checks them after the join. The
    // starting values are ones the checks reject, such as -1 for a status or true for
    // keyframeAfter, so a step that did not run cannot pass.
    struct Outcome
    {
        bool loggedIn = false;
        std::string token;
        int info = -1, filter = -1, consistency = -1, publish = -1;
        bool hasFilter = false;
        bool keyframeBefore = false, keyframeAfter = true;
        CSimulatedAgent::Synchronisation first, second;
        std::map<std::vector<std::int32_t>, std::pair<std::string, std::string>> digests;
        std::map<boost::uuids::uuid, CSimulatedAgent::HeldObject> held;
        int transportFailures = 0;
    };
    std::map<int, Outcome> outcomes;
    // The entries are made before the threads start; afterwards the map itself does not change, so
    // the threads may look up their own entries without a lock.
    for (const int computer : computers)
        outcomes[computer];
    std::vector<std::thread> threads;
    for (const int computer : computers)
        threads.emplace_back(
            [&, computer]
            {
                Outcome& out = outcomes.at(computer);
                // The agent lives in the thread that uses it, as it is not thread-safe, and login
                // comes first to give the later calls their token.
                auto agent = Agent(computer);
                out.loggedIn = agent.Login();
                out.token = agent.Token();
                out.info = agent.GetServerInfo().status().status();
                const auto filter = agent.GetLogFilter();
                out.filter = filter.status().status();
                out.hasFilter = filter.has_log_filter();
                // SetUp emptied the id list, so the server cannot know id 5 and prefers a
                // keyframe; asked again with the id it named next, it no longer does.
                const auto unknown = agent.CheckReplicationConsistency(5);
                out.consistency = unknown.status().status();
                out.keyframeBefore = unknown.preferkeyframe();
                out.keyframeAfter =
                    agent.CheckReplicationConsistency(unknown.nexttransactionid()).preferkeyframe();
                std::vector<Brix::Common::DataDefinition::Replication::ReplicationLog> logs;
                for (int l = 0; l < kLogsPerAgent; ++l)
                    logs.push_back(TestReplicationLog(kHistoryType, 4, IdText(computer)));
                out.publish = agent.PublishLog(logs).status().status();
                out.first = agent.Synchronise();
                // Taken between the synchronisations: both sides should agree as soon as the first
                // has fetched its objects.
                for (const auto& types : CSimulatedAgent::Groups())
                    out.digests[{types.begin(), types.end()}] = {agent.Digest(types),
                                                                 ServerDigest(computer, types)};
                out.second = agent.Synchronise();
                out.held = agent.Held();
                out.transportFailures = agent.TransportFailures();
            });
    for (auto& thread : threads)
        thread.join();

    std::set<std::string> tokens;
    for (const int computer : computers)
    {
        SCOPED_TRACE(computer);
        const Outcome& out = outcomes.at(computer);
        ASSERT_TRUE(out.loggedIn);
        tokens.insert(out.token);
        EXPECT_EQ(out.transportFailures, 0);
        EXPECT_EQ(out.info, Rep::ResponseStatus::OK);
        EXPECT_EQ(out.filter, Rep::ResponseStatus::OK);
        EXPECT_TRUE(out.hasFilter);
        EXPECT_EQ(out.consistency, Rep::ResponseStatus::OK);
        EXPECT_TRUE(out.keyframeBefore);
        EXPECT_FALSE(out.keyframeAfter);
        EXPECT_EQ(out.publish, Rep::ResponseStatus::OK);
        // Every listed hash was fetched; the agent's own digests then equal
        // the server's and a second synchronisation lists nothing.
        EXPECT_TRUE(out.first.ok);
        // Equality also means that no hash was listed twice within a list, because fetches go by
        // distinct hashes.
        EXPECT_EQ(out.first.fetched, out.first.listedHashes);
        EXPECT_EQ(out.first.refused, 0u);
        for (const auto& [types, digests] : out.digests)
            EXPECT_EQ(digests.first, digests.second) << ::testing::PrintToString(types);
        EXPECT_TRUE(out.second.ok);
        EXPECT_EQ(out.second.lists, 0u);
        EXPECT_EQ(out.second.fetched, 0u);
        const int policy = computer == kComputerC ? kOtherPolicy : kPolicy;
        const int group = computer == kComputerC ? kOtherGroup : kGroup;
        std::set<boost::uuids::uuid> held;
        for (const auto& [uuid, object] : out.held)
            held.insert(uuid);
        // For computer A this is 10, 11, 20, 21, 2 and, added below, 1: six objects. For computer
        // C it is 12, 13, 20, 21 and 5: five, as no group stands above kOtherGroup.
        std::set<boost::uuids::uuid> wanted = {Id(policy), Id(policy + 1), Id(kCa), Id(kTemplate), Id(group)};
        if (computer != kComputerC)
            wanted.insert(Id(kTop));
        EXPECT_EQ(held, wanted);
        EXPECT_EQ(out.first.listedHashes, wanted.size());
        if (computer != kComputerC)
        {
            EXPECT_THAT(out.held.at(Id(kPolicy)).data, ::testing::HasSubstr(kPolicyPayload));
        }
        Brix::Common::DataDefinition::Replication::ReplicationCACertificateData certificate;
        ASSERT_TRUE(certificate.ParsePartialFromString(out.held.at(Id(kCa)).data));
        EXPECT_TRUE(certificate.certificate_private_key_blob().empty());
    }
    EXPECT_EQ(tokens.size(), 3u);

    // The queue holds the published logs and one computer-connected log per
    // synchronisation, and nothing else.
    ASSERT_TRUE(WaitUntil([&] { return QueuedCount(kComputerConnectedEvent) == 6; }));
    const auto queued = QueuedLogs();
    // Two log types only: the login, filter and consistency calls left nothing in the queue. The
    // published type has three agents times three logs, 9 in all.
    EXPECT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued.at(kHistoryType).size(), 3u * kLogsPerAgent);
    std::map<std::string, int> connected;
    // Counting by computer catches a log attributed to the wrong agent, which the total of 6 would
    // hide.
    for (const auto& log : queued.at(kComputerConnectedEvent))
        ++connected[Brix::Common::Logs::CSymbolContainer(log.log_data()).GetUuid(115).uuid()];
    EXPECT_EQ(connected, (std::map<std::string, int>{
                             {IdText(kComputerA), 2}, {IdText(kComputerB), 2}, {IdText(kComputerC), 2}}));

    // The trace log holds no token and no object data.
    const auto lines = m_capture.Lines();
    // Shows that the handler's lines were captured; without this the searches below would also
    // pass on an empty capture.
    EXPECT_TRUE(m_capture.Contains("RpcGetStaticObjectsDataHandler: Processed request with response"));
    for (const auto& line : lines)
    {
        for (const auto& token : tokens)
            EXPECT_EQ(line.find(token), std::string::npos) << line;
        EXPECT_EQ(line.find(kPolicyPayload), std::string::npos) << line;
        EXPECT_EQ(line.find(kPrivateKey), std::string::npos) << line;
        EXPECT_EQ(line.find("other-policy"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace Brix::Testing
