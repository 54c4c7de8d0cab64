/*
 * Checks how distinguished names become text and how they are compared with expected attributes or
 * encodings. Most names are short DER constants in hexadecimal, which Der parses before each call;
 * the subject requirements run against a real certificate. The result codes of the matching
 * functions are compared as plain numbers, so a change to one of them shows up in the case tables.
 */
#include "pki/certificates/DistinguishedName.h"
#include "pki/certificates/X509Certificate.h"
#include "pki/certificates/tests/CertificateFixtures.h"
#include "pki/certificates/tests/DerHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace Brix::Pki
{
namespace
{

using Testing::Der;

const char* const kQuoted =
    "3032310b300906035504061302534b31133011060355040a0c0a546573742c20496e632e310e300c06035504"
    "030c05206c656164";
const char* const kPseudonym = "300f310d300b06035504410c046e69636b";
// Both attributes sit in one SET, so this is a single multi-valued RDN, unlike the next constant
// with its two RDNs.
const char* const kMultiValued = "301c311a300b06035504030c04686f7374300b060355040b0c04756e6974";
const char* const kOrganisationAndCommonName =
    "301d310c300a060355040a0c034f7267310d300b06035504030c04686f7374";
const char* const kCommonName = "300f310d300b06035504030c04686f7374";

std::wstring Text(const char* hex, bool reverse = false)
{
    CountedPtr<ASN1> name = Der(hex);
    wchar_t* text = nullptr;
    // The marker keeps a failure apart from an empty name, whose text is validly empty.
    if (!name || !NameToText(*name, &text, reverse))
        return L"<none>";
    // NameToText hands over an allocated buffer, so the text is copied before the buffer is
    // released with free.
    std::wstring result(text);
    std::free(text);
    return result;
}

TEST(DistinguishedNameTest, TextForm)
{
    struct Case
    {
        const char* Der;
        const wchar_t* Text;
    };
    // Commas, quotes, a leading space or an empty value bring quotes around the text, and inner
    // quotes are not doubled. The BMPString case (tag 1e) keeps its comma without quotes. The
    // octets c5bd are UTF-8 for U+017D.
    const Case cases[] = {
        {kQuoted, L"C=SK, O=\"Test, Inc.\", CN=\" lead\""},
        {"30133111300f060355040a0c087361792022686922", L"O=\"say \"hi\"\""},
        {"3011310f300d060355040a1e060061002c0062", L"O=a,b"},
        {kPseudonym, L"OID.Unknown=nick"},
        {kMultiValued, L"CN=host, OU=unit"},
        {"30123110300e06035504030c07c5bd696c696e61", L"CN=\u017dilina"},
        {"300b3109300706035504030c00", L"CN=\"\""},
        {"3000", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.Der), c.Text) << c.Der;
    EXPECT_EQ(Text(kOrganisationAndCommonName, true), L"CN=host, O=Org");
}

TEST(DistinguishedNameTest, NameLongerThan4095CharactersHasNoText)
{
    // One RDN whose common name is 4,100 characters long.
    std::string hex;
    for (int i = 0; i < 4100; ++i)
        hex += "61";
    // The lengths are written by hand and build on each other: 4,100 is 0x1004, 9 more octets give
    // 0x100d, and each outer header of 4 octets leads to 0x1011 and 0x1015. Changing the character
    // count means changing all of them.
    const std::string atv =
        "3082100d0603550403"
        "0c821004" +
        hex;
    const std::string rdn = "31821011" + atv;
    const std::string name = "30821015" + rdn;
    CountedPtr<ASN1> element = Der(name);
    ASSERT_TRUE(element);
    // The pointer starts out non-null so that the check below proves that the failing call reset
    // it.
    wchar_t* text = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t)));
    EXPECT_FALSE(NameToText(*element, &text, false));
    EXPECT_EQ(text, nullptr);
}

