/*
 * Checks parsing, name matching, issuer matching and signature verification on whole certificates
 * read from fixture files. A parameterised test compares the DER and PEM form of each kind with
 * the values in its .expected file, then repeats the signature check on a damaged copy. The
 * remaining tests cover ML-DSA, alternative names, the choice between issuers with equal names,
 * rejected input and raw data.
 */
#include "pki/certificates/CertificateVerification.h"
#include "pki/certificates/GeneralName.h"
#include "pki/certificates/X509Certificate.h"
#include "pki/certificates/tests/CertificateFixtures.h"
#include "pki/testing/Hex.h"

#include <gtest/gtest.h>

#include <string>

namespace Brix::Pki
{
namespace
{

using Testing::LoadCertificate;
using Testing::ReadTestData;
using Testing::ToByteArray;
using Testing::ToHex;

// The fixtures are self-issued, so one text serves for subject and issuer. The organisation holds
// a comma, which is why the text form puts it in quotes.
const wchar_t* const kSubjectText = L"C=SK, O=\"Test, Inc.\", CN=hub.example.test";

struct CertificateCase
{
    const char* Kind;
    int32_t KeyType;
    int32_t Curve;
};

class CertificateByKind : public ::testing::TestWithParam<CertificateCase>
{
};

// The expected values are compared in upper case. The cast to unsigned char matters because
// toupper is undefined for negative char values.
std::string UpperHex(const ByteArray& bytes)
{
    std::string text = ToHex(bytes.Data(), static_cast<size_t>(bytes.Length()));
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

/// The certificate with its last octet (inside the signature value) flipped.
CountedPtr<X509Certificate> WithFlippedSignatureByte(const std::string& file)
{
    std::vector<uint8_t> bytes = ReadTestData(file);
    // Tags and lengths stay as they were, so the copy still parses and only verification can fail.
    // The file must be DER: the end of a PEM file is text and not signature octets.
    bytes.back() ^= 0x01;
    return X509Certificate::Create(ToByteArray(bytes));
}

TEST_P(CertificateByKind, ParsesWithTheValuesOpensslPrintsAndVerifiesItsSelfSignature)
{
    const CertificateCase& c = GetParam();
    const auto expected = Testing::ReadExpected(c.Kind);
    for (const std::string& file : {std::string(c.Kind) + ".der", std::string(c.Kind) + ".pem"})
    {
        SCOPED_TRACE(file);
        CountedPtr<X509Certificate> certificate = LoadCertificate(file);
        ASSERT_TRUE(certificate);
        EXPECT_EQ(certificate->GetVersion(), 3);
        EXPECT_EQ(certificate->GetKeyType(), c.KeyType);
        EXPECT_EQ(certificate->GetCurve(), c.Curve);

        std::string serial = UpperHex(certificate->GetSerialNumber());
        // A DER INTEGER whose top bit is set carries a leading 00 octet that the expected serial
        // lacks, so "00C1" is compared as "C1". The size check keeps a serial that consists of 00
        // alone.
        if (serial.size() > 2 && serial.compare(0, 2, "00") == 0)
            serial.erase(0, 2);
        EXPECT_EQ(serial, expected.at("serial"));
        EXPECT_EQ(certificate->GetNotBefore(), Testing::ParseOpensslTime(expected.at("notBefore")));
        EXPECT_EQ(certificate->GetNotAfter(), Testing::ParseOpensslTime(expected.at("notAfter")));
        EXPECT_TRUE(certificate->IsValidAt(certificate->GetNotBefore()));
        // Both ends of the validity period are inclusive; one second past the end is already
        // invalid.
        EXPECT_TRUE(certificate->IsValidAt(certificate->GetNotAfter()));
        EXPECT_FALSE(certificate->IsValidAt(certificate->GetNotAfter() + 1));

        ByteArray thumbprint;
        // Algorithm number 3 selects SHA-1 here, as the comparison with the SHA-1 fingerprint
        // shows. Its 20 octets give the 40 digits that the loop below splits into pairs joined by
        // colons.
        ASSERT_TRUE(certificate->ComputeThumbprint(3, thumbprint));
        std::string colons;
        for (size_t i = 0; i < 40; i += 2)
            colons += (i ? ":" : "") + UpperHex(thumbprint).substr(i, 2);
        EXPECT_EQ(colons, expected.at("sha1 Fingerprint"));

        ASSERT_NE(certificate->GetSubjectText(), nullptr);
        EXPECT_STREQ(certificate->GetSubjectText(), kSubjectText);
        EXPECT_STREQ(certificate->GetIssuerText(), kSubjectText);
        EXPECT_TRUE(IsSelfIssued(*certificate));
        EXPECT_TRUE(VerifySignedBy(*certificate, certificate.Get()));
        // The last argument asks for the signature to be checked as well, so status 0 means that
        // names and signature both hold.
        const IssuerMatch match = IsIssuedBy(certificate.Get(), certificate.Get(), true);
        EXPECT_TRUE(match.Matched);
        EXPECT_EQ(match.Status, 0u);
    }
    CountedPtr<X509Certificate> flipped = WithFlippedSignatureByte(std::string(c.Kind) + ".der");
    ASSERT_TRUE(flipped);
    EXPECT_FALSE(VerifySignedBy(*flipped, flipped.Get()));
    // Status 0x8 reports a signature that was not confirmed. KeyIdentifiersDecideOverEqualNames
    // gets the same value when no check is requested.
    EXPECT_EQ(IsIssuedBy(flipped.Get(), flipped.Get(), true).Status, 0x8u);
}

INSTANTIATE_TEST_SUITE_P(OpensslCertificates, CertificateByKind,
                         ::testing::Values(CertificateCase{"rsa-2048", 1, 0},
                                           CertificateCase{"rsa-pss", 1, 0},
                                           CertificateCase{"ecdsa-P-256", 2, 1},
                                           CertificateCase{"ecdsa-P-384", 2, 2},
                                           CertificateCase{"ecdsa-P-521", 2, 3},
                                           CertificateCase{"ed25519", 3, 0}, CertificateCase{"ed448", 4, 0}),
                         [](const auto& info)
                         {
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names, so "ecdsa-P-256" becomes "ecdsa_P_256".
                             std::string name = info.param.Kind;
                             for (char& ch : name)
                                 ch = ch == '-' ? '_' : ch;
                             return name;
                         });

TEST(CertificateTest, MlDsaCertificateVerifiesAndFailsWithAFlippedSignatureByte)
{
    CountedPtr<X509Certificate> certificate = LoadCertificate("mldsa-65.der");
    ASSERT_TRUE(certificate);
    EXPECT_EQ(certificate->GetKeyType(), 5);
    EXPECT_EQ(certificate->GetVersion(), 3);
    EXPECT_EQ(ToHex(certificate->GetSerialNumber().Data(), 1), "41");
    EXPECT_STREQ(certificate->GetSubjectText(), kSubjectText);
    // The key is created once just to prove that it exists, because the next line dereferences the
    // result of a second call.
    ASSERT_TRUE(CreateMLDSAKey(*certificate));
    EXPECT_EQ(CreateMLDSAKey(*certificate)->GetParameterSet(), 1);
    EXPECT_TRUE(VerifySignedBy(*certificate, certificate.Get()));

    CountedPtr<X509Certificate> flipped = WithFlippedSignatureByte("mldsa-65.der");
    ASSERT_TRUE(flipped);
    EXPECT_FALSE(VerifySignedBy(*flipped, flipped.Get()));
}

TEST(CertificateTest, SubjectAlternativeNamesMatchHostsAndAddresses)
{
    CountedPtr<X509Certificate> certificate = LoadCertificate("ecdsa-P-256.der");
    ASSERT_TRUE(certificate);
    CountedPtr<X509Extension> names = certificate->GetExtensions()->Find("2.5.29.17");
    ASSERT_TRUE(names);
    // The extension value is DER inside an OCTET STRING, so it has to be parsed as an element of
    // its own before the names can be read.
    CountedPtr<ASN1> value = ASN1::Create(names->GetValue(), true);
    ASSERT_TRUE(value);
    GeneralNameArray entries;
    ASSERT_TRUE(DecodeGeneralNames(entries, *value));
    ASSERT_EQ(entries.GetSize(), 4);
    EXPECT_STREQ(entries[0]->GetText(), "hub.example.test");
    EXPECT_STREQ(entries[1]->GetText(), "*.hub.example.test");
    EXPECT_EQ(entries[2]->GetType(), GeneralName::kIpAddress);
    EXPECT_STREQ(entries[2]->GetText(), "10.0.0.1");
    // The IPv6 address is written out in full, so the match on "::1" below cannot be a plain
    // comparison of texts.
    EXPECT_STREQ(entries[3]->GetText(), "0000:0000:0000:0000:0000:0000:0000:0001");

    // A host is accepted as soon as one of the four entries matches it.
    auto matchesAny = [&](const char* host)
    {
        for (int64_t i = 0; i < entries.GetSize(); ++i)
        {
            if (entries[i]->Matches(host))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(matchesAny("hub.example.test"));
    EXPECT_TRUE(matchesAny("HUB.Example.TEST"));
    // The wildcard entry stands for exactly one label: "node" fits, while "a.b" further down is
    // refused.
    EXPECT_TRUE(matchesAny("node.hub.example.test"));
    EXPECT_TRUE(matchesAny("10.0.0.1"));
    EXPECT_TRUE(matchesAny("::1"));
    EXPECT_FALSE(matchesAny("a.b.hub.example.test"));
    EXPECT_FALSE(matchesAny("10.0.0.2"));
    EXPECT_FALSE(matchesAny("localhost"));
    // Releases the decoded entries, so it has to follow the last use of the lambda, which refers
    // to the same array.
    DestroyGeneralNames(entries);
}

TEST(CertificateTest, KeyIdentifiersDecideOverEqualNames)
{
    // Every fixture has the same subject and issuer name, but each has its own key.
    CountedPtr<X509Certificate> rsa = LoadCertificate("rsa-2048.der");
    CountedPtr<X509Certificate> ecdsa = LoadCertificate("ecdsa-P-256.der");
    ASSERT_TRUE(rsa && ecdsa);
    // The names alone would match here, so the refusal must come from the keys.
    EXPECT_FALSE(IsIssuedBy(rsa.Get(), ecdsa.Get(), false).Matched);
    EXPECT_FALSE(IsIssuedBy(rsa.Get(), nullptr, false).Matched);
    // Without a signature check the issuer still matches, but the status keeps 0x8 to say that the
    // signature is unconfirmed.
    const IssuerMatch unchecked = IsIssuedBy(rsa.Get(), rsa.Get(), false);
    EXPECT_TRUE(unchecked.Matched);
    EXPECT_EQ(unchecked.Status, 0x8u);
    EXPECT_FALSE(VerifySignedBy(*rsa, ecdsa.Get()));
    EXPECT_TRUE(rsa->IsSameIssuerAndSerial(rsa.Get()));
    EXPECT_FALSE(rsa->IsSameIssuerAndSerial(ecdsa.Get()));
}

TEST(CertificateTest, InputThatIsNotACertificateFails)
{
    std::vector<uint8_t> pem = ReadTestData("rsa-2048.pem");
    // PEM text has to begin at the first octet; even one short line ahead of it makes parsing
    // fail.
    std::vector<uint8_t> prefixed = {'x', '\n'};
    prefixed.insert(prefixed.end(), pem.begin(), pem.end());
    EXPECT_FALSE(X509Certificate::Create(ToByteArray(prefixed)));
    EXPECT_FALSE(X509Certificate::Create(ByteArray()));

    std::vector<uint8_t> der = ReadTestData("rsa-2048.der");
    // Half the file leaves the outer SEQUENCE announcing more octets than are present.
    der.resize(der.size() / 2);
    EXPECT_FALSE(X509Certificate::Create(ToByteArray(der)));
}

TEST(CertificateTest, CommonNameAndRawData)
{
    CountedPtr<X509Certificate> certificate = LoadCertificate("ed25519.der");
    ASSERT_TRUE(certificate);
    ASN1* commonName = certificate->GetSubjectCommonName();
    ASSERT_NE(commonName, nullptr);
    EXPECT_TRUE(commonName->ContentEquals(16, "hub.example.test"));
    ByteArray raw;
    ASSERT_TRUE(certificate->GetRawData(raw));
    EXPECT_TRUE(raw.Equals(certificate->GetEncoded()));
    // Equal octets at a different address show that GetRawData hands out a copy and not the
    // certificate's own buffer.
    EXPECT_NE(raw.Data(), certificate->GetEncoded().Data());
    EXPECT_EQ(CreateDeformatter(*certificate).IsEmpty(), false);
}

}  // namespace
}  // namespace Brix::Pki
