/*
 * Tests the replication readers on real rows: what a stored peer certificate looks like as a
 * message, and which error a missing or removed object gives. The peer certificate is stored
 * through its record, while authorities and revocations are seeded by SQL. Reads within a test
 * share one work, as they do in a replication batch.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>
#include <functional>

#include "DataDefinition/Replication/replicationstaticobject_certificates.pb.h"
#include "database/mappers/certificates/Certificate.h"
#include "database/mappers/certificates/CertificateReplicationReaders.h"
#include "database/mappers/certificates/tests/CertificateDatabase.h"
#include "database/replication/ReplicationNotFoundException.h"

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::Server::CCertificate;
using Brix::Database::Common::DAL::OdbcOtl::Server::LoadCertificate;
using Brix::Database::Common::DAL::OdbcOtl::Server::LoadCertificateRevocation;
using Brix::Database::Common::DAL::OdbcOtl::Server::LoadCertificationAuthority;

using CertificateReplicationReadersTest = CertificateDatabaseTest;

// The fixed time of 01:02:03 gives hour, minute and second different non-zero values, so a lost or
// swapped part changes the result.
Brix::Common::DataDefinition::Common::UTCTime Date(int year, int month, int day)
{
    Brix::Common::DataDefinition::Common::UTCTime time;
    time.set_year(year);
    time.set_month(month);
    time.set_day(day);
    time.set_hour(1);
    time.set_minute(2);
    time.set_second(3);
    return time;
}

// Stores one certificate with its fields filled, then reads it both as a record and as a message.
TEST_F(CertificateReplicationReadersTest, APeerCertificateRoundTripsAndReplicatesItsFields)
{
    CCertificate certificate;
    certificate.comment = "agent certificate";
    certificate.subject = "CN=agent-7";
    certificate.issuer = "CN=Server Authority";
    // The issuer is referred to by number and by uuid; neither needs a matching authority row for
    // this test.
    certificate.issuerId = 4711;
    certificate.issuerUuid = boost::uuids::random_generator()();
    certificate.serialNumber = "0B0C";
    certificate.product = "Agent";
    certificate.host = "agent-7.example";
    certificate.validFrom = Date(2024, 2, 29);
    certificate.validTo = Date(2034, 2, 28);
    // Explicit lengths keep the zero bytes here and in pfxBlob below, so a blob cut at its first
    // zero would be noticed.
    certificate.issuerBlob = std::string("\x30\x00issuer", 8);
    certificate.serialNumberBlob = "\x0B\x0C";
    certificate.pfxBlob = std::string("\x00pfx\xFF", 5);

    CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "peer", &changes, nullptr);
    // The reads below run in this same work before its commit, so they see the row as an
    // uncommitted change of their own transaction.
    certificate.Store(work, "", -1);
    CCertificate loaded;
    ASSERT_TRUE(loaded.Load(work, certificate.uuid));
    EXPECT_EQ(loaded.id, certificate.id);
    // Checked on the record, along with the id and guard, as fields that a comparison of messages
    // alone might not cover.
    EXPECT_EQ(loaded.issuerId, 4711);
    EXPECT_EQ(loaded.issuerUuid, certificate.issuerUuid);
    EXPECT_EQ(loaded.guard, certificate.guard);

    const auto message = LoadCertificate(work, certificate.uuid);
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->IsInitialized());
    // Equal bytes show that the loaded row and the original record build the same message, but not
    // that a field went to the right place; the checks after it do that for name, validity and key
    // blob.
    EXPECT_EQ(message->SerializeAsString(), certificate.GetObjectData()->SerializeAsString());
    EXPECT_EQ(message->static_object_data().name(), "CN=agent-7");
    // Protobuf messages have no equality operator, so their printed forms are compared.
    EXPECT_EQ(message->certificate_validity().validfrom().ShortDebugString(),
              certificate.validFrom.ShortDebugString());
    EXPECT_EQ(message->private_key_pfx_blob(), certificate.pfxBlob);
    work.Commit();
}

// Removed rows and unknown uuids must give the same kind of error, which names the uuid and the
// reader that was called.
TEST_F(CertificateReplicationReadersTest, MissingAndRemovedObjectsAreNotFound)
{
    // Removed but with a change-log entry, so the removed flag alone has to cause the error.
    const auto removedAuthority = SeedAuthority("der", true);
    const auto liveAuthority = SeedAuthority("der-live");
    const auto removedRevocation = SeedRevocation({"CN=A", "a", "s", "2024-01-01 00:00:00", true});
    const auto unknown = boost::uuids::random_generator()();

    CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "readers", &changes, nullptr);
    // A live authority read first shows that the readers work on this data and that the errors
    // below are not a general failure.
    EXPECT_EQ(LoadCertificationAuthority(work, liveAuthority)->certificate_der_blob(), "der-live");
    const struct
    {
        // The read is stored as a callable and runs only inside the matcher, where its exception
        // can be caught and compared.
        std::function<void()> read;
        std::string text;
    } cases[] = {
        {[&] { LoadCertificationAuthority(work, removedAuthority); },
         "Object " + boost::uuids::to_string(removedAuthority) +
             " was not found (LoadCertificationAuthority: Certification authority does not exist)"},
        {[&] { LoadCertificationAuthority(work, unknown); },
         "Object " + boost::uuids::to_string(unknown) +
             " was not found (LoadCertificationAuthority: Certification authority does not exist)"},
        {[&] { LoadCertificate(work, unknown); },
         "Object " + boost::uuids::to_string(unknown) +
             " was not found (LoadCertificate: Certificate does not exist)"},
        {[&] { LoadCertificateRevocation(work, removedRevocation); },
         "Object " + boost::uuids::to_string(removedRevocation) +
             " was not found (LoadCertificateRevocation: Certificate revocation does not exist)"},
    };
    for (const auto& c : cases)
        EXPECT_THAT(c.read,
                    ::testing::ThrowsMessage<Brix::Common::Database::CReplicationNotFoundException>(c.text));
    // The work still commits after four failed reads: a not-found error does not end the
    // transaction it was raised in.
    work.Commit();
}

}  // namespace
}  // namespace Brix::Testing
