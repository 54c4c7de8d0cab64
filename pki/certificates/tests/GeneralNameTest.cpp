/*
 * Runs tables of literal cases through DNS pattern checks, host matching and the decoding and
 * matching of general names. Encoded entries are hex strings that Der turns into ASN1 elements,
 * which GeneralName::Decode reads before its type, text or Matches result is compared. Pattern
 * validity and host matching are tested apart, because the matcher also accepts names that the
 * validity check refuses. The last test covers a whole list and the cleanup owed after a failed
 * decode.
 */
#include "pki/certificates/GeneralName.h"
#include "pki/certificates/tests/DerHelpers.h"

#include <gtest/gtest.h>

namespace Brix::Pki
{
namespace
{

using Testing::Der;

TEST(GeneralNameTest, DnsPatternValidity)
{
    // A wildcard must be the entire first label and have two labels after it, so "*.b.c" passes
    // while "*.c" and "*x.b.c" below do not.
    for (const char* valid : {"*.b.c", "a.b", "hub.example.test"})
        EXPECT_TRUE(IsValidDnsPattern(valid)) << valid;
    for (const char* invalid : {"*.c", "host", "*", "*x.b.c", "a..b", "b.", ".a.b", "f*.b.c", ""})
        EXPECT_FALSE(IsValidDnsPattern(invalid)) << invalid;
    EXPECT_FALSE(IsValidDnsPattern(nullptr));
}

struct HostCase
{
    const char* Name;
    const char* Pattern;
    bool Matches;
};

TEST(GeneralNameTest, HostMatchingTable)
{
    // The star stands for exactly one non-empty label: "a.b.c" matches "*.b.c", but "b.c",
    // "x.a.b.c" and ".b.c" do not. Single-label names such as "localhost" match themselves
    // although IsValidDnsPattern rejects "host".
    const HostCase cases[] = {
        {"a.b.c", "*.b.c", true},
        {"b.c", "*.b.c", false},
        {"x.a.b.c", "*.b.c", false},
        {"A.b.c", "*.b.c", true},
        {"a.b", "a.b", true},
        {"A.b", "a.b", true},
        {"HUB.EXAMPLE.TEST", "hub.example.test", true},
        {"hub.example.test", "hub.example.tes", false},
        {"hub.example.tes", "hub.example.test", false},
        {"localhost", "localhost", true},
        {"LocalHost", "localhost", true},
        {"host", "host", true},
        {"localhost", "localhost.test", false},
        {"localhost.test", "localhost", false},
        {"a", "*", false},
        {".b.c", "*.b.c", false},
        {"a.b.c", "f*.b.c", false},
    };
    for (const HostCase& c : cases)
        EXPECT_EQ(MatchDnsPattern(c.Name, c.Pattern), c.Matches) << c.Name << " against " << c.Pattern;
    EXPECT_FALSE(MatchDnsPattern(nullptr, "a.b"));
    EXPECT_FALSE(MatchDnsPattern("a.b", nullptr));
}

struct DecodeCase
{
    const char* Der;
    bool Decodes;
    int32_t Type;
    const char* Text;
};

TEST(GeneralNameTest, DecodesTheReadChoices)
{
    // Each string is tag, length, content: 82 03 612e62 is a DNS name of three octets, "a.b". The
    // type is expected even from failed decodes, as with the five-octet address, and stays kNone
    // only for the unread tag a4.
    const DecodeCase cases[] = {
        {"8103612e62", true, GeneralName::kRfc822Name, "a.b"},
        {"8203612e62", true, GeneralName::kDnsName, "a.b"},
        {"8603612e62", true, GeneralName::kUri, "a.b"},
        {"8203610062", true, GeneralName::kDnsName, "a"},
        {"87040a000001", true, GeneralName::kIpAddress, "10.0.0.1"},
        {"871000000000000000000000000000000001", true, GeneralName::kIpAddress,
         "0000:0000:0000:0000:0000:0000:0000:0001"},
        {"87050a00000101", false, GeneralName::kIpAddress, nullptr},
        {"8200", false, GeneralName::kDnsName, nullptr},
        {"a40430023000", false, GeneralName::kNone, nullptr},
    };
    for (const DecodeCase& c : cases)
    {
        CountedPtr<ASN1> element = Der(c.Der);
        ASSERT_TRUE(element) << c.Der;
        GeneralName name;
        EXPECT_EQ(name.Decode(*element), c.Decodes) << c.Der;
        EXPECT_EQ(name.GetType(), c.Type) << c.Der;
        if (c.Text)
        {
            // This comparison ends at the first NUL, so the 610062 row shows only that the text
            // reads as "a".
            EXPECT_STREQ(name.GetText(), c.Text);
        }
    }
}

struct AddressCase
{
    const char* Der;
    const char* Host;
    bool Matches;
};

TEST(GeneralNameTest, AddressEntriesMatchEqualAddresses)
{
    // Addresses match by value and not by spelling, so "::1" and "0:0:0:0:0:0:0:1" both equal the
    // sixteen-octet entry. Families stay apart: the IPv4-mapped form does not match the four-octet
    // entry.
    const AddressCase cases[] = {
        {"871000000000000000000000000000000001", "::1", true},
        {"871000000000000000000000000000000001", "0:0:0:0:0:0:0:1", true},
        {"871000000000000000000000000000000001", "::2", false},
        {"871000000000000000000000000000000001", "0.0.0.1", false},
        {"87040a000001", "10.0.0.1", true},
        {"87040a000001", "10.0.0.2", false},
        {"87040a000001", "::ffff:10.0.0.1", false},
    };
    for (const AddressCase& c : cases)
    {
        CountedPtr<ASN1> element = Der(c.Der);
        GeneralName name;
        ASSERT_TRUE(name.Decode(*element));
        EXPECT_EQ(name.Matches(c.Host), c.Matches) << c.Der << " against " << c.Host;
    }
}

TEST(GeneralNameTest, OtherEntriesCompareTextExactly)
{
    // Tag 86 is a URI, whose comparison keeps case, unlike the DNS matching above.
    CountedPtr<ASN1> element = Der("8603612e62");
    GeneralName name;
    ASSERT_TRUE(name.Decode(*element));
    EXPECT_TRUE(name.Matches("a.b"));
    EXPECT_FALSE(name.Matches("A.b"));
}

TEST(GeneralNameTest, DecodeGeneralNamesStopsAtTheFirstBadEntry)
{
    // The outer length 0b covers a good five-octet entry and a six-octet one with the unread tag
    // a4.
    CountedPtr<ASN1> names = Der("300b8203612e62a40430023000");
    GeneralNameArray entries;
    EXPECT_FALSE(DecodeGeneralNames(entries, *names));
    EXPECT_EQ(entries.GetSize(), 1);
    // The entry decoded before the failure stays in the array, so the caller must destroy the
    // entries after false as well.
    DestroyGeneralNames(entries);
    EXPECT_EQ(entries.GetSize(), 0);
}

}  // namespace
}  // namespace Brix::Pki
