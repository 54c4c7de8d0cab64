/*
 * Assembles small certificates from hexadecimal text so that a test can change one part and see
 * how parsing and key creation respond. Tlv nests the DER elements, Parts holds defaults that form
 * an acceptable certificate, and Build joins and parses them. The default signature is filler, so
 * these certificates serve to test structure and not successful verification. Two tests also load
 * a real fixture, one as an issuer and one for its RSA key.
 */
#include "pki/certificates/CTPoisonExtension.h"
#include "pki/certificates/CertificateVerification.h"
#include "pki/certificates/UsageExtensions.h"
#include "pki/certificates/X509Certificate.h"
#include "pki/certificates/tests/CertificateFixtures.h"
#include "pki/certificates/tests/DerHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace Brix::Pki
{
namespace
{

using Testing::HexBytes;
using Testing::ToHex;

/// Tag, DER length and content, all in hexadecimal.
std::string Tlv(const std::string& tag, const std::string& content)
{
    // Two hexadecimal digits make one octet, so the content must have an even number of digits.
    const size_t length = content.size() / 2;
    char header[32];
    // DER requires the shortest length form: 127 octets give "7f", 200 give "81c8" and 300 give
    // "82012c". Only two length octets are provided for, so content has to stay below 65,536
    // octets.
    if (length < 0x80)
        std::snprintf(header, sizeof header, "%02zx", length);
    else if (length < 0x100)
        std::snprintf(header, sizeof header, "81%02zx", length);
    else
        std::snprintf(header, sizeof header, "82%04x", static_cast<unsigned>(length & 0xFFFF));
    return tag + header + content;
}

std::string TextHex(const std::string& text)
{
    return ToHex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string Repeat(const std::string& octet, size_t count)
{
    std::string hex;
    for (size_t i = 0; i < count; ++i)
        hex += octet;
    return hex;
}

// The trailing 0500 is the NULL parameter that RSA algorithm identifiers carry.
const std::string kRsaSha256 = Tlv("30", Tlv("06", "2a864886f70d01010b") + "0500");
// A name with a single common name, nested as SEQUENCE, SET and SEQUENCE; its text form is "CN=x".
const std::string kName = Tlv("30", Tlv("31", Tlv("30", Tlv("06", "550403") + Tlv("0c", TextHex("x")))));
// Two UTCTime values, from the start of 2026 to the start of 2036.
const std::string kValidity =
    Tlv("30", Tlv("17", TextHex("260101000000Z")) + Tlv("17", TextHex("360101000000Z")));

/// The parts of a certificate that the cases change.
struct Parts
{
    // Versions are encoded one lower than they are counted, so the INTEGER 2 inside the explicit
    // [0] means version 3.
    std::string Version = Tlv("a0", Tlv("02", "02"));
    std::string SignatureAlgorithm = kRsaSha256;
    std::string Subject = kName;
    std::string KeyAlgorithm = Tlv("30", Tlv("06", "2a864886f70d010101") + "0500");
    // The first 00 counts the unused bits of the BIT STRING. The 00 before c1 belongs to the
    // modulus and keeps it positive.
    std::string Key = "00" + Tlv("30", Tlv("02", "00c1") + Tlv("02", "03"));
    // Empty means that the field is absent. A test that fills it has to include the outer a3
    // wrapper itself.
    std::string Extensions;
    std::string Signature = "00" + Repeat("5a", 16);
};

// Serial number 5, the issuer and the validity are fixed. The signature algorithm is written
// twice, inside the signed part and after it, because X.509 requires both places to agree.
CountedPtr<X509Certificate> Build(const Parts& parts)
{
    const std::string tbs = Tlv(
        "30", parts.Version + Tlv("02", "05") + parts.SignatureAlgorithm + kName + kValidity + parts.Subject +
                  Tlv("30", parts.KeyAlgorithm + Tlv("03", parts.Key)) + parts.Extensions);
    return X509Certificate::Create(
        HexBytes(Tlv("30", tbs + parts.SignatureAlgorithm + Tlv("03", parts.Signature))));
}

TEST(CraftedCertificateTest, VersionOneCertificateWithAnEmptySubject)
{
    Parts parts;
    // Version 1 is the default and DER omits defaults, so leaving the field out is how such a
    // certificate is written.
    parts.Version.clear();
    parts.Subject = "3000";
    CountedPtr<X509Certificate> certificate = Build(parts);
    ASSERT_TRUE(certificate);
    EXPECT_EQ(certificate->GetVersion(), 1);
    EXPECT_TRUE(certificate->GetSerialNumber().Equals(1, "\x05"));
    ASSERT_NE(certificate->GetSubjectText(), nullptr);
    // An empty subject gives an empty text, not a null pointer.
    EXPECT_STREQ(certificate->GetSubjectText(), L"");
    EXPECT_STREQ(certificate->GetIssuerText(), L"CN=x");
    EXPECT_EQ(certificate->GetExtensions().Get(), nullptr);
    EXPECT_FALSE(IsSelfIssued(*certificate));
}

TEST(CraftedCertificateTest, KeyAlgorithms)
{
    struct Case
    {
        const char* Name;
        std::string KeyAlgorithm;
        bool Parses;
        int32_t KeyType;
        int32_t Curve;
    };
    const std::string ecPublicKey = Tlv("06", "2a8648ce3d0201");
    // A named curve that is not listed still parses and reports curve 0, whereas explicit
    // parameters or a missing curve fail the whole certificate. DSA shares key type 1 with RSA.
    const Case cases[] = {
        {"unlisted curve", Tlv("30", ecPublicKey + Tlv("06", "2b8104000a")), true, 2, 0},
        {"P-384", Tlv("30", ecPublicKey + Tlv("06", "2b81040022")), true, 2, 2},
        {"explicit curve", Tlv("30", ecPublicKey + Tlv("30", Tlv("02", "01"))), false, 0, 0},
        {"EC without curve", Tlv("30", ecPublicKey), false, 0, 0},
        {"DSA", Tlv("30", Tlv("06", "2a8648ce380401")), true, 1, 0},
        {"ML-DSA-87", Tlv("30", Tlv("06", "608648016503040313")), true, 5, 0},
        {"key algorithm not an OID", Tlv("30", Tlv("02", "01")), false, 0, 0},
    };
    for (const Case& c : cases)
    {
        Parts parts;
        parts.KeyAlgorithm = c.KeyAlgorithm;
        CountedPtr<X509Certificate> certificate = Build(parts);
        EXPECT_EQ(static_cast<bool>(certificate), c.Parses) << c.Name;
        if (certificate)
        {
            EXPECT_EQ(certificate->GetKeyType(), c.KeyType) << c.Name;
            EXPECT_EQ(certificate->GetCurve(), c.Curve) << c.Name;
            // The key octets stay at their default in every case, so a certificate can parse and
            // still give no deformatter.
            EXPECT_FALSE(CreateDeformatter(*certificate)) << c.Name;
        }
    }
}

TEST(CraftedCertificateTest, UnreadableExtensionsFailTheCertificate)
{
    Parts parts;
    // The OCTET STRING is empty, which fails the entry and with it the certificate.
    parts.Extensions = Tlv("a3", Tlv("30", Tlv("30", Tlv("06", "551d13") + "0400")));
    EXPECT_FALSE(Build(parts));

    parts.Extensions = Tlv("a3", Tlv("30", Tlv("30", Tlv("06", "2b06010401d679020403") + Tlv("04", "0500"))));
    CountedPtr<X509Certificate> precertificate = Build(parts);
    ASSERT_TRUE(precertificate);
    EXPECT_TRUE(HasCTPoisonExtension(*precertificate));
    // The default certificate has no extension collection at all, and the check must answer false
    // for that too.
    EXPECT_FALSE(HasCTPoisonExtension(*Build(Parts())));
}

TEST(CraftedCertificateTest, DsaSignatureValueIsRebuiltAsTwentyOctetHalves)
{
    Parts parts;
    parts.SignatureAlgorithm = Tlv("30", Tlv("06", "2a8648ce380403"));
    // The first INTEGER has 21 octets with its sign octet and the second only 19. The rebuilt
    // value drops the leading 00 from one and pads the other, giving 20 + 20 = 40 octets.
    parts.Signature = "00" + Tlv("30", Tlv("02", "00" + Repeat("11", 20)) + Tlv("02", Repeat("22", 19)));
    CountedPtr<X509Certificate> certificate = Build(parts);
    ASSERT_TRUE(certificate);
    ByteArray value;
    ASSERT_TRUE(GetSignatureValue(*certificate, value));
    EXPECT_EQ(ToHex(value.Data(), static_cast<size_t>(value.Length())),
              Repeat("11", 20) + "00" + Repeat("22", 19));
}

TEST(CraftedCertificateTest, EcdsaWithSha1HasNoSignatureValue)
{
    Parts parts;
    parts.SignatureAlgorithm = Tlv("30", Tlv("06", "2a8648ce3d0401"));
    CountedPtr<X509Certificate> certificate = Build(parts);
    ASSERT_TRUE(certificate);
    ByteArray value;
    // The certificate itself parses; the refusal comes only when the signature value is asked for,
    // and verification then fails as well.
    EXPECT_FALSE(GetSignatureValue(*certificate, value));
    CountedPtr<X509Certificate> issuer = Testing::LoadCertificate("ecdsa-P-256.der");
    EXPECT_FALSE(VerifySignedBy(*certificate, issuer.Get()));
}

TEST(CraftedCertificateTest, EdwardsKeysOfTheWrongLengthGiveNoDeformatter)
{
    Parts parts;
    parts.KeyAlgorithm = Tlv("30", Tlv("06", "2b6570"));
    // Ed25519 public keys have 32 octets. With 31 the certificate still parses and reports its key
    // type; the length only counts when the key is created.
    parts.Key = "00" + Repeat("01", 31);
    CountedPtr<X509Certificate> shortKey = Build(parts);
    ASSERT_TRUE(shortKey);
    EXPECT_EQ(shortKey->GetKeyType(), 3);
    EXPECT_FALSE(CreateDeformatter(*shortKey));
    parts.Key = "00" + Repeat("01", 32);
    EXPECT_TRUE(CreateEd25519Key(*Build(parts)));
}

TEST(CraftedCertificateTest, RsaModulusWithALeadingZeroGivesItsKeySize)
{
    CountedPtr<X509Certificate> certificate = Testing::LoadCertificate("rsa-2048.der");
    ASSERT_TRUE(certificate);
    // The SEQUENCE header takes four octets, 30 82 and two length octets, so offset 4 is the tag
    // of the modulus.
    EXPECT_EQ(certificate->GetPublicKey().At(4), 0x02);  // INTEGER of 257 octets follows
    CountedPtr<RSAImpl> key = CreateRsaKey(*certificate);
    ASSERT_TRUE(key);
    // The sign octet must not count: 256 octets of 8 bits give 2048, while all 257 would give
    // 2056.
    EXPECT_EQ(key->GetKeySize(), 2048);
}

TEST(CraftedCertificateTest, ExtendedKeyUsageIsAttachedToACertificateWithoutExtensions)
{
    CountedPtr<X509Certificate> certificate = Build(Parts());
    ASSERT_TRUE(certificate);
    ASSERT_FALSE(certificate->GetExtensions());
    CountedPtr<ASN1> entry = Testing::Der("30090603551d2504023000");
    ASSERT_TRUE(entry);
    CountedPtr<X509Extension> generic = X509Extension::Create(*entry);
    ASSERT_TRUE(generic);
    CountedPtr<ExtendedKeyUsageExtension> usage = MakeCounted<ExtendedKeyUsageExtension>(*generic);
    // The certificate has no collection yet, so this call has to create one.
    ASSERT_TRUE(certificate->SetExtendedKeyUsage(usage));
    ASSERT_TRUE(certificate->GetExtensions());
    EXPECT_EQ(certificate->GetExtensions()->GetCount(), 1);
    // A second call replaces the entry with the same identifier, so the count stays at 1.
    EXPECT_TRUE(certificate->SetExtendedKeyUsage(usage));
    EXPECT_EQ(certificate->GetExtensions()->GetCount(), 1);
}

}  // namespace
}  // namespace Brix::Pki
