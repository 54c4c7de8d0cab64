/*
 * Tests the revocation-list parser on PEM fixtures: one list with a single revoked certificate,
 * checked against the certificates it refers to, and several inputs that must not parse.
 */
#include "pki/stores/X509Crl.h"

#include "pki/certificates/PemDecode.h"
#include "pki/chain/testing/ChainFixtures.h"
#include "pki/crypto/Asn1Conversions.h"

#include <gtest/gtest.h>

namespace Brix::Pki
{
namespace
{

ByteArray LoadCrl(const std::string& name)
{
    const std::string text = Testing::ReadChainFile(name);
    ByteArray pem;
    pem.Assign(static_cast<int64_t>(text.size()), text.data());
    ByteArray der;
    // The ASSERT macros return without a value and cannot be used in a function that returns one,
    // so a failed decode is recorded and the test goes on.
    EXPECT_TRUE(PemDecode("X509 CRL", pem, der));
    return der;
}

TEST(X509CrlTest, ReadsIssuerAndRevokedEntries)
{
    CountedPtr<X509Crl> crl = X509Crl::Parse(LoadCrl("revoked.crl"));
    ASSERT_TRUE(crl);
    ASSERT_EQ(crl->GetEntryCount(), 1);
    auto revoked = Testing::LoadChainCertificate("revoked.pem");
    auto intermediate = Testing::LoadChainCertificate("intermediate.pem");
    // The issuer is compared as a full encoding with tag and length, the serial below by its
    // content alone.
    EXPECT_TRUE(crl->GetIssuer().GetEncoded().Equals(intermediate->GetSubject().GetEncoded()));
    CountedPtr<X509CrlEntry> entry = crl->GetEntry(0);
    EXPECT_TRUE(entry->SerialNumber.GetContent().Equals(revoked->GetSerialNumber()));
    int64_t seconds = 0;
    EXPECT_TRUE(Asn1TimeToUnixSeconds(entry->RevocationDate, &seconds));
    // The exact time is not pinned, only that revocation does not precede validity.
    EXPECT_GE(seconds, revoked->GetNotBefore());
}

TEST(X509CrlTest, ListWithoutRevokedCertificatesDoesNotParse)
{
    // openssl leaves revokedCertificates out when nothing is revoked.
    EXPECT_FALSE(X509Crl::Parse(LoadCrl("empty.crl")));
    EXPECT_FALSE(X509Crl::Parse(ByteArray()));
    // A certificate also begins with nested SEQUENCEs, so it gets past the first checks. In a
    // version 3 certificate child 4 is the validity, itself a SEQUENCE, and the parse fails
    // because the dates inside are not SEQUENCEs.
    EXPECT_FALSE(X509Crl::Parse(Testing::LoadDer("root.pem")));
}

}  // namespace
}  // namespace Brix::Pki
