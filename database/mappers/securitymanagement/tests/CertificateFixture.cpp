/*
 * Makes stored certificates that the tests can act on as the administrator. Both makers work
 * alike: the mapper stores the object and fills its identification, then Place uses that uuid to
 * enter the row in the placement table and rebuild the access lists. The object type number passed
 * to Place selects the table the row is read from, so it must match the kind just stored.
 */
#include "database/mappers/securitymanagement/tests/CertificateFixture.h"

#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "infrastructure/utilities/crypto/PasswordHashRecord.h"

namespace Brix::Testing
{

namespace
{

/// The table and columns of the stored certificate kinds by object type.
struct CertificateTable
{
    const char* table;
    const char* idColumn;
    const char* uuidColumn;
};

CertificateTable TableOf(std::int32_t objectType)
{
    // 30 selects the authorities; every other number, not just 31, falls through to the peer
    // certificates.
    if (objectType == 30)
        return {"tbl_certification_authorities", "authority_id", "authority_uuid"};
    return {"tbl_certificates", "certificate_id", "certificate_uuid"};
}

}  // namespace

CCertificateMapperTest::Blob CCertificateMapperTest::RandomBlob(std::size_t size)
{
    const std::string bytes = Brix::Common::Library::GenerateRandomBytes(size);
    return Blob(bytes.begin(), bytes.end());
}

CSecurityMapperTest::Identification CCertificateMapperTest::StoreAuthority(const std::string& subject,
                                                                           const Blob& der,
                                                                           const Blob& pkcs12)
{
    Identification stored;
    // The mapper takes the PKCS#12 blob before the DER blob, the reverse of this method's
    // parameters. Both have the same type, so a swap would compile and only show when the blobs
    // are read back.
    m_mapper->StoreCertificationAuthority(nullptr, kAdministrator, "authority of " + subject, subject,
                                          MakeUtcTime(2024, 1, 1), MakeUtcTime(2034, 1, 1), pkcs12, der,
                                          stored);
    Place(stored, 30);
    return stored;
}

CSecurityMapperTest::Identification CCertificateMapperTest::CreatePeer(const std::string& subject,
                                                                       const std::string& serialNumber,
                                                                       const std::string& authority,
                                                                       const Blob& pkcs12)
{
    Identification stored;
    // Derived from the subject, so "CN=Agent" gets "CN=Issuer of CN=Agent". Tests on revocations
    // expect exactly this text, and its bytes also serve as the encoded issuer.
    const std::string issuer = "CN=Issuer of " + subject;
    m_mapper->CreatePeerCertificateAndPrivateKey(
        nullptr, kAdministrator, "peer " + subject, subject, issuer, authority, serialNumber,
        MakeUtcTime(2024, 2, 1), MakeUtcTime(2026, 2, 1), 1, "host.example.test",
        Blob(issuer.begin(), issuer.end()), Blob(serialNumber.begin(), serialNumber.end()), pkcs12, stored);
    Place(stored, 31);
    return stored;
}

void CCertificateMapperTest::Place(const Identification& object, std::int32_t objectType)
{
    const CertificateTable table = TableOf(objectType);
    // The row id is taken from the certificate table by uuid, so an unknown uuid inserts nothing.
    // IGNORE lets an object that is already placed pass without a duplicate key error.
    Execute(std::string("INSERT IGNORE INTO tbl_objects_placement (object_id, object_uuid, object_type, "
                        "object_subtype, group_id, group_uuid) SELECT ") +
            table.idColumn + ", " + table.uuidColumn + ", " + std::to_string(objectType) + ", NULL, " +
            std::to_string(kRootGroupId) + ", " + Bytes(kRootGroup) + " FROM " + table.table + " WHERE " +
            table.uuidColumn + " = " + Bytes(object.uuid().uuid()));
    // Must follow the insert, since the lists are built anew to take in the object just placed.
    InitializeAcl(*m_groups, s_db->Pool(), Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL);
}

}  // namespace Brix::Testing