TEST(DistinguishedNameTest, AppendWideRefusesWhatDoesNotFit)
{
    // Room for four characters includes the terminator: "ab" and "cd" would need five and leave
    // the buffer unchanged, while "c" fills it exactly.
    wchar_t buffer[4] = L"ab";
    EXPECT_EQ(AppendWide(buffer, 4, L"cd"), 34);
    EXPECT_STREQ(buffer, L"ab");
    EXPECT_EQ(AppendWide(buffer, 4, L"c"), 0);
    EXPECT_STREQ(buffer, L"abc");
}

TEST(DistinguishedNameTest, AttributeMatching)
{
    const SubjectAttribute commonName[] = {{L"CN", L"host"}};
    const SubjectAttribute commonNameAndOrganisation[] = {{L"CN", L"host"}, {L"O", L"Org"}};
    const SubjectAttribute otherOrganisation[] = {{L"CN", L"host"}, {L"O", L"Other"}};
    const SubjectAttribute pseudonym[] = {{L"2.5.4.65", L"nick"}};
    const SubjectAttributeList onlyCn{1, commonName};
    const SubjectAttributeList cnAndO{2, commonNameAndOrganisation};
    const SubjectAttributeList wrongO{2, otherOrganisation};
    const SubjectAttributeList byOid{1, pseudonym};
    struct Case
    {
        const char* Name;
        const SubjectAttributeList* List;
        int32_t Result;
    };
    // The result is 7 when name and list agree, 6 when the name has a further RDN, 4 when a listed
    // attribute is absent or differs, and 1 for a null list or an empty name. The multi-valued
    // name still gives 7 although its OU is not listed.
    const Case cases[] = {
        {kOrganisationAndCommonName, &onlyCn, 6},
        {kOrganisationAndCommonName, &cnAndO, 7},
        {kCommonName, &cnAndO, 4},
        {kOrganisationAndCommonName, &wrongO, 4},
        {kPseudonym, &byOid, 7},
        {kMultiValued, &onlyCn, 7},
        {kCommonName, nullptr, 1},
        {"3000", &onlyCn, 1},
    };
    for (const Case& c : cases)
    {
        CountedPtr<ASN1> name = Der(c.Name);
        EXPECT_EQ(NameMatchesAttributes(name.Get(), c.List), c.Result) << c.Name;
    }
    int64_t index = 0;
    // The index names the entry with the same attribute type even though its value differs; a type
    // that is not listed gives -1.
    EXPECT_EQ(FindExpectedAttribute(wrongO, L"O", L"Org", &index), 4);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(FindExpectedAttribute(wrongO, L"L", L"x", &index), 0);
    EXPECT_EQ(index, -1);
}

TEST(DistinguishedNameTest, SubjectRequirements)
{
    CountedPtr<X509Certificate> certificate = Testing::LoadCertificate("rsa-2048.der");
    ASSERT_TRUE(certificate);
    const ByteArray& subject = certificate->GetSubject().GetEncoded();
    // The first encoding can never match and the second is the whole subject. A list of both
    // succeeds, so one match is enough, and a list cut to the first fails.
    const EncodedSubject encoded[] = {{reinterpret_cast<const uint8_t*>("x"), 1},
                                      {subject.Data(), subject.Length()}};
    const EncodedSubjectList encodedList{2, encoded};
    const EncodedSubjectList otherList{1, encoded};
    const SubjectAttribute commonName[] = {{L"CN", L"hub.example.test"}};
    const SubjectAttributeList attributes{1, commonName};
    struct Case
    {
        SubjectRequirement Requirement;
        int32_t Result;
    };
    // Kinds 2 and 3 get the same single attribute, but the subject also has C and O: kind 2
    // refuses that and kind 3 accepts it. Missing data gives 3, and the unlisted kind 9 gives 1.
    const Case cases[] = {
        {{1, &encodedList}, 2}, {{1, &otherList}, 1}, {{1, nullptr}, 3},     {{2, &attributes}, 1},
        {{3, &attributes}, 2},  {{2, nullptr}, 3},    {{9, &attributes}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckSubjectRequirement(*certificate, &c.Requirement), c.Result) << c.Requirement.Kind;
    EXPECT_EQ(CheckSubjectRequirement(*certificate, nullptr), 3);
}

}  // namespace
}  // namespace Brix::Pki
