/*
 * Stores one authority and one peer certificate with random keys, then follows them through the
 * mapper's loaders, the replication cache and the data call a computer makes by hash. The loaders
 * come first to show that the secrets really are there, so that their absence later cannot be
 * mistaken for a failed load. Hashes collected from the full cache then drive the data calls, both
 * the refused ones and the one that is answered. The order matters: the rows are committed before
 * the cache is built, and the cache is rebuilt before its hashes are read.
 */
#include <gmock/gmock.h>

#include <boost/uuid/string_generator.hpp>

#include "DataDefinition/Replication/replicationstaticobject_certificates.pb.h"
#include "DataDefinition/Replication/replicationstaticobject_security.pb.h"
#include "Services/Replication/rpc_get_static_objects_data.pb.h"
#include "database/mappers/certificates/Certificate.h"
#include "database/mappers/certificates/CertificationAuthority.h"
#include "database/mappers/securitymanagement/tests/SecurityMapperFixture.h"
#include "database/replication/ReplicationStaticObjectsMapper.h"
#include "database/testing/replication/ReplicationTestSupport.h"
#include "database/testing/replication/SeededStores.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/utilities/crypto/PasswordHashRecord.h"
#include "infrastructure/utilities/replication/ObjectHasher.h"
#include "infrastructure/utilities/replication/StaticObjectFilter.h"
#include "infrastructure/utilities/replication/TransactionRecord.h"
#include "network/replication/staticobjects/StaticObjectHandlers.h"

// What of the security store reaches the agents: the mapper's loaders hand the
// replication cache console users with their password records and
// certificates with their private keys; the cache gives a computer neither
// users nor peer certificates, and the data call strips an authority's key.

namespace Brix::Testing
{
namespace
{

using Brix::Common::TraceLog::LoggerScope;
using Brix::Common::TraceLog::LoggersModuleState;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::CCertificate;
using Brix::Database::Common::DAL::OdbcOtl::Server::CCertificationAuthority;
using Brix::Database::Common::DAL::OdbcOtl::Server::CReplicationStaticObjectsMapper;
namespace Replication = Brix::Testing::Replication;

// Object type numbers as the cached records report them. They are compared both with the filter's
// set and with the records handed to the computer.
constexpr std::int32_t kSecurityUserType = 20;
constexpr std::int32_t kPeerCertificateType = 31;

Brix::Common::DataDefinition::Common::UTCTime Day(int year)
{
    Brix::Common::DataDefinition::Common::UTCTime time;
    time.set_year(year);
    time.set_month(1);
    time.set_day(1);
    return time;
}

TEST_F(CSecurityMapperTest, PasswordRecordsAndPrivateKeysNeverReachAgents)
{
    // The loaders give replication the secrets: the filter and the data call
    // must keep them back.
    const std::string authorityKey = "authority key " + Brix::Common::Library::GenerateRandomBytes(16);
    // The readable prefix is joined to fresh random bytes, so a match in loaded or sent data can
    // only come from this run's key.
    const std::string peerKey = "peer key " + Brix::Common::Library::GenerateRandomBytes(16);
    const int kGroup = 1;
    const int kComputer = 2;
    // The table may be left from an earlier run, so it is dropped and made anew before the group
    // and the computer are seeded.
    Execute("DROP TABLE IF EXISTS test_objects");
    Execute(Replication::CSeededStores::kTable);
    Replication::Seed(s_db->Cs(), kGroup, 10);
    Replication::Seed(s_db->Cs(), kComputer, 11, kGroup);
    // Declared outside the block because their uuids are needed after the storing transaction has
    // ended: for the peer's load and to find the authority among the cached records.
    CCertificationAuthority authority;
    CCertificate peer;
    {
        ChangesMapper changes;
        CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "AgentReplicationTest", &changes, nullptr);
        authority.subject = "CN=Authority";
        authority.validFrom = Day(2026);
        authority.validTo = Day(2036);
        authority.pfxBlob = authorityKey;
        authority.derBlob = "authority der";
        authority.Store(work, kAdministrator, -1);
        peer.subject = "CN=Agent";
        peer.issuer = "CN=Authority";
        peer.serialNumber = "01";
        peer.product = "Agent";
        peer.host = "host";
        peer.validFrom = Day(2026);
        peer.validTo = Day(2027);
        peer.pfxBlob = peerKey;
        peer.Store(work, kAdministrator, -1);
        // The next transaction and the cache read through the pool on their own, so they depend on
        // these rows being committed.
        work.Commit();
    }
    {
        // This transaction only reads, so it ends without a commit.
        CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "AgentReplicationTest", m_changes.get(),
                              nullptr);
        Brix::Database::Common::DAL::OdbcOtl::ReplicationChange change;
        change.object_uuid = boost::uuids::string_generator()(kAdministrator);
        // The loader returns a general replication object. The cast gives null for any other kind,
        // and the assertion after it stops the test before a null pointer is used.
        const auto user = std::dynamic_pointer_cast<
            const Brix::Common::DataDefinition::Replication::ReplicationSecurityUserData>(
            m_mapper->LoadSecurityUserReplicationData(work, change));
        ASSERT_NE(user, nullptr);
        EXPECT_FALSE(user->password_hash().empty());
        EXPECT_FALSE(user->password_salt().empty());
        // The same change is used again with another uuid; the loader called decides which kind of
        // object is read.
        change.object_uuid = peer.uuid;
        const auto certificate = std::dynamic_pointer_cast<
            const Brix::Common::DataDefinition::Replication::ReplicationPeerCertificateData>(
            m_mapper->LoadPeerCertificateReplicationData(work, change));
        ASSERT_NE(certificate, nullptr);
        EXPECT_EQ(certificate->private_key_pfx_blob(), peerKey);
    }

