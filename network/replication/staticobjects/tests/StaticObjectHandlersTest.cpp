/*
 * Checks the handlers' work by direct calls, with no agent or server between. The list tests put
 * objects straight into a static objects cache and compare the answer for one computer, while the
 * data test takes the longer way, from seeded database rows through a mapper's loaders into its
 * cache. Both name objects by small numbers that come back as the last byte of the UUID, so
 * expected answers are written as numbers and hashes are looked up from the loaded records. The
 * retry, log symbol and key stripping tests need no stored objects.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>
#include <map>
#include <optional>
#include <set>

#include "DataDefinition/Replication/replicationstaticobject_certificates.pb.h"
#include "Services/Replication/rpc_get_static_objects.pb.h"
#include "Services/Replication/rpc_get_static_objects_data.pb.h"
#include "database/installer/DatabaseInstaller.h"
#include "database/logs/SymbolContainer.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/replication/AllocationAccount.h"
#include "database/replication/ReplicationStaticObjectsCache.h"
#include "database/replication/ReplicationStaticObjectsMapper.h"
#include "database/testing/replication/ReplicationTestSupport.h"
#include "database/testing/replication/SeededStores.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/utilities/replication/ObjectHasher.h"
#include "infrastructure/utilities/replication/TransactionRecord.h"
#include "network/replication/staticobjects/StaticObjectHandlers.h"

namespace Brix::Replication
{
namespace
{

using Brix::Common::Library::AllocationManager::CAllocationAccount;
using Brix::Common::Replication::CObjectHasher;
using Brix::Common::Services::Replication::GetStaticObjectsDataResponse;
using Brix::Common::Services::Replication::GetStaticObjectsRequest;
using Brix::Common::Services::Replication::GetStaticObjectsResponse;
using Brix::Common::Services::Replication::ResponseStatus;
using Brix::Common::TraceLog::LoggerScope;
using Brix::Common::TraceLog::LoggersModuleState;
using namespace Brix::Testing::Replication;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The static shared pointer is fetched on the first call and keeps the logger alive, so the
// reference handed out stays valid for later calls.
spdlog::logger& Log()
{
    static const auto logger = LoggersModuleState::GetLoggerForScope(LoggerScope::Replication);
    return *logger;
}

// Object numbers of the cache.
enum : int
{
    // SetUp reads these numbers back from the last UUID byte, so each must be unique and fit in
    // one byte (0 to 255). Their order matters too: within a type the answer goes by UUID
    // descending, which puts 21 before 20.
    kGroup = 1,
    kComputer = 2,
    kOtherComputer = 3,
    kPolicy = 10,
    kToComputer = 11,
    kToGroup = 12,
    kFirstCa = 20,
    kSecondCa = 21,
    kTask = 30,
    kTrigger = 31,
    kOtherRelation = 40,
};

/// One list of the answer: its types and the UUIDs whose hashes it names.
struct List
{
    std::vector<std::int32_t> types;
    // Kept in the order of the answer, since that order is part of what the tests compare.
    std::vector<int> objects;
};

// Holds one computer's objects as plain members, so a test can change `records` before it asks for
// the lists. `byUuid` feeds the expected digests and `numberOf` turns answered hashes back into
// object numbers.
class StaticObjectListTest : public ::testing::Test
{
protected:
    // Builds a computer in one group, with a policy related to both the computer and the group,
    // two certificates with equal content, and a task named by a trigger on the group. The records
    // are copied out of the cache at the end, so an object added later would not be in them.
    void SetUp() override
    {
        Add(kGroup, 10, StaticGroup(0));
        Add(kComputer, 11, Computer(kGroup));
        Add(kPolicy, 80, Policy("policy"));
        Add(kToComputer, 83, PolicyRelation(kComputer, {kPolicy}));
        Add(kToGroup, 81, PolicyRelation(kGroup, {kPolicy}));
        Add(kFirstCa, 30, CaCertificate("key", "der"));
        Add(kSecondCa, 30, CaCertificate("key", "der"));
        Add(kTask, 50);
        Add(kTrigger, 51, Trigger(kGroup, kTask));
        const auto list = cache->GetPeerObjects(Id(kComputer));
        records.assign(list->begin(), list->end());
        for (const auto& record : records)
        {
            // Keying by UUID folds a record that appears twice into one entry, so the expected
            // digest counts each object once.
            byUuid[record->GetObjectUuid()] = record;
            // The two certificates carry the same key and body, yet the tests tell 20 from 21 by
            // hash, so this map relies on their hashes being different.
            numberOf[record->GetHash()] = record->GetObjectUuid().data[15];
        }
    }
    void Add(int number, std::int32_t type, std::shared_ptr<const google::protobuf::Message> data = {})
    {
        // The entry's data is dereferenced in the next call, so Entry has to supply a message even
        // when none is passed, as for kTask.
        const auto entry = Entry(number, type, number, std::move(data));
        cache->AddOrUpdateObject(entry, *entry.data);
    }
    /// The digest the server computes over the computer's objects of the types.
    std::string Digest(const std::set<std::int32_t>& types)
    {
        std::string text;
        // Two lower-case digits per byte, with the leading zero kept: the byte 10 becomes "0a".
        // Without the padding the text would be too short to compare with the server's digest.
        for (const unsigned char byte : CObjectHasher::ComputeHashSHA256(byUuid, types))
            text += fmt::format("{:02x}", byte);
        return text;
    }
    // Runs the listing over `records` and translates the answer into types and object numbers,
    // keeping the order of lists and of hashes.
    std::vector<List> Lists(const GetStaticObjectsRequest& request)
    {
        GetStaticObjectsResponse response;
        ListStaticObjects(records, request, response, Log(), IdText(kComputer));
        std::vector<List> lists;
        for (const auto& list : response.static_objects())
        {
            List entry{{list.object_types().begin(), list.object_types().end()}, {}};
            // `at` throws for a hash that belongs to none of the loaded records, so a stray hash
            // fails the test instead of passing as object 0.
            for (const auto& hash : list.static_object_hash())
                entry.objects.push_back(numberOf.at(hash.hash_sha256()));
            lists.push_back(entry);
        }
        return lists;
    }
    // Builds one request group per pair. The text "absent" leaves the digest field unset, whereas
    // "" sets it to an empty value, so both forms of a missing digest can be sent.
    static GetStaticObjectsRequest Request(
        std::initializer_list<std::pair<std::vector<std::int32_t>, std::string>> groups)
    {
        GetStaticObjectsRequest request;
        for (const auto& [types, hash] : groups)
        {
            auto& group = *request.add_static_object_group();
            for (const auto type : types)
                group.add_object_types(type);
            if (hash != "absent")
                group.mutable_group_hash()->set_hash_sha256(hash);
        }
        return request;
    }

    boost::shared_ptr<Brix::Database::Common::CReplicationStaticObjectsCache> cache =
        Brix::Database::Common::CReplicationStaticObjectsCache::Create(&CAllocationAccount::Replication(),
                                                                       ConfigEngine());
    StaticObjectRecords records;
    std::map<boost::uuids::uuid, std::shared_ptr<Brix::Common::Replication::CTransactionRecord>> byUuid;
    std::map<std::string, int> numberOf;
};

// ElementsAreArray and EXPECT_EQ compare lists through this operator. It has to stay in the
// namespace of List to be found by argument-dependent lookup.
bool operator==(const List& a, const List& b)
{
    return a.types == b.types && a.objects == b.objects;
}

// GoogleTest finds this by argument-dependent lookup and prints types and numbers on a mismatch,
// where it would otherwise dump the raw bytes of the struct.
void PrintTo(const List& list, std::ostream* out)
{
    *out << "types " << ::testing::PrintToString(list.types) << " objects "
         << ::testing::PrintToString(list.objects);
}

TEST_F(StaticObjectListTest, ChangedGroupsAndMissingTypesAreListedInTheirOrder)
{
    // The digest of a set without objects. A group that names only type 11 matches it, because the
    // computer's records count no object of that type.
    const std::string emptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    // The full answer to a request without groups: one list per type, types ascending. Type 30
    // shows the order inside a list, with 21 ahead of 20.
    const List all[] = {{{10}, {kGroup}},     {{30}, {kSecondCa, kFirstCa}},
                        {{50}, {kTask}},      {{51}, {kTrigger}},
                        {{80}, {kPolicy}},    {{81}, {kToGroup}},
                        {{83}, {kToComputer}}};
    // The lists for every registered type but the given ones, after `first`
    // when it is given.
    const auto missing = [&](std::set<std::int32_t> except, std::optional<List> first = std::nullopt)
    {
        std::vector<List> lists;
        if (first)
            lists.push_back(*first);
        // Looking at the first type is enough because every row of `all` has exactly one.
        for (const auto& list : all)
            if (except.count(list.types[0]) == 0)
                lists.push_back(list);
        return lists;
    };
    std::string upper = Digest({80});
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    // For {83, 80, 80} without a digest the types come back sorted and without the repeat, as {80,
    // 83}, and the remaining five types follow as missing. Naming type 11 removes nothing from the
    // missing lists, and a group without types yields no list even though its digest matches
    // nothing. When type 30 stands in a matching group and again in a changed one, the changed
    // group still lists it: 21, 20, then 50, as type goes before UUID.
    const struct
    {
        const char* name;
        GetStaticObjectsRequest request;
        std::vector<List> expected;
    } cases[] = {
        {"no groups", Request({}), missing({})},
        {"matching digest", Request({{{80}, Digest({80})}}), missing({80})},
        {"upper-case digest", Request({{{80}, upper}}), missing({80})},
        {"absent digest", Request({{{83, 80, 80}, "absent"}}),
         missing({80, 83}, List{{80, 83}, {kPolicy, kToComputer}})},
        {"unregistered type matching the empty digest", Request({{{11}, emptyDigest}}), missing({})},
        {"unregistered type changed", Request({{{11}, ""}}), missing({}, List{{11}, {}})},
        {"group without types", Request({{{}, "00"}}), missing({})},
        {"type in two groups", Request({{{30}, Digest({30})}, {{30, 50}, ""}}),
         missing({30, 50}, List{{30, 50}, {kSecondCa, kFirstCa, kTask}})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CReplicationLog log;
        EXPECT_THAT(Lists(c.request), ElementsAreArray(c.expected));
    }
}

TEST_F(StaticObjectListTest, RepeatedRecordsAreListedOnceAndLinesNameThePeer)
{
    // Taken before the records are doubled: the log line counts records as passed in, repeats
    // included, so it must show twice this number while the policy is still listed once.
    const std::size_t once = records.size();
    records.insert(records.end(), records.begin(), records.end());
    CReplicationLog log;
    // The first group has an empty digest, hence nothing after "received=" in the expected line.
    // The second has no types and leads to the "empty static objects group" line.
    const auto lists = Lists(Request({{{80}, ""}, {{}, ""}}));
    ASSERT_FALSE(lists.empty());
    EXPECT_EQ(lists[0], (List{{80}, {kPolicy}}));
    EXPECT_TRUE(log.Contains("RpcGetStaticObjectsHandler: Loaded " + std::to_string(2 * once) +
                             " static objects from database for peer " + IdText(kComputer)));
    EXPECT_TRUE(
        log.Contains("RpcGetStaticObjectsHandler: Processing changed static objects group [POLICY] "
                     "(received=, computed=" +
                     Digest({80}) + ")"));
    EXPECT_TRUE(log.Contains("RpcGetStaticObjectsHandler: Received empty static objects group for " +
                             IdText(kComputer)));
    EXPECT_TRUE(
        log.Contains("RpcGetStaticObjectsHandler: Processing missing static objects of types "
                     "[CERTIFICATE_AUTHORITY_CERTIFICATE]"));
}

// Three hex digits cannot form whole bytes, so the digest is refused with an exception rather than
// treated as merely different. An empty digest is not malformed: the tests above send one and get
// a list.
TEST_F(StaticObjectListTest, MalformedDigestFailsTheAttempt)
{
    GetStaticObjectsResponse response;
    EXPECT_THAT(
        [&] {
            ListStaticObjects(records, Request({{{80}, "abc"}}), response, Log(), IdText(kComputer));
        },
        ::testing::ThrowsMessage<std::runtime_error>(
            "CObjectHasher: Input hexadecimal string is incomplete or malformed"));
}

// With two failures, calls one and two throw, pauses of 1000 and 2000 ms are asked for, and the
// third call completes. With three failures the last error goes to the final callback, with
// neither a retry report nor another pause. The pauses are only recorded, so the test does not
// wait.
TEST(StaticObjectAttemptsTest, ThreeAttemptsWithPausesOfOneAndTwoSeconds)
{
    const struct
    {
        int failures;
        bool completed;
        std::vector<int> retries;
        std::vector<long> pauses;
        int finalFailures;
    } cases[] = {
        {0, true, {}, {}, 0},
        {2, true, {1, 2}, {1000, 2000}, 0},
        {3, false, {1, 2}, {1000, 2000}, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.failures);
        int calls = 0;
        std::vector<int> retries;
        std::vector<long> pauses;
        int finalFailures = 0;
        const bool completed = RunStaticObjectAttempts(
            [&]
            {
                if (calls++ < c.failures)
                    throw std::runtime_error("failed");
            },
            [&](int attempt, const std::exception& error)
            {
                EXPECT_STREQ(error.what(), "failed");
                retries.push_back(attempt);
            },
            [&](const std::exception&) { ++finalFailures; },
            [&](std::chrono::milliseconds pause) { pauses.push_back(static_cast<long>(pause.count())); });
        EXPECT_EQ(completed, c.completed);
        EXPECT_EQ(retries, c.retries);
        EXPECT_EQ(pauses, c.pauses);
        EXPECT_EQ(finalFailures, c.finalFailures);
    }
}

// The server and the computer get different UUIDs, so swapping them would be noticed. Of symbol
// 114 only the position is checked. Symbol 3162 must come last and be missing altogether for an
// empty host, not present with an empty value.
TEST(ComputerConnectedSymbolsTest, SymbolsInOrderAndTheHostOnlyWhenKnown)
{
    for (const std::string host : {"10.0.0.7", ""})
    {
        SCOPED_TRACE(host);
        Brix::Common::Logs::CSymbolContainer symbols;
        FillComputerConnectedSymbols(symbols, IdText(1), IdText(2), host);
        std::vector<std::int32_t> order;
        for (std::size_t i = 0; i < symbols.GetSize(); ++i)
            order.push_back(symbols.GetSymbolTypeAt(i));
        if (host.empty())
            EXPECT_THAT(order, ElementsAre(113, 107, 114, 115));
        else
            EXPECT_THAT(order, ElementsAre(113, 107, 114, 115, 3162));
        EXPECT_EQ(symbols.GetInt64(113), 1);
        EXPECT_EQ(symbols.GetUuid(107).uuid(), IdText(1));
        EXPECT_EQ(symbols.GetUuid(115).uuid(), IdText(2));
    }
}

TEST(StripCertificatePrivateKeyTest, KeyIsEmptiedAndDataWithoutKeyKeptByteForByte)
{
    // The partial forms of serializing and parsing skip protobuf's check for required fields, so
    // the certificate needs only the fields this test looks at.
    std::string data = CaCertificate("secret key", "der")->SerializePartialAsString();
    StripCertificatePrivateKey(data);
    Data::ReplicationCACertificateData stripped;
    ASSERT_TRUE(stripped.ParsePartialFromString(data));
    EXPECT_TRUE(stripped.has_certificate_private_key_blob());
    EXPECT_EQ(stripped.certificate_private_key_blob(), "");
    EXPECT_EQ(stripped.certificate_der_blob(), "der");
    // Here the key field is present but already empty. A second run must leave such data alone, so
    // stripping twice gives the same bytes as stripping once.
    const std::string keyless = data;
    StripCertificatePrivateKey(data);
    EXPECT_EQ(data, keyless);
}

}  // namespace
}  // namespace Brix::Replication

namespace Brix::Replication
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::CReplicationStaticObjectsMapper;

TEST(StaticObjectDataTest, ObjectsAreAnsweredOnlyToTheirComputerAndNeverWithAKey)
{
    Brix::Testing::CPooledScratchDatabase db("brixrepldata");
    InstallSeededDatabase(db.Cs());
    // These names hide the enumerators of the same names at namespace scope. The numbers again end
    // up in the last UUID byte, which is how the hashes are looked up below.
    enum : int
    {
        kGroup = 1,
        kComputer = 2,
        kOther = 3,
        kPolicy = 10,
        kToComputer = 11,
        kToOther = 12,
        kCa = 20,
        kKeylessCa = 21,
        kServerTask = 30,
    };
    Seed(db.Cs(), kGroup, 10);
    Seed(db.Cs(), kComputer, 11, kGroup);
    Seed(db.Cs(), kOther, 11, 0);
    Seed(db.Cs(), kPolicy, 80, 0, 0, "policy");
    Seed(db.Cs(), kToComputer, 83, kComputer, kPolicy);
    Seed(db.Cs(), kToOther, 83, kOther, kPolicy);
    Seed(db.Cs(), kCa, 30, 0, 0, "private key");
    Seed(db.Cs(), kKeylessCa, 30, 0, 0, "");
    Seed(db.Cs(), kServerTask, 40);
    // One object plays all three loader roles. The casts below choose the role under which the
    // mapper registers it, and the copies share ownership of it.
    const auto stores = std::make_shared<CSeededStores>();
    CReplicationStaticObjectsMapper mapper(DatabaseType::MySQL, db.Pool(), nullptr,
                                           LoggersModuleState::GetLoggerForScope(LoggerScope::Replication),
                                           ConfigEngine());
    mapper.SetLoader(
        std::static_pointer_cast<Brix::Database::Common::DAL::OdbcOtl::IGroupsReplicationLoader>(stores));
    mapper.SetLoader(
        std::static_pointer_cast<Brix::Database::Common::DAL::OdbcOtl::IPoliciesReplicationLoader>(stores));
    mapper.SetLoader(
        std::static_pointer_cast<Brix::Database::Common::DAL::OdbcOtl::ISecurityReplicationLoader>(stores));
    // Loaders and the choice of types must be in place before the rebuild, which fills the cache
    // from them. The refused objects have to be cached as well, or the lookup of their hashes
    // below would throw.
    mapper.ReplicateAllTypes();
    mapper.RebuildStaticObjectsCache();

    // The call takes the hash in two forms, raw bytes for the lookup and hex text as the agent
    // sent it, so both are kept per object number.
    std::map<int, std::string> hashes;
    std::map<int, std::string> hashTexts;
    const auto all = mapper.GetAllObjects();
    for (const auto& record : *all)
    {
        hashes[record->GetObjectUuid().data[15]] = CObjectHasher::HexToBinary(record->GetHash());
        hashTexts[record->GetObjectUuid().data[15]] = record->GetHash();
    }
    // kToOther has the same type and policy as the answered kToComputer and differs only in its
    // computer, so its refusal shows that the check looks at the single object and not just at its
    // type.
    const struct
    {
        int object;
        bool answered;
    } cases[] = {{kCa, true},         {kKeylessCa, true}, {kPolicy, true},
                 {kToComputer, true}, {kToOther, false},  {kServerTask, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.object);
        CReplicationLog log;
        GetStaticObjectsDataResponse response;
        LoadStaticObjectData(mapper, hashes.at(c.object), hashTexts.at(c.object), IdText(kComputer), response,
                             Log());
        EXPECT_TRUE(log.Contains("RpcGetStaticObjectsDataHandler: Loading static object " +
                                 hashTexts.at(c.object) + " data for peer " + IdText(kComputer)));
        // A refusal comes back as a status without object data, not as an exception, so it does
        // not count as a failed attempt.
        if (!c.answered)
        {
            EXPECT_EQ(response.status().status(), ResponseStatus::INTERNAL_ERROR);
            EXPECT_EQ(response.status().extended_error_text(), "Cannot access specified object");
            EXPECT_FALSE(response.has_static_object_data());
            EXPECT_TRUE(
                log.Contains("RpcGetStaticObjectsDataHandler: Failed to process request for object type "));
            continue;
        }
        EXPECT_EQ(response.status().status(), ResponseStatus::OK);
        const auto& object = response.static_object_data();
        EXPECT_EQ(object.object_id().uuid().uuid(), IdText(c.object));
        EXPECT_GT(object.object_id().versionguard(), 0);
        EXPECT_TRUE(object.object_status().has_is_removed());
        // For a certificate the answered data has lost its key, yet the hash is still the cached
        // one the agent asked by.
        EXPECT_EQ(object.object_replication_data().hash(), hashTexts.at(c.object));
        if (c.object == kCa || c.object == kKeylessCa)
        {
            Data::ReplicationCACertificateData certificate;
            ASSERT_TRUE(certificate.ParsePartialFromString(object.object_data()));
            EXPECT_TRUE(certificate.has_certificate_private_key_blob());
            EXPECT_EQ(certificate.certificate_private_key_blob(), "");
            EXPECT_EQ(certificate.certificate_der_blob(), "der");
        }
        // The trace log shows the answer without the object's data.
        const std::string text = GetStaticObjectsDataLogText(response);
        // The size is that of the data as answered, so for kCa it is counted after the key was
        // emptied.
        EXPECT_NE(text.find("object_data_size: " + std::to_string(object.object_data().size())),
                  std::string::npos)
            << text;
        // The colon matters: "object_data" alone would also be found in "object_data_size" and
        // make the check fail.
        EXPECT_EQ(text.find("object_data:"), std::string::npos) << text;
        EXPECT_NE(text.find(IdText(c.object)), std::string::npos) << text;
    }
    EXPECT_TRUE(CReplicationLog().Count("private key") == 0);
    // A hash that the cache does not hold throws instead of filling in a refusal, which leaves the
    // error to the caller's retries.
    GetStaticObjectsDataResponse response;
    EXPECT_THROW(
        LoadStaticObjectData(mapper, "unknown", "756e6b6e6f776e", IdText(kComputer), response, Log()),
        Brix::Common::Database::CReplicationNotFoundException);
}

}  // namespace
}  // namespace Brix::Replication
