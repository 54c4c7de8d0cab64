/*
 * Checks the generic extension entry, the collection and the typed extensions for key identifiers,
 * constraints, usages, distribution points and CT poison. Extension writes an entry as hexadecimal
 * text, Entry parses it into a generic object, and the typed classes are constructed from that
 * object and decode its value. Case tables pair valid encodings with slightly damaged ones, which
 * shows where each decoder is strict and where it is tolerant.
 */
#include "pki/certificates/CRLDistributionPointsExtension.h"
#include "pki/certificates/CTPoisonExtension.h"
#include "pki/certificates/KeyIdentifierExtensions.h"
#include "pki/certificates/UsageExtensions.h"
#include "pki/certificates/X509ExtensionCollection.h"
#include "pki/certificates/tests/DerHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace Brix::Pki
{
namespace
{

using Testing::Der;

/// Extension SEQUENCE {OID, [critical,] OCTET STRING value} in hexadecimal.
std::string Extension(const std::string& oidHex, const std::string& criticalHex, const std::string& valueHex)
{
    auto tlv = [](const std::string& tag, const std::string& content)
    {
        char length[3];
        // One length octet in short form, so content must stay below 128 octets. Some values
        // contain a space, which the parser skips; halving rounds down, so one space does not
        // disturb the length, but two would make it one too large.
        std::snprintf(length, sizeof length, "%02x", static_cast<unsigned>(content.size() / 2));
        return tag + length + content;
    };
    return tlv("30", tlv("06", oidHex) + criticalHex + tlv("04", valueHex));
}

/// A generic entry with the given identifier OID content and value.
CountedPtr<X509Extension> Entry(const std::string& oidHex, const std::string& valueHex)
{
    CountedPtr<ASN1> element = Der(Extension(oidHex, "", valueHex));
    // An unparsable element gives an empty pointer. Tests that dereference the result directly
    // therefore need text that forms a readable entry, even when the value inside is wrong.
    return element ? X509Extension::Create(*element) : CountedPtr<X509Extension>();
}

const std::string kSkiOid = "551d0e";
const std::string kAkiOid = "551d23";
const std::string kEkuOid = "551d25";

struct ExtensionCase
{
    std::string Der;
    bool Decodes;
    bool Critical;
};

TEST(ExtensionTest, DecodesTheExtensionEntry)
{
    // The critical flag accepts only 00 and ff, so 01 fails. An empty or missing OCTET STRING
    // fails as well, but a further element after the value is tolerated.
    const ExtensionCase cases[] = {
        {Extension("551d13", "", "3000"), true, false},
        {Extension("551d13", "0101ff", "3000"), true, true},
        {Extension("551d13", "010100", "3000"), true, false},
        {Extension("551d13", "010101", "3000"), false, false},
        {"300a0603551d130101ff0400", false, false},
        {"30070603551d130400", false, false},
        {"30080603551d130101ff", false, false},
        {"300b0603551d13040230000500", true, false},
    };
    for (const ExtensionCase& c : cases)
    {
        const std::string& hex = c.Der;
        CountedPtr<ASN1> element = Der(hex);
        // Text that is not even readable as DER counts as a failed decode, and there is nothing to
        // create an extension from.
        if (!element)
        {
            EXPECT_FALSE(c.Decodes) << hex;
            continue;
        }
        CountedPtr<X509Extension> extension = X509Extension::Create(*element);
        EXPECT_EQ(static_cast<bool>(extension), c.Decodes) << hex;
        if (extension)
        {
            EXPECT_EQ(extension->IsCritical(), c.Critical) << hex;
            EXPECT_TRUE(extension->GetIdentifier().Equals("2.5.29.19"));
        }
    }
}

TEST(ExtensionTest, CollectionKeepsOrderAndFindsTheFirstDuplicate)
{
    const std::string first = Extension("551d13", "", "3000");
    const std::string second = Extension("551d0e", "", "0401aa");
    const std::string third = Extension("551d13", "0101ff", "3000");
    const std::string all = first + second + third;
    char length[3];
    // The entries take 11, 12 and 14 octets, together 37 or 0x25, which still fits the short
    // length form.
    std::snprintf(length, sizeof length, "%02x", static_cast<unsigned>(all.size() / 2));
    CountedPtr<ASN1> element = Der(std::string("30") + length + all);
    ASSERT_TRUE(element);
    CountedPtr<X509ExtensionCollection> collection = X509ExtensionCollection::Create(*element);
    ASSERT_TRUE(collection);
    EXPECT_EQ(collection->GetCount(), 3);
    EXPECT_EQ(collection->IndexOf("2.5.29.19"), 0);
    // Only the later duplicate is critical, so a false flag proves that the first entry was
    // returned.
    EXPECT_FALSE(collection->Find("2.5.29.19")->IsCritical());
    EXPECT_EQ(collection->IndexOf("2.5.29.14"), 1);
    // This identifier is the beginning of two stored ones, so a prefix comparison would wrongly
    // find an entry.
    EXPECT_EQ(collection->IndexOf("2.5.29.1"), -1);
    EXPECT_EQ(collection->IndexOf(nullptr), -1);
    EXPECT_FALSE(collection->Contains("2.5.29.37"));

    CountedPtr<X509Extension> usage = Entry(kEkuOid, "3000");
    ASSERT_TRUE(collection->Set("2.5.29.37", usage));
    EXPECT_EQ(collection->IndexOf("2.5.29.37"), 3);
    // The identifier is already present, so this call replaces the entry and the count stays at 4.
    ASSERT_TRUE(collection->Set("2.5.29.37", Entry(kEkuOid, "3000")));
    EXPECT_EQ(collection->GetCount(), 4);
    // An empty entry counts as success, so the return value does not tell whether something was
    // stored.
    EXPECT_TRUE(collection->Set("2.5.29.37", CountedPtr<X509Extension>()));
    EXPECT_FALSE(collection->SetAtGrow(-1, usage));

    // An entry with an empty OCTET STRING fails the whole collection.
    CountedPtr<ASN1> broken = Der("3014" + first + "30070603551d130400");
    ASSERT_TRUE(broken);
    // Create returns nothing at all, although the first entry is readable.
    EXPECT_FALSE(X509ExtensionCollection::Create(*broken));
}

TEST(ExtensionTest, KeyIdentifiers)
{
    ByteArray id;
    // The value is itself an OCTET STRING, so the identifier is only its content, the two octets
    // ab cd.
    SubjectKeyIdentifierExtension subject(*Entry(kSkiOid, "0402abcd"));
    ASSERT_TRUE(subject.GetKeyIdentifier(id));
    EXPECT_TRUE(id.Equals(2, "\xab\xcd"));
    SubjectKeyIdentifierExtension emptySubject(*Entry(kSkiOid, "0400"));
    EXPECT_FALSE(emptySubject.GetKeyIdentifier(id));
    // The value would be fine; the authority identifier alone makes the subject extension refuse
    // it.
    SubjectKeyIdentifierExtension wrongOid(*Entry(kAkiOid, "0402abcd"));
    EXPECT_FALSE(wrongOid.GetKeyIdentifier(id));

    struct AuthorityCase
    {
        const char* Value;
        bool Valid;
        bool HasKey;
    };
    // Tag 80 holds the key identifier and a1 the issuer names. Issuer names alone are valid but
    // give no key, while an empty SEQUENCE, an empty key or the tag 83 is invalid.
    const AuthorityCase cases[] = {
        {"30048002abcd", true, true}, {"3006a1043002 3000", true, false}, {"3004830201 02", false, false},
        {"3000", false, false},       {"30078001aa8002abcd", true, true}, {"30028000", false, false},
    };
    for (const AuthorityCase& c : cases)
    {
        const std::string hex = c.Value;
        AuthorityKeyIdentifierExtension authority(*Entry(kAkiOid, hex));
        EXPECT_EQ((authority.GetState() & KeyIdentifierExtension::kInvalid) == 0, c.Valid) << hex;
        EXPECT_EQ(authority.GetKeyIdentifier(id), c.HasKey) << hex;
    }
    // When the key identifier occurs twice, the later one is kept: abcd and not aa.
    AuthorityKeyIdentifierExtension lastWins(*Entry(kAkiOid, "30078001aa8002abcd"));
    ASSERT_TRUE(lastWins.GetKeyIdentifier(id));
    EXPECT_TRUE(id.Equals(2, "\xab\xcd"));
}

TEST(ExtensionTest, BasicConstraints)
{
    struct Case
    {
        const char* Value;
        bool Decodes;
        bool Ca;
        int32_t PathLength;
    };
    // A path length of -1 means that none was given. A BOOLEAN of 01 decodes here but does not
    // make a CA, unlike the critical flag, where it is an error. A path length without the CA flag
    // is accepted, and trailing elements are not.
    const Case cases[] = {
        {"3000", true, false, -1},
        {"30030101ff", true, true, -1},
        {"3003010101", true, false, -1},
        {"30060101ff020102", true, true, 2},
        {"30080101ff0201020500", false, true, 2},
        {"3003020103", true, false, 3},
        {"30050101ff0500", false, true, -1},
        {"0400", false, false, -1},
    };
    for (const Case& c : cases)
    {
        BasicConstraintsExtension constraints(*Entry("551d13", c.Value));
        EXPECT_EQ(constraints.DecodeValue(), c.Decodes) << c.Value;
        if (c.Decodes)
        {
            EXPECT_EQ(constraints.IsCA(), c.Ca) << c.Value;
            EXPECT_EQ(constraints.GetPathLength(), c.PathLength) << c.Value;
        }
    }
}

TEST(ExtensionTest, KeyUsage)
{
    struct Case
    {
        const char* Value;
        bool Decodes;
        uint16_t Usage;
    };
    // The first content octet becomes the high byte, so 80 gives 0x8000 and 01 80 gives 0x0180. An
    // empty bit string means no usage. Unused-bit counts that do not fit, such as 8 or 1 without
    // any octets, fail, and so do three octets of bits.
    const Case cases[] = {
        {"03020780", true, 0x8000}, {"0303000180", true, 0x0180}, {"0303000101", false, 0x0101},
        {"030100", true, 0},        {"030101", false, 0},         {"03020880", false, 0},
        {"030400010203", false, 0},
    };
    for (const Case& c : cases)
    {
        KeyUsageExtension usage(*Entry("551d0f", c.Value));
        EXPECT_TRUE(usage.GetIdentifier().Equals("2.5.29.15"));
        EXPECT_EQ(usage.DecodeValue(), c.Decodes) << c.Value;
        if (c.Decodes)
        {
            EXPECT_EQ(usage.GetUsage(), c.Usage) << c.Value;
        }
    }
}

TEST(ExtensionTest, ExtendedKeyUsage)
{
    // Code signing and an unknown purpose.
    ExtendedKeyUsageExtension codeSigning(*Entry(kEkuOid,
                                                 "3014"
                                                 "06082b06010505070303"
                                                 "06082b06010505070399"));
    ASSERT_TRUE(codeSigning.DecodeValue());
    // Code signing sets the bit 1 << 2 = 0x4. The unknown purpose adds no bit and does not make
    // decoding fail.
    EXPECT_EQ(codeSigning.GetUsages(), 0x4u);
    EXPECT_TRUE(codeSigning.HasUsage(ExtendedKeyUsageExtension::kCodeSigning));
    EXPECT_FALSE(codeSigning.HasUsage(ExtendedKeyUsageExtension::kTimeStamping));

    // The requests name purposes by bit position, so 2 is code signing and 0 is a purpose this
    // extension lacks.
    const uint32_t serverAndCode[] = {0, 2};
    // A first field of 0 demands all listed purposes and 1 is content with one of them. An empty
    // list is refused, although nothing in it is missing.
    ExtendedKeyUsageRequest all{0, 2, serverAndCode};
    ExtendedKeyUsageRequest any{1, 2, serverAndCode};
    ExtendedKeyUsageRequest none{0, 0, serverAndCode};
    EXPECT_FALSE(codeSigning.HasUsages(&all));
    EXPECT_TRUE(codeSigning.HasUsages(&any));
    EXPECT_FALSE(codeSigning.HasUsages(&none));
    EXPECT_FALSE(codeSigning.HasUsages(nullptr));

    // The second identifier is 2.5.29.37.0, the "any" purpose, which satisfies requests for
    // purposes that are not listed.
    ExtendedKeyUsageExtension anyUsage(*Entry(kEkuOid,
                                              "3010"
                                              "06082b06010505070303"
                                              "0604551d2500"));
    ASSERT_TRUE(anyUsage.DecodeValue());
    EXPECT_TRUE(anyUsage.HasUsage(ExtendedKeyUsageExtension::kTimeStamping));
    EXPECT_TRUE(anyUsage.HasUsages(&all));

    // An empty SEQUENCE decodes successfully and grants nothing, whereas an INTEGER or an empty
    // OID inside it fails.
    ExtendedKeyUsageExtension empty(*Entry(kEkuOid, "3000"));
    EXPECT_TRUE(empty.DecodeValue());
    EXPECT_EQ(empty.GetUsages(), 0u);
    ExtendedKeyUsageExtension notOid(*Entry(kEkuOid, "30030201 01"));
    EXPECT_FALSE(notOid.DecodeValue());
    ExtendedKeyUsageExtension emptyOid(*Entry(kEkuOid, "30020600"));
    EXPECT_FALSE(emptyOid.DecodeValue());
    ExtendedKeyUsageExtension wrongIdentifier(*Entry("551d0f", "3000"));
    EXPECT_FALSE(wrongIdentifier.DecodeValue());
}

TEST(ExtensionTest, CrlDistributionPoints)
{
    // One point whose fullName holds a URI and a DNS name.
    const std::string uri = "8615687474703a2f2f63726c2e746573742f612e63726c";  // http://crl.test/a.crl
    const std::string dns = "820863726c2e74657374";                            // crl.test
    // The names take 23 and 10 octets, together 33 or 0x21. Each wrapper adds two: 0x23 for the
    // fullName, 0x25 for the point and 0x27 for the list. Changing a name means changing all of
    // these lengths.
    const std::string fullName = "a021" + uri + dns;
    const std::string point = "a023" + fullName;
    CRLDistributionPointsExtension good(*Entry("551d1f", "30273025" + point));
    // The points are available without a prior call of DecodeValue.
    ASSERT_EQ(good.GetCount(), 1);
    ASSERT_NE(good.GetAt(0), nullptr);
    const GeneralNameArray& names = good.GetAt(0)->GetNames();
    ASSERT_EQ(names.GetSize(), 2);
    EXPECT_EQ(names[0]->GetType(), GeneralName::kUri);
    EXPECT_STREQ(names[0]->GetText(), "http://crl.test/a.crl");
    EXPECT_EQ(names[1]->GetType(), GeneralName::kDnsName);

    // A directoryName in the fullName fails the point and the extension.
    CRLDistributionPointsExtension directory(*Entry("551d1f", "300a3008a006a004a4023000"));
    EXPECT_FALSE(directory.DecodeValue());
    // Only nameRelativeToCRLIssuer: no fullName.
    CRLDistributionPointsExtension relative(*Entry("551d1f", "307c644abb665ab6de00"));
    EXPECT_EQ(relative.GetCount(), 1);
    // The point keeps its place in the count but is null, so callers have to test the result of
    // GetAt.
    EXPECT_EQ(relative.GetAt(0), nullptr);
}

TEST(ExtensionTest, CtPoison)
{
    EXPECT_TRUE(CTPoisonExtension(*Entry("2b06010401d679020403", "0500")).DecodeValue());
    // A NULL element with one octet of content is still accepted; the OCTET STRING below fails
    // because its tag is a different one.
    EXPECT_TRUE(CTPoisonExtension(*Entry("2b06010401d679020403", "050100")).DecodeValue());
    EXPECT_FALSE(CTPoisonExtension(*Entry("2b06010401d679020403", "0400")).DecodeValue());
}

}  // namespace
}  // namespace Brix::Pki