    // The filter is checked by itself first, so a wrong type list shows up here and not only as a
    // wrong answer from the cache.
    const auto& allowed = Brix::Common::Replication::CStaticObjectFilter::Instance().GetTypes(true);
    EXPECT_EQ(allowed.count(kSecurityUserType), 0u);
    EXPECT_EQ(allowed.count(kPeerCertificateType), 0u);

    const auto stores = std::make_shared<Replication::CSeededStores>();
    CReplicationStaticObjectsMapper cache(DatabaseType::MySQL, s_db->Pool(), m_changes.get(),
                                          LoggersModuleState::GetLoggerForScope(LoggerScope::Replication),
                                          Replication::ConfigEngine());
    // The seeded stores serve both as groups loader and as policies loader. The casts pick the
    // SetLoader overload, which would be ambiguous for the plain pointer. The security loader is
    // the real mapper under test.
    cache.SetLoader(
        std::static_pointer_cast<Brix::Database::Common::DAL::OdbcOtl::IGroupsReplicationLoader>(stores));
    cache.SetLoader(
        std::static_pointer_cast<Brix::Database::Common::DAL::OdbcOtl::IPoliciesReplicationLoader>(stores));
    cache.SetLoader(
        std::static_pointer_cast<Brix::Database::Common::DAL::OdbcOtl::ISecurityReplicationLoader>(m_mapper));
    // All loaders must be set by now: this step fetches the objects through them, and the rebuild
    // then makes the cache that is queried below.
    cache.ReplicateAllTypes();
    cache.RebuildStaticObjectsCache();

    // The cache holds every object; a computer is given none of the users
    // and peer certificates, nor their data when it asks by hash.
    std::string authorityHash;
    std::vector<std::string> secretHashes;
    // The returned pointer is kept in a local, since the loop walks the collection it points to.
    const auto cached = cache.GetAllObjects();
    for (const auto& record : *cached)
    {
        if (record->GetObjectUuid() == authority.uuid)
            authorityHash = record->GetHash();
        if (record->GetObjectType() == kSecurityUserType || record->GetObjectType() == kPeerCertificateType)
            secretHashes.push_back(record->GetHash());
    }
    ASSERT_FALSE(authorityHash.empty());
    // Without this count the refusal loop below could pass by running over an empty list.
    EXPECT_EQ(secretHashes.size(), 3u) << "both users and the peer certificate are cached";
    const auto given = cache.GetPeerObjects(Replication::Id(kComputer));
    // Collected over the whole list, because an empty answer would satisfy the two type checks
    // without proving anything.
    bool authorityGiven = false;
    for (const auto& record : *given)
    {
        EXPECT_NE(record->GetObjectType(), kSecurityUserType);
        EXPECT_NE(record->GetObjectType(), kPeerCertificateType);
        authorityGiven = authorityGiven || record->GetObjectUuid() == authority.uuid;
    }
    EXPECT_TRUE(authorityGiven);
    auto& log = *LoggersModuleState::GetLoggerForScope(LoggerScope::Replication);
    for (const auto& hash : secretHashes)
    {
        // A fresh response for each hash, so that nothing from an earlier call can be taken for
        // this one's result.
        Brix::Common::Services::Replication::GetStaticObjectsDataResponse refused;
        Brix::Replication::LoadStaticObjectData(cache,
                                                Brix::Common::Replication::CObjectHasher::HexToBinary(hash),
                                                hash, Replication::IdText(kComputer), refused, log);
        // The refusal arrives as a status text in the response, not as an exception, and the data
        // field stays unset.
        EXPECT_EQ(refused.status().extended_error_text(), "Cannot access specified object");
        EXPECT_FALSE(refused.has_static_object_data());
    }

    Brix::Common::Services::Replication::GetStaticObjectsDataResponse response;
    Brix::Replication::LoadStaticObjectData(
        cache, Brix::Common::Replication::CObjectHasher::HexToBinary(authorityHash), authorityHash,
        Replication::IdText(kComputer), response, log);
    Brix::Common::DataDefinition::Replication::ReplicationCACertificateData sent;
    // The partial parse accepts a message whose required fields are missing, so the checks on the
    // single fields decide.
    ASSERT_TRUE(sent.ParsePartialFromString(response.static_object_data().object_data()));
    EXPECT_EQ(sent.certificate_der_blob(), "authority der");
    // The key field is present but empty: it is blanked, not cleared, and both halves are checked.
    EXPECT_TRUE(sent.has_certificate_private_key_blob());
    EXPECT_EQ(sent.certificate_private_key_blob(), "");
    // Searching the whole serialized response also covers a key that had slipped into some other
    // field.
    EXPECT_EQ(response.SerializeAsString().find(authorityKey), std::string::npos);
}

}  // namespace
}  // namespace Brix::Testing
