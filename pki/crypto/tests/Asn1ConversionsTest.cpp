/*
 * Exercises the conversions between DER elements and plain values: object identifiers, decimal
 * text, INTEGERs and times. Two small helpers build an element from a tag and its content, so the
 * cases reach the converters without parsing a whole encoding first. The larger tests run tables
 * in which a null string or a false flag marks input that must be refused. Their loops assert the
 * verdict before comparing the value, so a wrong verdict ends the test at the case named by the
 * trace.
 */
#include "pki/crypto/Asn1Conversions.h"
#include "pki/testing/Hex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace Brix::Pki
{
namespace
{

using Testing::FromHex;
using Testing::ToHex;

// Skips Assign for empty content, because ByteArray refuses a length of zero; the element then
// carries an array that was never filled.
ASN1 Element(uint8_t tag, const std::string& content)
{
    ByteArray bytes;
    const auto octets = FromHex(content);
    if (!octets.empty())
    {
        EXPECT_TRUE(bytes.Assign(static_cast<int64_t>(octets.size()), octets.data()));
    }
    return ASN1(tag, bytes);
}

ASN1 Text(uint8_t tag, const std::string& text)
{
    ByteArray bytes;
    EXPECT_TRUE(bytes.Assign(static_cast<int64_t>(text.size()), text.data()));
    return ASN1(tag, bytes);
}

TEST(Asn1ConversionsTest, ObjectIdentifiersToText)
{
    // The first octet packs two arcs as 40 * first + second: 2a is 42, giving 1.2, while 78 is 120
    // and gives 2.40 because the first arc stops at 2. Later arcs are base 128 with the high bit
    // meaning "more follows": 86 48 is 6 * 128 + 72 = 840. The value 8fffffff7f is the largest
    // that fits in 32 bits.
    const struct
    {
        std::string content;
        const char* text;  // null: refused
    } cases[] = {
        {"2a864886f70d010702", "1.2.840.113549.1.7.2"},
        {"551d0f", "2.5.29.15"},
        {"78", "2.40"},
        {"2a8fffffff7f", "1.2.4294967295"},
        {"2a908080808000", nullptr},  // arc beyond 32 bits
        {"2a8001", nullptr},          // non-minimal arc
        {"2a86", nullptr},            // content ends inside an arc
        {"", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.content);
        const ASN1 oid = Element(0x06, c.content);
        // A null buffer asks for the size alone, which excludes the terminator.
        size_t size = 0;
        ASSERT_EQ(OidToText(oid, nullptr, &size), c.text != nullptr);
        if (!c.text)
            continue;
        EXPECT_EQ(size, std::strlen(c.text));
        char buffer[64];
        // Passing the bare text length must fail, since the terminator needs one more character;
        // the next call supplies it.
        size_t exact = size;
        EXPECT_FALSE(OidToText(oid, buffer, &exact));
        size_t room = size + 1;
        ASSERT_TRUE(OidToText(oid, buffer, &room));
        EXPECT_STREQ(buffer, c.text);
        OidString text;
        ASSERT_TRUE(OidToOidString(oid, text));
        EXPECT_TRUE(text.Equals(c.text));
        CTextBuffer viaElement;
        ASSERT_TRUE(oid.GetObjectIdentifierText(viaElement));
        EXPECT_TRUE(viaElement.Equals(c.text));
    }
}

TEST(Asn1ConversionsTest, WideTextDropsAnUnfinishedArc)
{
    wchar_t* text = nullptr;
    ASSERT_TRUE(OidToWideString(Element(0x06, "2a864886f70d010702"), &text));
    EXPECT_EQ(std::wstring(text), L"1.2.840.113549.1.7.2");
    // OidToText refuses this same content; the wide conversion keeps the arcs completed so far.
    ASSERT_TRUE(OidToWideString(Element(0x06, "2a86"), &text));
    EXPECT_EQ(std::wstring(text), L"1.2");
    // A refusal leaves the caller's earlier string in place, still readable and still to be freed
    // by the caller.
    EXPECT_FALSE(OidToWideString(Element(0x06, ""), &text));
    EXPECT_EQ(std::wstring(text), L"1.2");
    std::free(text);
}

TEST(Asn1ConversionsTest, DottedTextToDer)
{
    // Arcs are limited to 31 bits here, although decoding to text accepts 32, so 1.2.4294967295
    // can be read but not written back. An empty arc between dots is skipped, which makes 1..2
    // encode as 1.2, yet a trailing dot is refused.
    const struct
    {
        const char* text;
        const char* der;  // null: refused
    } cases[] = {
        {"1.2.840.113549.1.7.2", "06092a864886f70d010702"},
        {"2.5.29.15", "0603551d0f"},
        {"1..2", "06012a"},
        {"1.2.2147483647", "06062a87ffffff7f"},
        {"1.2.2147483648", nullptr},
        {"1.2.-5", nullptr},
        {"300.1", nullptr},
        {"1.", nullptr},
        {"12", nullptr},
        {nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text ? c.text : "null");
        ByteArray der;
        ASSERT_EQ(OidTextToDer(c.text, der), c.der != nullptr);
        if (c.der)
        {
            EXPECT_EQ(ToHex(der.Data(), static_cast<size_t>(der.Length())), c.der);
        }
    }
    // The first two arcs take one octet and the 124 further ones take one each: 125 content
    // octets, or 127 with tag and length. One more arc is refused.
    std::string longest = "1.2";
    for (int i = 0; i < 124; ++i)
        longest += ".1";
    ByteArray der;
    EXPECT_TRUE(OidTextToDer(longest.c_str(), der));
    EXPECT_EQ(der.Length(), 127);
    EXPECT_FALSE(OidTextToDer((longest + ".1").c_str(), der));
}

TEST(Asn1ConversionsTest, DecimalParsingAndIntegers)
{
    int64_t value = 0;
    // Leading blanks are skipped and parsing stops at the first character that is not a digit.
    EXPECT_TRUE(ParseDecimalInt64("  -42x", &value));
    EXPECT_EQ(value, -42);
    EXPECT_FALSE(ParseDecimalInt64("99999999999999999999", &value));
    EXPECT_FALSE(ParseDecimalInt64(nullptr, &value));
    uint8_t byte = 0;
    EXPECT_TRUE(ParseDecimalByte("255", &byte));
    EXPECT_EQ(byte, 255);
    EXPECT_FALSE(ParseDecimalByte("256", &byte));
    // Text without digits succeeds with zero, so a true result does not prove that a number was
    // present.
    EXPECT_TRUE(ParseDecimalByte("abc", &byte));
    EXPECT_EQ(byte, 0);

    int32_t number = 0;
    EXPECT_TRUE(Asn1IntegerToInt(Element(0x02, "0100"), &number));
    EXPECT_EQ(number, 256);
    // With five content octets the last four make up the result and the leading 01 is dropped.
    EXPECT_TRUE(Asn1IntegerToInt(Element(0x02, "0102030405"), &number));
    EXPECT_EQ(number, 0x02030405);
    EXPECT_FALSE(Asn1IntegerToInt(Element(0x04, "01"), &number));
}

TEST(Asn1ConversionsTest, TimesToUnixSeconds)
{
    const int64_t newYear2017 = 1483228800;
    // An offset is subtracted to reach UTC: +0100 lies 3600 seconds earlier, -0130 lies 5400
    // later. Fractions are accepted but dropped, so ,999 does not round up. A two-digit year 50
    // means 2050, 51 is refused, and a time without a zone is refused too.
    const struct
    {
        std::string text;
        bool accepted;
        int64_t seconds;
    } cases[] = {
        {"170101000000Z", true, newYear2017},
        {"1701010000Z", true, newYear2017},
        {"20170101000000Z", true, newYear2017},
        {"170101000000+0100", true, newYear2017 - 3600},
        {"170101000000-0130", true, newYear2017 + 5400},
        {"170101000000.000Z", true, newYear2017},
        {"170101000000,999Z", true, newYear2017},
        {"500101000000Z", true, 2524608000},
        {"20240229120000Z", true, 1709208000},
        {"510101000000Z", false, 0},
        {"20230229120000Z", false, 0},
        {"30010101000000Z", false, 0},
        {"19691231235959Z", false, 0},
        {"170101000000.9999", false, 0},
        {"170101000000+2500", false, 0},
        {"170101000000+0160", false, 0},
        {"1701010000Y", false, 0},
        {"171301000000Z", false, 0},
        {"170101240000Z", false, 0},
        {"17010100000AZ", false, 0},
        {"170431000000Z", false, 0},
        {"170101000000", false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        int64_t seconds = -1;
        // Tag 0x17 accompanies both two-digit and four-digit years, so the form has to be
        // recognised from the text.
        ASSERT_EQ(Asn1TimeToUnixSeconds(Text(0x17, c.text), &seconds), c.accepted);
        if (c.accepted)
        {
            EXPECT_EQ(seconds, c.seconds);
        }
    }
}

}  // namespace
}  // namespace Brix::Pki
