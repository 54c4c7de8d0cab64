/*
 * Checks how lines of LDIF text become records, and how values are escaped for filters and
 * distinguished names. Lines go one at a time into a CLdifReader, which appends to a vector owned
 * by the caller; an empty line closes a block and turns it into a record. The tables cover
 * folding, comments, base64 and the two attributes that are rendered as text, then the errors for
 * broken lines. The reader holds back unfinished input, so a block that is never closed leaves no
 * record.
 */
#include "modules/platform/directory/LdifReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "modules/platform/directory/LdapEscaping.h"

using namespace Brix::Common::Library::ActiveDirectory::Platform::Unix;
using testing::ElementsAre;
using testing::Pair;
using testing::ThrowsMessage;
using namespace std::string_literals;

namespace
{

// std::getline removes the newline, so "dn: a\n\n" reaches the reader as "dn: a" and then "". Text
// that ends after a single newline sends no empty line, which is why its last block is dropped.
std::vector<LdapRecord> Read(const std::string& text)
{
    std::vector<LdapRecord> records;
    CLdifReader reader(records);
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        reader.AddLine(line);
    return records;
}

TEST(LdifReaderTest, TurnsBlocksIntoRecords)
{
    // Conversion depends on the exact attribute name, on the value being base64 and, for a GUID,
    // on a length of 16 bytes; otherwise the value is kept as it is. In the GUID text the first
    // three groups are byte-reversed: bytes 00 11 22 33 print as 33221100, while 88 99 and what
    // follows keep their order.
    const struct
    {
        const char* name;
        std::string ldif;
        // Expected binary values contain zero bytes, so they are built with an explicit length or
        // the `s` suffix; a plain C string would end at the first zero.
        std::vector<LdapRecord> records;
    } cases[] = {
        {"plain block", "dn: cn=a,dc=x\ncn: a\n\n", {{{"dn", "cn=a,dc=x"}, {"cn", "a"}}}},
        {"two blocks in order", "dn: a\n\ndn: b\nsn: 1\n\n", {{{"dn", "a"}}, {{"dn", "b"}, {"sn", "1"}}}},
        {"last block without an empty line is dropped", "dn: a\n\ndn: b\n", {{{"dn", "a"}}}},
        {"folded line joined without its space", "dn: cn=long\n ,dc=x\n\n", {{{"dn", "cn=long,dc=x"}}}},
        {"a single space changes nothing", "dn: a\n \n\n", {{{"dn", "a"}}}},
        {"continuation before any line is dropped", " lost\ndn: a\n\n", {{{"dn", "a"}}}},
        {"comment inside a block", "dn: a\n# note\ncn: b\n\n", {{{"dn", "a"}, {"cn", "b"}}}},
        {"empty lines in a row make no records", "\n\ndn: a\n\n\n\n", {{{"dn", "a"}}}},
        {"leading white space removed, trailing kept",
         "dn: a\nsn: \t value \n\n",
         {{{"dn", "a"}, {"sn", "value "}}}},
        {"name with nothing after its colon", "dn: a\nsn:\n\n", {{{"dn", "a"}, {"sn", ""}}}},
        {"multi-valued attribute",
         "dn: a\nmail: 1\nmail: 2\n\n",
         {{{"dn", "a"}, {"mail", "1"}, {"mail", "2"}}}},
        {"base64 value decoded", "dn: a\ncn:: YWJj\n\n", {{{"dn", "a"}, {"cn", "abc"}}}},
        {"base64 value folded", "dn: a\ncn:: YW\n Jj\n\n", {{{"dn", "a"}, {"cn", "abc"}}}},
        {"security identifier as text",
         "dn: a\nobjectSid:: AQIAAAAAAAUVAAAA9AEAAA==\n\n",
         {{{"dn", "a"}, {"objectSid", "S-1-5-21-500"}}}},
        {"security identifier under another spelling stays bytes",
         "dn: a\nobjectsid:: AQEAAAAAAAUVAAAA\n\n",
         {{{"dn", "a"}, {"objectsid", std::string("\1\1\0\0\0\0\0\5\x15\0\0\0", 12)}}}},
        {"16-byte GUID as text",
         "dn: a\nobjectGUID:: ABEiM0RVZneImaq7zN3u/w==\n\n",
         {{{"dn", "a"}, {"objectGUID", "{33221100-5544-7766-8899-AABBCCDDEEFF}"}}}},
        {"15-byte GUID stays bytes",
         "dn: a\nobjectGUID:: ABEiM0RVZneImaq7zN3u\n\n",
         {{{"dn", "a"}, {"objectGUID", "\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE"s}}}},
        {"plain objectSid text is not converted",
         "dn: a\nobjectSid: S-1-5\n\n",
         {{{"dn", "a"}, {"objectSid", "S-1-5"}}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.ldif), c.records);
    }
}

TEST(LdifReaderTest, RefusesBrokenLines)
{
    // An empty name is a length error, while a missing space after the colon is a format error,
    // although "sn:" with nothing behind it is accepted above. The last two messages lack the
    // "SearchLdap:" prefix; they come up while an objectSid value is converted.
    const struct
    {
        std::string ldif;
        const char* error;
    } cases[] = {
        {"dn: a\n:\n\n", "SearchLdap: attributeName has bad length"},
        {"dn: a\n\t\n\n", "SearchLdap: attributeName has bad length"},
        {"dn: a\ncn:value\n\n", "SearchLdap: attributeName has bad format"},
        {"dn: a\ncn:: Y$Jj\n\n", "SearchLdap: decode_base64 failed"},
        {"dn: a\nobjectSid:: AgAAAAAAAAU=\n\n", "Unknown version"},
        {"dn: a\nobjectSid:: AQMAAAAAAAUVAAAA\n\n", "Unexpected end of stream"},
    };
    for (const auto& c : cases)
        EXPECT_THAT([&] { Read(c.ldif); }, ThrowsMessage<std::runtime_error>(c.error)) << c.ldif;
}

TEST(LdifReaderTest, KeepsRecordsFinishedBeforeAnError)
{
    std::vector<LdapRecord> records;
    CLdifReader reader(records);
    // "broken" itself must not throw: the next line could still be a continuation of it, so it is
    // judged only once the following line arrives.
    for (const char* line : {"dn: a", "", "dn: b", "broken"})
        reader.AddLine(line);
    EXPECT_THROW(reader.AddLine(""), std::runtime_error);
    // Only the closed block is there; the half-read "dn: b" is not handed over.
    EXPECT_EQ(records, (std::vector<LdapRecord>{{{"dn", "a"}}}));
}

TEST(LdapEscapingTest, FilterAndNameValues)
{
    // Filter values use a backslash and two hex digits, so `*` becomes \2a and `(` becomes \28.
    EXPECT_EQ(EscapeFilterValue("we*ird(x)\\"), "we\\2aird\\28x\\29\\5c");
    // The length 3 keeps the zero byte in the input; without it the string would be just "a".
    EXPECT_EQ(EscapeFilterValue(std::string("a\0b", 3)), "a\\00b");
    EXPECT_EQ(EscapeFilterValue("plain name"), "plain name");
    EXPECT_EQ(EscapeDistinguishedNameValue("Smith, John"), "Smith\\, John");
    // `#` is escaped here at the start and the space at the end; the inner space of "Smith, John"
    // above stays bare.
    EXPECT_EQ(EscapeDistinguishedNameValue("#a+b=c;d<e>\"f\\ "), "\\#a\\+b\\=c\\;d\\<e\\>\\\"f\\\\\\ ");
    EXPECT_EQ(EscapeDistinguishedNameValue(" lead"), "\\ lead");
    // Filter characters pass through unchanged, so neither function can replace the other.
    EXPECT_EQ(EscapeDistinguishedNameValue("we*ird(x)"), "we*ird(x)");
}

}  // namespace
