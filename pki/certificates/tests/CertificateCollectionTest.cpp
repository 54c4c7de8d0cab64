/*
 * Checks a certificate list through adding, searching, sorting and clearing, using four fixtures
 * that are parsed afresh for every test. An unsorted flag ties the steps together: adding sets it,
 * sorting clears it, and lookups must give the same answers in both states. Lookups use the stored
 * objects as well as second parses of the same files, so a match depends on the encoding and not
 * on the pointer.
 */
#include "pki/certificates/X509CertificateCollection.h"
#include "pki/certificates/tests/CertificateFixtures.h"

#include <gtest/gtest.h>

namespace Brix::Pki
{
namespace
{

using Testing::LoadCertificate;

class CertificateCollectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"rsa-2048.der", "ecdsa-P-256.der", "ed25519.der", "ed448.der"})
        {
            Certificates.push_back(LoadCertificate(name));
            // A fatal failure in SetUp keeps the test body from running, so the tests can use the
            // entries by index without checking them.
            ASSERT_TRUE(Certificates.back()) << name;
        }
    }

    std::vector<CountedPtr<X509Certificate>> Certificates;
};

TEST_F(CertificateCollectionTest, UniqueAddRefusesDuplicates)
{
    CountedPtr<X509CertificateCollection> collection = MakeCounted<X509CertificateCollection>();
    ASSERT_TRUE(collection);
    EXPECT_FALSE(collection->IsUnsorted());
    EXPECT_FALSE(collection->Find(Certificates[0]));
    // No position is ever -5, so the value shows whether Add wrote to it.
    int64_t index = -5;
    ASSERT_TRUE(collection->Add(Certificates[0], &index, true));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(collection->IsUnsorted());
    // The same encoding parsed again is the same certificate.
    index = -5;
    EXPECT_TRUE(collection->Add(LoadCertificate("rsa-2048.pem"), &index, true));
    // A refused duplicate still returns true but leaves the index unwritten; a caller cannot read
    // the existing entry's position from it.
    EXPECT_EQ(index, -5);
    EXPECT_EQ(collection->GetCount(), 1);
    // Without the unique argument the same certificate goes in a second time.
    EXPECT_TRUE(collection->Add(Certificates[0]));
    EXPECT_EQ(collection->GetCount(), 2);
}

TEST_F(CertificateCollectionTest, FindsLinearlyAndAfterSortingByBinarySearch)
{
    X509CertificateCollection collection;
    for (const auto& certificate : Certificates)
        ASSERT_TRUE(collection.Add(certificate));
    for (const auto& certificate : Certificates)
        EXPECT_EQ(collection.Find(certificate).Get(), certificate.Get());
    collection.Sort();
    EXPECT_FALSE(collection.IsUnsorted());
    for (int64_t i = 1; i < collection.GetCount(); ++i)
        EXPECT_LT(X509Certificate::CompareEncoded(collection.GetAt(i - 1).Get(), collection.GetAt(i).Get()),
                  0);
    // The shortest encoding sorts first whatever its octets.
    EXPECT_EQ(collection.GetAt(0)->GetKeyType(), 3);
    // Each search key is a fresh parse, chosen by key type, yet the result must be the object that
    // was stored.
    for (const auto& certificate : Certificates)
        EXPECT_EQ(collection
                      .Find(LoadCertificate(certificate->GetKeyType() == 1   ? "rsa-2048.der"
                                            : certificate->GetKeyType() == 2 ? "ecdsa-P-256.der"
                                            : certificate->GetKeyType() == 3 ? "ed25519.der"
                                                                             : "ed448.der"))
                      .Get(),
                  certificate.Get());
    EXPECT_FALSE(collection.Find(LoadCertificate("rsa-pss.der")));
    EXPECT_TRUE(collection.ContainsIssuerAndSerial(Certificates[1].Get()));
    // The fixtures share one issuer name, so the serial number alone makes this lookup miss.
    EXPECT_FALSE(collection.ContainsIssuerAndSerial(LoadCertificate("rsa-pss.der").Get()));
}

TEST_F(CertificateCollectionTest, AddAllAndRemoveAll)
{
    X509CertificateCollection source;
    ASSERT_TRUE(source.Add(Certificates[0]));
    ASSERT_TRUE(source.Add(Certificates[1]));
    X509CertificateCollection target;
    ASSERT_TRUE(target.Add(Certificates[1]));
    // The target already holds the second certificate, so the unique merge adds one and gives 2;
    // the plain merge below adds both again and gives 4.
    EXPECT_TRUE(target.AddAll(&source, true));
    EXPECT_EQ(target.GetCount(), 2);
    EXPECT_FALSE(target.AddAll(static_cast<const X509CertificateCollection*>(nullptr), true));
    EXPECT_TRUE(target.AddAll(&source, false));
    EXPECT_EQ(target.GetCount(), 4);

    target.Sort();
    target.RemoveAll();
    EXPECT_TRUE(target.IsEmpty());
    EXPECT_FALSE(target.IsUnsorted());
    // Resizing to zero entries still marks the list unsorted, although it stays empty.
    EXPECT_TRUE(target.ResizeUnsorted(0, 200));
    EXPECT_TRUE(target.IsUnsorted());
    EXPECT_FALSE(target.SetAtGrow(-1, Certificates[0]));
    EXPECT_EQ(X509Certificate::CompareEncoded(nullptr, Certificates[0].Get()), -2);
}

}  // namespace
}  // namespace Brix::Pki
