/*
 * Runs the mapper's certificate operations against a real database and checks the results from
 * several sides: the blobs read back, the committed rows, the audit entries and the exact refusal
 * texts. The fixture supplies stored and placed authorities and peer certificates; the helpers
 * here turn exceptions into strings, so that whole tables of refusals can be compared in a loop.
 * Removal and revocation keep the row and set its removed flag, and many expectations rest on
 * this. The last database tests read the same data through the server's certificate store, and one
 * test without a database checks a SQL Server call.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "database/mappers/certificates/CertStoreReadMapper.h"
#include "database/mappers/securitymanagement/CertificateOperations.h"
#include "database/mappers/securitymanagement/tests/CertificateFixture.h"
#include "database/routines/RoutineScripts.h"
#include "database/testing/ResultRows.h"
#include "database/testing/SqlServerCallCheck.h"
#include "kernel/module/DatabaseException.h"
#include "pki/usermanager/CertStoreReadMapperAdapter.h"
#include "pki/usermanager/testing/CertStoreContents.h"

namespace Brix::Testing
{
namespace
{

using Brix::Common::Library::CertificateUserManager::CCertStoreReadMapperAdapter;
using Brix::Common::Module::CLocalizedException;
using Brix::Common::Security::CCertificateNotFoundException;
using Brix::Common::Security::CSecurityException;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::CCertStoreReadMapper;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

using CertificatesTest = CCertificateMapperTest;

// The object named when storing or creating is refused: no certificate exists yet, so the right is
// asked on this uuid instead.
const std::string kCertificatesAccessType = "00000000-0000-0000-7004-000000000014";
// A well-formed uuid that no test stores, so it gets past parsing and fails only at the right or
// at the load.
const std::string kMissing = "5d8c1f9e-0000-4000-8000-00000000abcd";

/// "<code in hex>:<text>" of the refusal the call ends with, for the kind
/// given; empty when it ends otherwise.
template <class Refusal, class Call>
std::string RefusalOf(Call call)
{
    try
    {
        call();
    }
    catch (const Refusal& e)
    {
        // The text id is written in hexadecimal to match the expectations, for example
        // "400000014:" followed by the message.
        std::ostringstream text;
        text << std::hex << e.GetLocalizedTextId() << ":" << e.what();
        return text.str();
    }
    catch (const std::exception&)
    {
    }
    return {};
}

// Returns the message of a security refusal, or an empty string when the call succeeds. Unlike
// RefusalOf it lets every other exception through, which then fails the test.
std::string SecurityRefusal(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const CSecurityException& e)
    {
        return e.what();
    }
    return {};
}

std::string Text(const std::vector<std::uint8_t>& bytes)
{
    // Built from the range, so zero bytes inside a random blob are kept and a search covers its
    // full length.
    return {bytes.begin(), bytes.end()};
}

/// The uuid text without dashes, upper case, as HEX() shows the stored bytes.
std::string StoredHex(const std::string& uuid)
{
    // For example "5d8c1f9e-0000-4000-8000-00000000abcd" becomes
    // "5D8C1F9E00004000800000000000ABCD". The cast to unsigned char is needed because toupper is
    // undefined for negative values.
    std::string hex;
    for (const char c : uuid)
        if (c != '-')
            hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

TEST_F(CertificatesTest, StoredBlobsComeBackUnchangedAndTheAuditNamesOnlySubjectSerialAndIssuer)
{
    // Each blob has its own length and content, so an exchange of key and certificate, or a cut at
    // some column size, would show when they are read back.
    const Blob authorityKey = RandomBlob(700);
    const Blob authorityDer = RandomBlob(300);
    const Blob peerKey = RandomBlob(900);
    // The entry is opened before the call and the mapper fills in its detail and target; the count
    // is still one afterwards.
    m_audit.AddLog(1, "", 2, "");
    Identification authority;
    m_mapper->StoreCertificationAuthority(&m_audit, kAdministrator, "our root", "CN=Root, O=Test",
                                          MakeUtcTime(2024, 1, 2, 3, 4, 5), MakeUtcTime(2034, 1, 2),
                                          authorityKey, authorityDer, authority);
    Place(authority, 30);
    ASSERT_EQ(m_audit.entries.size(), 1u);
    // The detail holds a message number and the subject as its only argument. The comment "our
    // root" stays out of it, as do the blobs.
    EXPECT_EQ(m_audit.entries[0].detail, "ICU(4294968363;CN=Root, O=Test)");
    EXPECT_EQ(m_audit.entries[0].target, authority.uuid().uuid());
    EXPECT_GE(authority.versionguard(), 0);

    m_audit.AddLog(1, "", 3, "");
    Identification peer;
    // Product 3 is stored as the name "Server", and the two short byte lists come back from HEX()
    // as 3001 and 0A1B in the row checked below.
    m_mapper->CreatePeerCertificateAndPrivateKey(&m_audit, kAdministrator, "agent one", "CN=Agent", "CN=Root",
                                                 authority.uuid().uuid(), "0A1B", MakeUtcTime(2024, 2, 1),
                                                 MakeUtcTime(2026, 2, 1), 3, "hub.example.test", {0x30, 0x01},
                                                 {0x0A, 0x1B}, peerKey, peer);
    Place(peer, 31);
    ASSERT_EQ(m_audit.entries.size(), 2u);
    EXPECT_EQ(m_audit.entries[1].detail, "ICU(4294968366;CN=Agent;0A1B;CN=Root)");
    EXPECT_EQ(m_audit.entries[1].target, peer.uuid().uuid());

    // Starts with a byte in it, so a read that appended to the caller's buffer instead of
    // replacing its content would fail the comparison.
    Blob read{0x01};
    m_mapper->GetCertificationAuthorityCertificateAndPrivateKey(kAdministrator, authority.uuid().uuid(),
                                                                read);
    EXPECT_EQ(read, authorityKey);
    // The same authority is read by two calls: the one above returns the blob with the private
    // key, this one only the DER certificate.
    m_mapper->GetCertificationAuthorityCertificate(kAdministrator, ProtoUuid(authority.uuid().uuid()), "",
                                                   read);
    EXPECT_EQ(read, authorityDer);
    m_mapper->ExportPeerCertificateAndPrivateKey(kAdministrator, ProtoUuid(peer.uuid().uuid()), read);
    EXPECT_EQ(read, peerKey);

    // The peer names its authority by row id and uuid, and its product by
    // name.
    EXPECT_EQ(Committed("SELECT authority_id FROM tbl_certification_authorities") + "|" +
                  StoredHex(authority.uuid().uuid()) + "|Server|hub.example.test|3001|0A1B",
              Committed("SELECT certificate_issuer_id, HEX(certificate_issuer_uuid), certificate_product, "
                        "certificate_host, HEX(certificate_issuer_blob), HEX(certificate_serial_number_blob) "
                        "FROM tbl_certificates"));
    // The keys are searched for as raw bytes in the text of all audit entries, not just in the two
    // details compared above.
    for (const Blob* key : {&authorityKey, &peerKey})
        EXPECT_EQ(m_audit.AllText().find(Text(*key)), std::string::npos);
}

// An empty authority uuid is accepted on creation. The row then gets -1 as issuer id and an
// all-zero issuer uuid.
TEST_F(CertificatesTest, APeerCertificateWithoutAuthorityNamesNoneAndItsAuthorityIsNotFound)
{
    CreatePeer("CN=Loose", "77", "");
    EXPECT_EQ(Committed("SELECT certificate_issuer_id, HEX(certificate_issuer_uuid) FROM tbl_certificates"),
              "-1|00000000000000000000000000000000");
    Blob der;
    // Serial number 77 does identify one certificate, so the first step of the look-up succeeds.
    // It is the second step, loading the authority, that fails, which is why the code ends in 14
    // and not in 13.
    EXPECT_EQ(RefusalOf<CCertificateNotFoundException>(
                  [&] { m_mapper->GetCertificationAuthorityCertificate(kAdministrator, {}, "77", der); }),
              "400000014:GetCertificationAuthorityCertificate: certification authority record was not found");
}

TEST_F(CertificatesTest, AnUnknownProductStoresNothing)
{
    Identification stored;
    // The product is converted to its database name, and 5 has none. The exception is a plain
    // runtime error without a text id, so its message is matched directly.
    EXPECT_THAT(
        [&]
        {
            m_mapper->CreatePeerCertificateAndPrivateKey(nullptr, kAdministrator, "", "CN=Odd", "CN=X", "",
                                                         "01", MakeUtcTime(2024, 1, 1),
                                                         MakeUtcTime(2025, 1, 1), 5, "", {}, {}, {}, stored);
        },
        ::testing::ThrowsMessage<std::runtime_error>("ConvertProductToDatabaseProduct: Unknown product"));
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_certificates"), "0");
}

TEST_F(CertificatesTest, TheAuthorityIsFoundByTheSerialNumberOfItsOnlyLivePeerCertificate)
{
    // The DER blob is what tells the authorities apart: the reads below are compared with it to
    // see whose certificate came back.
    const Blob der = RandomBlob(40);
    const Identification authority = StoreAuthority("CN=Root", der, RandomBlob());
    const Identification other = StoreAuthority("CN=Other", RandomBlob(40), RandomBlob());
    // The serial numbers are laid out to give each count: 01 belongs to one certificate, 02 to
    // two, 04 only to a revoked one, and 03 to none.
    CreatePeer("CN=One", "01", authority.uuid().uuid());
    CreatePeer("CN=Two", "02", authority.uuid().uuid());
    CreatePeer("CN=Twin", "02", authority.uuid().uuid());
    const Identification revoked = CreatePeer("CN=Gone", "04", authority.uuid().uuid());
    // A revoked certificate no longer counts in the look-up, so 04 must be reported with the same
    // count of 0 as the unused 03.
    m_mapper->RevokePeerCertificate(nullptr, kAdministrator, ProtoUuid(revoked.uuid().uuid()),
                                    MakeUtcTime(2025, 1, 1), "");

    Blob read;
    m_mapper->GetCertificationAuthorityCertificate(kAdministrator, {}, "01", read);
    EXPECT_EQ(read, der);
    // A named authority is taken whatever the serial number says.
    m_mapper->GetCertificationAuthorityCertificate(kAdministrator, ProtoUuid(other.uuid().uuid()), "01",
                                                   read);
    // Serial number 01 alone would lead to the first authority, so a different blob proves that
    // the named authority took precedence.
    EXPECT_NE(read, der);

    const std::string prefix =
        "400000013:GetCertificationAuthorityCertificate: certificate record was not uniquely identified by "
        "serial number '";
    // Each pair is a serial number and the count expected in the message. For 02 the refusal ends
    // with "serial number '02' (found=2)": two matches are refused just like none, and no
    // certificate is picked.
    for (const auto& [serial, found] :
         std::vector<std::pair<std::string, std::string>>{{"02", "2"}, {"03", "0"}, {"04", "0"}})
        EXPECT_EQ(
            RefusalOf<CCertificateNotFoundException>(
                [&] { m_mapper->GetCertificationAuthorityCertificate(kAdministrator, {}, serial, read); }),
            prefix + serial + "' (found=" + found + ")")
            << serial;
    // A named authority that does not exist is refused with the authority's code. There is no fall
    // back to serial number 01, although that would find one.
    EXPECT_EQ(RefusalOf<CCertificateNotFoundException>(
                  [&] {
                      m_mapper->GetCertificationAuthorityCertificate(kAdministrator, ProtoUuid(kMissing),
                                                                     "01", read);
                  }),
              "400000014:GetCertificationAuthorityCertificate: certification authority record was not found");
}

// Calls each operation as the operator, who lacks the rights the administrator has. Each case
// gives the end of the expected refusal: the uuid of the object asked for and the right that was
// missing, use for reading keys and write for changes.
TEST_F(CertificatesTest, WithoutTheRightNothingIsReadOrChanged)
{
    const Identification authority = StoreAuthority("CN=Root", RandomBlob(), RandomBlob());
    const Identification peer = CreatePeer("CN=Agent", "0A", authority.uuid().uuid());
    // The common start of every refusal; each case adds only the object's uuid and the right.
    const std::string refused = "AuthorizeUser: User " + kOperator + " is not authorized to access object ";
    const std::string& a = authority.uuid().uuid();
    const std::string& p = peer.uuid().uuid();
    Identification stored;
    Blob read;
    // Each case holds a name for the failure output, the call, and the end of its refusal. The
    // calls capture local variables by reference, so they are run only within this test.
    const std::vector<std::tuple<const char*, std::function<void()>, std::string>> cases{
        {"store",
         [&]
         {
             m_mapper->StoreCertificationAuthority(nullptr, kOperator, "", "CN=Mine", MakeUtcTime(2024, 1, 1),
                                                   MakeUtcTime(2025, 1, 1), {}, {}, stored);
         },
         kCertificatesAccessType + " for: write"},
        {"create",
         [&]
         {
             m_mapper->CreatePeerCertificateAndPrivateKey(nullptr, kOperator, "", "CN=Mine", "CN=Root", "",
                                                          "0B", MakeUtcTime(2024, 1, 1),
                                                          MakeUtcTime(2025, 1, 1), 1, "", {}, {}, {}, stored);
         },
         kCertificatesAccessType + " for: write"},
        // Use is tested before the load: a missing object gives the same
        // refusal as an existing one.
        {"export", [&] { m_mapper->ExportPeerCertificateAndPrivateKey(kOperator, ProtoUuid(p), read); },
         p + " for: use"},
        {"export missing",
         [&] { m_mapper->ExportPeerCertificateAndPrivateKey(kOperator, ProtoUuid(kMissing), read); },
         kMissing + " for: use"},
        {"authority key",
         [&] { m_mapper->GetCertificationAuthorityCertificateAndPrivateKey(kOperator, a, read); },
         a + " for: use"},
        {"missing authority key",
         [&] { m_mapper->GetCertificationAuthorityCertificateAndPrivateKey(kOperator, kMissing, read); },
         kMissing + " for: use"},
        {"describe authority",
         [&] { m_mapper->ModifyCertificateDescription(nullptr, kOperator, true, Id(a), "mine"); },
         a + " for: write"},
        {"describe peer",
         [&] { m_mapper->ModifyCertificateDescription(nullptr, kOperator, false, Id(p), "mine"); },
         p + " for: write"},
        {"remove", [&] { m_mapper->RemoveCertificationAuthority(nullptr, kOperator, Id(a)); },
         a + " for: write"},
        {"revoke",
         [&]
         { m_mapper->RevokePeerCertificate(nullptr, kOperator, ProtoUuid(p), MakeUtcTime(2025, 1, 1), ""); },
         p + " for: write"},
    };
    // A snapshot of the three tables. Comparing them whole afterwards catches any change, also in
    // columns that no case names.
    const std::string before = Committed("SELECT * FROM tbl_certification_authorities") +
                               Committed("SELECT * FROM tbl_certificates") +
                               Committed("SELECT * FROM tbl_certificate_revocation_list");
    // An operation that wrongly succeeded would return an empty string here and fail the
    // comparison under its case name.
    for (const auto& [name, call, object] : cases)
        EXPECT_EQ(SecurityRefusal(call), refused + object) << name;
    EXPECT_EQ(Committed("SELECT * FROM tbl_certification_authorities") +
                  Committed("SELECT * FROM tbl_certificates") +
                  Committed("SELECT * FROM tbl_certificate_revocation_list"),
              before);
}

// Here the administrator calls, so no right stands in the way and the refusals come from loading
// the object. A removed or revoked object is answered exactly like one that never existed, and so
// is a uuid text that cannot be parsed.
TEST_F(CertificatesTest, MissingRemovedOrUnparsableObjectsAreRefusedWithTheirCodes)
{
    const Identification authority = StoreAuthority("CN=Root", RandomBlob(), RandomBlob());
    const Identification removedAuthority = StoreAuthority("CN=Removed", RandomBlob(), RandomBlob());
    const Identification peer = CreatePeer("CN=Agent", "0A", authority.uuid().uuid());
    const Identification revoked = CreatePeer("CN=Revoked", "0B", authority.uuid().uuid());
    // Both objects are only flagged as removed. Their rows stay in the tables, so the load has to
    // look at the flag to refuse them.
    m_mapper->RemoveCertificationAuthority(nullptr, kAdministrator, Id(removedAuthority.uuid().uuid()));
    m_mapper->RevokePeerCertificate(nullptr, kAdministrator, ProtoUuid(revoked.uuid().uuid()),
                                    MakeUtcTime(2025, 1, 1), "");
    // Still placed, so the right passes and the load decides.
    Place(removedAuthority, 30);
    Place(revoked, 31);
    Identification stored;
    Blob read;
    const std::vector<std::tuple<const char*, std::function<void()>, std::string>> cases{
        {"create under a missing authority",
         [&]
         {
             // The authority is looked up before the new certificate is stored; the row count at
             // the end of the test shows that neither create case left a row.
             m_mapper->CreatePeerCertificateAndPrivateKey(nullptr, kAdministrator, "", "CN=New", "CN=Root",
                                                          kMissing, "0C", MakeUtcTime(2024, 1, 1),
                                                          MakeUtcTime(2025, 1, 1), 1, "", {}, {}, {}, stored);
         },
         "400000014:CreatePeerCertificateAndPrivateKey: Certification authority record was not found"},
        {"create under a removed authority",
         [&]
         {
             m_mapper->CreatePeerCertificateAndPrivateKey(
                 nullptr, kAdministrator, "", "CN=New", "CN=Root", removedAuthority.uuid().uuid(), "0C",
                 MakeUtcTime(2024, 1, 1), MakeUtcTime(2025, 1, 1), 1, "", {}, {}, {}, stored);
         },
         "400000014:CreatePeerCertificateAndPrivateKey: Certification authority record was not found"},
        {"export revoked",
         [&] {
             m_mapper->ExportPeerCertificateAndPrivateKey(kAdministrator, ProtoUuid(revoked.uuid().uuid()),
                                                          read);
         },
         "400000013:ExportPeerCertificateAndPrivateKey: certificate record was not found"},
        {"key of a removed authority",
         [&]
         {
             m_mapper->GetCertificationAuthorityCertificateAndPrivateKey(
                 kAdministrator, removedAuthority.uuid().uuid(), read);
         },
         "400000014:GetCertificationAuthorityCertificateAndPrivateKey: certification authority record was "
         "not "
         "found"},
        {"describe a peer certificate as an authority",
         [&] {
             // The peer's uuid exists, but the flag true sends the search to the authorities,
             // where it is not found. The refusal therefore carries the authority's code and text.
             m_mapper->ModifyCertificateDescription(nullptr, kAdministrator, true, Id(peer.uuid().uuid()),
                                                    "x");
         },
         "400000014:ModifyCertificateDescription: certification authority record was not found"},
        {"describe an unparsable peer certificate",
         [&]
         { m_mapper->ModifyCertificateDescription(nullptr, kAdministrator, false, Id("not-a-uuid"), "x"); },
         "400000013:ModifyCertificateDescription: certificate record was not found"},
        {"remove a removed authority",
         [&] {
             m_mapper->RemoveCertificationAuthority(nullptr, kAdministrator,
                                                    Id(removedAuthority.uuid().uuid()));
         },
         "400000014:RemoveCertificationAuthority: certification authority record was not found"},
        {"remove an unparsable authority",
         [&] { m_mapper->RemoveCertificationAuthority(nullptr, kAdministrator, Id("not-a-uuid")); },
         "400000014:RemoveCertificationAuthority: certification authority record was not found"},
        {"revoke twice",
         [&]
         {
             // The first revocation has already removed the certificate, so the second attempt
             // fails at the load with code 400000013 and never reports it as already revoked.
             m_mapper->RevokePeerCertificate(nullptr, kAdministrator, ProtoUuid(revoked.uuid().uuid()),
                                             MakeUtcTime(2025, 1, 1), "");
         },
         "400000013:RevokePeerCertificate: certificate record was not found"},
        {"revoke an unparsable certificate",
         [&]
         {
             m_mapper->RevokePeerCertificate(nullptr, kAdministrator, ProtoUuid("not-a-uuid"),
                                             MakeUtcTime(2025, 1, 1), "");
         },
         "400000013:RevokePeerCertificate: certificate record was not found"},
    };
    // Caught by the general localized kind, since this table mixes refusals about authorities with
    // refusals about certificates.
    for (const auto& [name, call, refusal] : cases)
        EXPECT_EQ(RefusalOf<CLocalizedException>(call), refusal) << name;
    // The two certificates made at the start: the revoked one still counts because its row is
    // kept, and none of the failed calls added one.
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_certificates"), "2");
}

// The identification returned by a store carries the version guard of that moment. A change made
// with it succeeds once and moves the guard on, so a second change with the same identification
// meets a version conflict.
TEST_F(CertificatesTest, DescriptionsChangeUnderTheCallersGuard)
{
    const Identification authority = StoreAuthority("CN=Root", RandomBlob(), RandomBlob());
    const Identification peer = CreatePeer("CN=Agent", "0A", authority.uuid().uuid());
    m_audit.AddLog(1, "", 2, "");
    // The flag chooses the kind, true for an authority and false for a peer certificate, and the
    // identification is passed whole so that its guard goes along.
    m_mapper->ModifyCertificateDescription(&m_audit, kAdministrator, true, authority, "renamed root");
    m_audit.AddLog(1, "", 2, "");
    m_mapper->ModifyCertificateDescription(&m_audit, kAdministrator, false, peer, "renamed agent");
    ASSERT_EQ(m_audit.entries.size(), 2u);
    EXPECT_EQ(m_audit.entries[0].detail, "ICU(4294968364;CN=Root)");
    // A peer certificate is named by subject and serial number, an authority by its subject alone.
    // The new description is not part of either detail.
    EXPECT_EQ(m_audit.entries[1].detail, "ICU(4294968367;CN=Agent;0A)");
    // A change of description leaves the target empty, while storing a certificate sets it to the
    // new uuid.
    EXPECT_EQ(m_audit.entries[0].target, "");
    EXPECT_EQ(Committed("SELECT authority_comment FROM tbl_certification_authorities"), "renamed root");
    EXPECT_EQ(Committed("SELECT certificate_comment FROM tbl_certificates"), "renamed agent");

    // The guards read before the change are stale now.
    for (const bool isAuthority : {true, false})
        EXPECT_THROW(m_mapper->ModifyCertificateDescription(nullptr, kAdministrator, isAuthority,
                                                            isAuthority ? authority : peer, "late"),
                     Brix::Common::Database::CVersionConflictException);
    // Removal checks the guard too, so an authority that was edited in the meantime cannot be
    // removed from an outdated view of it.
    EXPECT_THROW(m_mapper->RemoveCertificationAuthority(nullptr, kAdministrator, authority),
                 Brix::Common::Database::CVersionConflictException);
    // The first new description and the cleared flag show that neither the late edit nor the
    // refused removal reached the table.
    EXPECT_EQ(Committed("SELECT authority_comment, removed FROM tbl_certification_authorities"),
              "renamed root|0");
}

TEST_F(CertificatesTest, RemovingAnAuthorityKeepsItsPeerCertificatesAndDropsItFromTheStore)
{
    const Blob kept = RandomBlob(20);
    // The authority to be removed and the one to stay get different DER blobs, so the store's
    // content shows which of them was dropped.
    const Identification removed = StoreAuthority("CN=Old Root", RandomBlob(20), RandomBlob());
    StoreAuthority("CN=New Root", kept, RandomBlob());
    const Blob peerKey = RandomBlob();
    const Identification peer = CreatePeer("CN=Agent", "0A", removed.uuid().uuid(), peerKey);
    m_audit.AddLog(1, "", 2, "");
    m_mapper->RemoveCertificationAuthority(&m_audit, kAdministrator, removed);
    EXPECT_EQ(m_audit.entries.at(0).detail, "ICU(4294968365;CN=Old Root)");
    // The removed authority keeps its row with the flag set to 1. Its peer certificate refers to
    // it by id and uuid and so does not lose its issuer.
    EXPECT_EQ(Committed("SELECT authority_subject, removed FROM tbl_certification_authorities ORDER BY "
                        "authority_subject"),
              "CN=New Root|0;CN=Old Root|1");

    Blob read;
    // The export depends on the peer certificate's own row only, so it still works after its
    // authority has been removed.
    m_mapper->ExportPeerCertificateAndPrivateKey(kAdministrator, ProtoUuid(peer.uuid().uuid()), read);
    EXPECT_EQ(read, peerKey);
    std::vector<Blob> certificates;
    // Reads the certificates through the server's own read mapper, a different path from the
    // mapper that removed the authority. Only the live authority's DER blob may come back; the
    // peer certificate is not in this list.
    CCertStoreReadMapper(DatabaseType::MySQL, s_db->Pool(), m_changes.get()).GetCertificates(certificates);
    EXPECT_THAT(certificates, ElementsAre(kept));
}

// A revocation does two things together: it flags the certificate as removed and adds a row to the
// revocation list. The list then blocks the serial number for later revocations.
TEST_F(CertificatesTest, RevokingRemovesTheCertificateAndTheSerialNumberStaysRevoked)
{
    const Identification authority = StoreAuthority("CN=Root", RandomBlob(), RandomBlob());
    const Identification peer = CreatePeer("CN=Agent", "0A", authority.uuid().uuid());
    m_audit.AddLog(1, "", 2, "");
    m_mapper->RevokePeerCertificate(&m_audit, kAdministrator, ProtoUuid(peer.uuid().uuid()),
                                    MakeUtcTime(2025, 3, 4, 5, 6, 7), "compromised");
    ASSERT_EQ(m_audit.entries.size(), 1u);
    EXPECT_EQ(m_audit.entries[0].detail, "ICU(4294968368;CN=Agent;0A)");
    EXPECT_EQ(m_audit.entries[0].target, "");
    EXPECT_EQ(Committed("SELECT removed FROM tbl_certificates"), "1");
    // The revocation row copies subject, issuer, serial number and both encoded blobs from the
    // certificate, so it can be read without it. The comment and the date come from the call; the
    // removed flag 0 marks the revocation itself as live.
    EXPECT_EQ(Committed("SELECT revocation_comment, certificate_subject, certificate_issuer, "
                        "certificate_serial_number, revocation_date, removed, HEX(certificate_issuer_blob), "
                        "HEX(certificate_serial_number_blob) FROM tbl_certificate_revocation_list"),
              "compromised|CN=Agent|CN=Issuer of CN=Agent|0A|2025-03-04 05:06:07|0|" +
                  HexText("CN=Issuer of CN=Agent") + "|" + HexText("0A"));

    // Another certificate with the serial number cannot be revoked: nothing
    // of the attempt stays.
    const Identification again = CreatePeer("CN=Again", "0A", authority.uuid().uuid());
    // The issuer texts of the two certificates differ, "CN=Issuer of CN=Again" and "CN=Issuer of
    // CN=Agent", so it is not the issuer text that makes them collide. They share the serial
    // number 0A and the authority.
    EXPECT_EQ(RefusalOf<CLocalizedException>(
                  [&]
                  {
                      m_mapper->RevokePeerCertificate(nullptr, kAdministrator, ProtoUuid(again.uuid().uuid()),
                                                      MakeUtcTime(2025, 4, 1), "");
                  }),
              "40000001d:RevokePeerCertificate: certificate record was already revoked");
    // The second certificate stays live and the list keeps its single row: the refused call left
    // neither half of its work behind.
    EXPECT_EQ(
        Committed("SELECT certificate_subject, removed FROM tbl_certificates ORDER BY certificate_subject"),
        "CN=Again|0;CN=Agent|1");
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_certificate_revocation_list"), "1");
}

// The revocation list is loaded as a whole before a new entry is made, and each live row needs its
// guard. One row without a guard therefore blocks the revocation of a quite unrelated certificate.
TEST_F(CertificatesTest, ALiveRevocationWithoutChangeLogEntryFailsTheRevocationWithItsUuid)
{
    const Identification peer = CreatePeer("CN=Agent", "0A", "");
    const std::string unguarded = "6a1b2c3d-0000-4000-8000-000000000001";
    // Written straight into the table, past the mapper, so that no change log entry comes with it.
    // Serial number 99 differs from the peer's 0A, which rules out a refusal for a repeated
    // revocation.
    Execute(
        "INSERT INTO tbl_certificate_revocation_list (revocation_id, revocation_uuid, revocation_comment, "
        "certificate_subject, certificate_issuer, certificate_serial_number, revocation_date, removed) "
        "VALUES (9001, " +
        Bytes(unguarded) + ", '', 'CN=Other', 'CN=Root', '99', '2024-01-01 00:00:00', 0)");
    // The message ends with the uuid of the faulty row, not of the certificate being revoked, so
    // the row can be found.
    EXPECT_THAT(
        [&]
        {
            m_mapper->RevokePeerCertificate(nullptr, kAdministrator, ProtoUuid(peer.uuid().uuid()),
                                            MakeUtcTime(2025, 1, 1), "");
        },
        ::testing::ThrowsMessage<std::runtime_error>(
            "LoadAll: Certificate revocation record is missing guard for certificate " + unguarded));
    // The certificate is still live, so the failed load stopped the revocation before it took
    // effect.
    EXPECT_EQ(Committed("SELECT removed FROM tbl_certificates"), "0");
}

TEST_F(CertificatesTest, TheServersCertificateStoreReadsWhatTheMapperStored)
{
    // Short readable bytes instead of random ones, so that the store's content can be compared as
    // plain text.
    const Identification root = StoreAuthority("CN=Root", {'d', 'e', 'r', '1'}, RandomBlob());
    const Identification removed = StoreAuthority("CN=Retired", {'d', 'e', 'r', '2'}, RandomBlob());
    StoreAuthority("CN=Second", {'d', 'e', 'r', '3'}, RandomBlob());
    m_mapper->RemoveCertificationAuthority(nullptr, kAdministrator, removed);
    // The issuer text of a revocation is its certificate's; CreatePeer makes
    // it "CN=Issuer of <subject>" with that text as the encoded issuer.
    for (const auto& [subject, serial] :
         std::vector<std::pair<std::string, std::string>>{{"CN=Zed", "z1"}, {"CN=Abe", "a1"}})
    {
        const Identification peer = CreatePeer(subject, serial, root.uuid().uuid());
        m_mapper->RevokePeerCertificate(nullptr, kAdministrator, ProtoUuid(peer.uuid().uuid()),
                                        MakeUtcTime(2024, 2, 29, 12, 34, 56), "");
    }

    std::vector<std::string> reports;
    // The adapter reports problems through the callback instead of the result alone. The texts are
    // collected so that the test can insist on there being none.
    CCertStoreReadMapperAdapter store(
        std::make_shared<CCertStoreReadMapper>(DatabaseType::MySQL, s_db->Pool(), m_changes.get()),
        [&](const std::string& text) { reports.push_back(text); });
    ASSERT_TRUE(store.Open());
    const CertStoreContents contents = EnumerateCertStore(store);
    // Retired is missing because it was removed. The order of the certificates is left open here,
    // unlike that of the revocations.
    EXPECT_THAT(contents.certificates, UnorderedElementsAre("der1", "der3"));
    // Each entry reads issuer, serial number and revocation time in seconds since 1970. The time
    // 2024-02-29 12:34:56 UTC is 1709164800 for midnight plus 45296 seconds, giving 1709210096. A
    // leap day also tests the calendar arithmetic.
    EXPECT_THAT(contents.crls,
                ElementsAre("CN=Issuer of CN=Abe:a1@1709210096", "CN=Issuer of CN=Zed:z1@1709210096"));
    EXPECT_THAT(reports, IsEmpty());
}

// A revocation date that no calendar has would make every later fill of the
// certificate store fail; the database refuses to store it, so nothing of the
// revocation stays and the store still fills.
TEST_F(CertificatesTest, ARevocationOnADayTheYearLacksIsRefusedAndTheStoreStillFills)
{
    const Identification peer = CreatePeer("CN=Agent", "0A", "");
    // 2023 is not a leap year. The date passes through MakeUtcTime and the mapper as given, and it
    // is the database server's own message that is matched, by a part of it only because the full
    // text holds more.
    EXPECT_THAT(
        [&]
        {
            m_mapper->RevokePeerCertificate(nullptr, kAdministrator, ProtoUuid(peer.uuid().uuid()),
                                            MakeUtcTime(2023, 2, 29), "");
        },
        ::testing::ThrowsMessage<std::exception>(::testing::HasSubstr("Incorrect datetime value")));
    // The flag on the certificate and the list row are both checked, since a revocation that was
    // half kept would show in one of them.
    EXPECT_EQ(Committed("SELECT removed FROM tbl_certificates"), "0");
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_certificate_revocation_list"), "0");
    std::vector<std::string> reports;
    CCertStoreReadMapperAdapter store(
        std::make_shared<CCertStoreReadMapper>(DatabaseType::MySQL, s_db->Pool(), m_changes.get()),
        [&](const std::string& text) { reports.push_back(text); });
    // Opening fills the store from the tables, so success with no reports shows that no unusable
    // date was left there.
    EXPECT_TRUE(store.Open());
    EXPECT_THAT(reports, IsEmpty());
}

// Needs no fixture and no database: the text of the look-up call for SQL Server is compared with
// the routine script, and an empty list of faults means that the two agree. The other tests run on
// MySQL and would not notice a mismatch here.
TEST(CertificateStatementsTest, TheSerialNumberLookUpMatchesTheSqlServerRoutine)
{
    EXPECT_THAT(
        SqlServerCallFaults(Brix::Database::Routines::GetMsSqlRoutineScript(),
                            Brix::Database::Common::DAL::OdbcOtl::Server::kCertificatesBySerialNumberCall.Sql(
                                DatabaseType::MSSQL)),
        IsEmpty());
}

}  // namespace
}  // namespace Brix::Testing
