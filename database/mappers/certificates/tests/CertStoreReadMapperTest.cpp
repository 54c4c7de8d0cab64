/*
 * Runs the certificate store's reads against an installed MySQL database, from seeded rows through
 * the mapper to the adapter that serves certificates and revocation lists. The cases cover
 * grouping and order of lists, replaced outputs, bad dates, rows without a change-log entry, a
 * round trip through the records' own store, and repeated reads on a retry request. A last case
 * needs no database and compares the SQL Server call texts with the routine script. Expected
 * failures are checked by their full text or by the uuid in it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/mappers/certificates/Certificate.h"
#include "database/mappers/certificates/tests/CertificateDatabase.h"
#include "database/routines/RoutineScripts.h"
#include "database/testing/SqlServerCallCheck.h"
#include "database/transactions/DatabaseRetryException.h"
#include "database/transactions/TransactionRetry.h"
#include "pki/usermanager/CertStoreReadMapperAdapter.h"
#include "pki/usermanager/testing/CertStoreContents.h"

namespace Brix::Testing
{
namespace
{

using Brix::Common::Library::CertificateUserManager::CCertStoreReadMapperAdapter;
using Brix::Common::Library::CertificateUserManager::CRL_ITEM;
using Brix::Database::Common::DAL::OdbcOtl::ProcedureCall;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

using Bytes = std::vector<std::uint8_t>;

// Copies every byte of the string, zero bytes included, so blobs can be compared with the mapper's
// output.
Bytes B(const std::string& text)
{
    return {text.begin(), text.end()};
}

using CertStoreReadMapperTest = CertificateDatabaseTest;

// Certificates are compared in any order, but the lists must come in the order of their issuer
// text, with entries inside a list in load order.
TEST_F(CertStoreReadMapperTest, TheAdapterFillsTheCertificateStoreFromTheDatabase)
{
    SeedAuthority("der-of-first");
    // Removed and without a change-log entry: it must neither appear in the result nor trigger the
    // missing-guard error.
    SeedAuthority("der-of-removed", true, false);
    SeedAuthority("der-of-second");
    // The later issuer text comes first; the two lists of "CN=Alpha" carry
    // the blob of the first one loaded.
    SeedRevocation({"CN=Zeta", "zeta", "z1", "2024-02-29 12:34:56"});
    SeedRevocation({"CN=Alpha", "alpha-first", "a1", "2024-03-01 00:00:00"});
    SeedRevocation({"CN=Alpha", "alpha-other", "a2", "2024-03-02 00:00:01"});
    // A removed revocation needs no guard and is not handed out.
    SeedRevocation({"CN=Alpha", "alpha-removed", "a3", "2024-03-03 00:00:00", true, false});

    std::vector<std::string> reports;
    CCertStoreReadMapperAdapter store(Mapper(), [&](const std::string& text) { reports.push_back(text); });
    // Open does the reading, so the enumeration that follows sees what was filled here.
    ASSERT_TRUE(store.Open());
    const CertStoreContents contents = EnumerateCertStore(store);

    EXPECT_THAT(contents.certificates, UnorderedElementsAre("der-of-first", "der-of-second"));
    // Each text is the issuer blob, then serial@seconds for each entry. Both Alpha rows end up
    // under \"alpha-first\", so \"alpha-other\" does not appear; 2024-02-29 12:34:56 becomes
    // 1709210096 for Zeta.
    EXPECT_THAT(contents.crls, ElementsAre("alpha-first:a1@1709251200,a2@1709337601", "zeta:z1@1709210096"));
    EXPECT_THAT(reports, IsEmpty());
}

// The mapper replaces its output instead of appending to it, and does not drop a certificate whose
// encoding is empty.
TEST_F(CertStoreReadMapperTest, NoAuthoritiesEmptiesTheOutputAndAnEmptyEncodingKeepsItsPlace)
{
    auto mapper = Mapper();
    // Both outputs start filled, so that a read which found nothing and left them alone would show
    // up.
    std::vector<Bytes> certificates{B("stale")};
    std::vector<CRL_ITEM> crls(2);
    mapper->GetCertificates(certificates);
    mapper->GetCRLs(crls);
    EXPECT_THAT(certificates, IsEmpty());
    EXPECT_THAT(crls, IsEmpty());

    SeedAuthority("der-a");
    // The empty text is stored as NULL and still has to come back as an empty element in second
    // place.
    SeedAuthority("");
    mapper->GetCertificates(certificates);
    EXPECT_THAT(certificates, ElementsAre(B("der-a"), Bytes{}));
}

// 2023 is no leap year, so February 29 cannot be converted. The seeding connection accepts the
// date, which lets the failure arise on reading.
TEST_F(CertStoreReadMapperTest, AnImpossibleRevocationDateFailsTheFill)
{
    SeedAuthority("der-a");
    SeedRevocation({"CN=Alpha", "alpha", "a1", "2023-02-29 10:00:00"});
    std::vector<CRL_ITEM> crls;
    // Called directly, the mapper lets the exception through to its caller.
    EXPECT_THAT([&] { Mapper()->GetCRLs(crls); },
                ::testing::ThrowsMessage<std::exception>("Day of month is not valid for year"));

    std::vector<std::string> reports;
    CCertStoreReadMapperAdapter store(Mapper(), [&](const std::string& text) { reports.push_back(text); });
    // The adapter turns the same exception into a false result and one report that includes the
    // exception's text.
    EXPECT_FALSE(store.Open());
    EXPECT_THAT(reports,
                ElementsAre("CertStoreReadMapperAdapter: Failed to fill the certificate and CRL cache. "
                            "Error: Day of month is not valid for year"));
}

// A row that is not removed must have a guard. Authorities and revocations each name the row at
// fault in their own message.
TEST_F(CertStoreReadMapperTest, ALiveRowWithoutChangeLogEntryFailsWithItsUuid)
{
    const auto authority = SeedAuthority("der-a", false, false);
    std::vector<Bytes> certificates;
    EXPECT_THAT([&] { Mapper()->GetCertificates(certificates); },
                ::testing::ThrowsMessage<std::runtime_error>(
                    "LoadAll: Certification authority record is missing guard for uuid " +
                    boost::uuids::to_string(authority)));

    // The unguarded authority would fail the fill too, so it goes first; the error reported by
    // Open below can then only come from the revocation.
    Exec({"DELETE FROM tbl_certification_authorities"});
    const auto revocation = SeedRevocation({"CN=Alpha", "alpha", "a1", "2024-01-01 00:00:00", false, false});
    std::vector<CRL_ITEM> crls;
    EXPECT_THAT([&] { Mapper()->GetCRLs(crls); },
                ::testing::ThrowsMessage<std::runtime_error>(
                    "LoadAll: Certificate revocation record is missing guard for certificate " +
                    boost::uuids::to_string(revocation)));

    std::vector<std::string> reports;
    CCertStoreReadMapperAdapter store(Mapper(), [&](const std::string& text) { reports.push_back(text); });
    EXPECT_FALSE(store.Open());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports[0], ::testing::HasSubstr(boost::uuids::to_string(revocation)));
}

// Unlike the seeded rows, these go through Store, which covers the bind order of the store
// procedures and the registration of the change.
TEST_F(CertStoreReadMapperTest, StoredRecordsLoadBackWithTheirGuardAndReachTheStore)
{
    CCertificationAuthority authority;
    authority.subject = "CN=Stored Authority";
    authority.comment = "stored";
    authority.validFrom.set_year(2024);
    authority.validFrom.set_month(5);
    authority.validFrom.set_day(6);
    authority.validFrom.set_hour(7);
    authority.validFrom.set_minute(8);
    authority.validFrom.set_second(9);
    // The end of validity differs from the start in the year alone, which is enough to expose
    // swapped date columns.
    authority.validTo = authority.validFrom;
    authority.validTo.set_year(2034);
    // The explicit length keeps the leading zero byte; built from the bare literal, the string
    // would be empty.
    authority.pfxBlob = std::string("\x00\x01pfx", 5);
    authority.derBlob = std::string("\x30\x82\x00der", 6);
    CCertificateRevocation revocation;
    revocation.issuer = "CN=Stored Authority";
    revocation.issuerBlob = "issuer-der";
    revocation.serialNumber = "0A";
    revocation.serialNumberBlob = "\x0A";
    revocation.revocationDate = authority.validFrom;
    {
        // The inner scope ends this work after its commit, before a second work reads the rows
        // back.
        CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "store", &changes, nullptr);
        authority.Store(work, "", -1);
        revocation.Store(work, "", -1);
        work.Commit();
    }

    CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "load", &changes, nullptr);
    CCertificationAuthority loaded;
    // The uuid was not set by the test, so it is taken from the record after Store.
    ASSERT_TRUE(loaded.Load(work, authority.uuid));
    EXPECT_EQ(loaded.id, authority.id);
    EXPECT_EQ(loaded.guard, authority.guard);
    // Comparing serialized messages covers the fields that replicate. The id and the guard are not
    // part of the message and are checked separately above.
    EXPECT_EQ(loaded.GetObjectData()->SerializeAsString(), authority.GetObjectData()->SerializeAsString());
    CCertificateRevocation loadedRevocation;
    ASSERT_TRUE(loadedRevocation.Load(work, revocation.uuid));
    EXPECT_EQ(loadedRevocation.GetObjectData()->SerializeAsString(),
              revocation.GetObjectData()->SerializeAsString());
    CCertificationAuthority::Records all;
    // The bulk load must attach the same guard and version that Store left in the record.
    CCertificationAuthority::LoadAll(work, all);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->guard, authority.guard);
    EXPECT_EQ(all[0]->objectVersion, authority.objectVersion);
    work.Commit();

    std::vector<CRL_ITEM> crls;
    Mapper()->GetCRLs(crls);
    ASSERT_EQ(crls.size(), 1u);
    EXPECT_EQ(crls[0].Issuer, B("issuer-der"));
    ASSERT_EQ(crls[0].Entries.size(), 1u);
    EXPECT_EQ(crls[0].Entries[0].SerialNumber, B("\x0A"));
    // 2024-05-06 07:08:09 in UTC: midnight is 1714953600, plus 25689 seconds for the time of day.
    EXPECT_EQ(crls[0].Entries[0].RevocationTime, 1714979289);
    std::vector<Bytes> certificates;
    Mapper()->GetCertificates(certificates);
    EXPECT_THAT(certificates, ElementsAre(B(authority.derBlob)));
}

/// A change log whose guard reads ask for a repetition of the work a number
/// of times before they answer.
class CRetryingChanges : public CStaticObjectChangesMapper
{
public:
    // The number of leading calls that throw; a value above the retry limit makes the read fail
    // for good.
    explicit CRetryingChanges(int refusals) : refusals(refusals) {}
    void GetAllByType(CTransactionWork& work, std::int32_t objectType,
                      std::map<boost::uuids::uuid,
                               Brix::Database::Common::DAL::OdbcOtl::ObjectGuardAndVersion>& objects) override
    {
        // Counted before the throw, so refused calls are included and the total equals the number
        // of attempts.
        ++calls;
        if (calls <= refusals)
            throw Brix::Database::Common::DAL::OdbcOtl::CDatabaseRetryException("repeat");
        CStaticObjectChangesMapper::GetAllByType(work, objectType, objects);
    }
    int refusals;
    int calls = 0;
};

// A retry request raised while guards are read must restart the read, and the output must not
// collect rows from the abandoned attempts.
TEST_F(CertStoreReadMapperTest, ARetryRequestRepeatsTheWholeReadAtMostTenTimes)
{
    int waits = 0;
    // Waits are counted through this hook, which captures a local variable and therefore has to be
    // taken out again before the test ends.
    Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait([&] { ++waits; });
    SeedAuthority("der-a");
    {
        CRetryingChanges retrying(3);
        std::vector<Bytes> certificates;
        CCertStoreReadMapper(DatabaseType::MySQL, s_db->Pool(), &retrying).GetCertificates(certificates);
        EXPECT_THAT(certificates, ElementsAre(B("der-a")));
        // Three refused attempts and the fourth that answers.
        EXPECT_EQ(retrying.calls, 4);
    }
    {
        CRetryingChanges retrying(1000);
        std::vector<CRL_ITEM> crls;
        EXPECT_THROW(CCertStoreReadMapper(DatabaseType::MySQL, s_db->Pool(), &retrying).GetCRLs(crls),
                     Brix::Database::Common::DAL::OdbcOtl::CDatabaseRetryException);
        // The first attempt plus ten repetitions; after that the retry exception reaches the
        // caller.
        EXPECT_EQ(retrying.calls, 11);
    }
    // One wait per repetition: three from the first block and ten from the second, none after the
    // final failure.
    EXPECT_EQ(waits, 3 + 10);
    Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait(nullptr);
}

// The other tests run on MySQL only, so this text comparison is what covers the SQL Server form of
// the calls. The procedure name is printed to tell which one disagrees.
TEST(CertStoreReadMapperStatementsTest, SqlServerFormsMatchTheRoutineScript)
{
    const std::string& script = Brix::Database::Routines::GetMsSqlRoutineScript();
    for (const ProcedureCall& call :
         {CCertificationAuthority::kLoadCall, CCertificationAuthority::kLoadAllCall,
          CCertificationAuthority::kStoreCall, CCertificateRevocation::kLoadCall,
          CCertificateRevocation::kLoadAllCall, CCertificateRevocation::kStoreCall,
          Brix::Database::Common::DAL::OdbcOtl::Server::CCertificate::kLoadCall,
          Brix::Database::Common::DAL::OdbcOtl::Server::CCertificate::kStoreCall})
        EXPECT_THAT(SqlServerCallFaults(script, call.Sql(DatabaseType::MSSQL)), IsEmpty()) << call.procedure;
}

}  // namespace
}  // namespace Brix::Testing
