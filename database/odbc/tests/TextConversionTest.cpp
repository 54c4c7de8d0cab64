#include <gtest/gtest.h>

#include "database/odbc/TextConversion.h"

using namespace Brix::Database::Common::DAL::OdbcOtl;

TEST(TextConversionTest, Utf8ToUtf16DropsInvalidSequences)
{
    const struct
    {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"abc", u"abc"},
        {"caf\xC3\xA9", u"caf\u00e9"},
        {"\xE2\x82\xAC", u"\u20ac"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"a\x80"
         "b",
         u"ab"},  // stray continuation byte
        {"a\xC0\xAF"
         "b",
         u"ab"},  // 0xC0 and its continuation
        {"a\xE0\x80\xAF"
         "b",
         u"ab"},  // overlong three-byte form
        {"a\xED\xA0\x80"
         "b",
         u"ab"},  // surrogate code point
        {"a\xF4\x90\x80\x80"
         "b",
         u"ab"},  // above U+10FFFF
        {"a\xF8"
         "b",
         u"ab"},  // 0xF5-0xFF
        {"a\xC3"
         "bc",
         u"ac"},              // cut short: the breaking byte goes too
        {"a\xE2\x82", u"a"},  // cut short by the end of text
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    }
}

TEST(TextConversionTest, Utf16ToUtf8MarksSurrogatesAndStopsAtZero)
{
    const char16_t units[] = {u'a', 0x00e9, 0x20ac, 0xD83D, 0xDE00, u'b', 0, u'c', 0};
    EXPECT_EQ(Utf16ToUtf8(units), "a\xC3\xA9\xE2\x82\xAC**b");
    EXPECT_EQ(Utf16ToUtf8(units, 2), "a\xC3\xA9");
    EXPECT_EQ(Utf16ToUtf8(units, 8), "a\xC3\xA9\xE2\x82\xAC**b");
}

TEST(TextConversionTest, Utf16PairsToUtf8KeepsWholePairsOnly)
{
    const std::u16string units = u"a\U0001F600b";
    EXPECT_EQ(Utf16PairsToUtf8(units.data(), units.size()),
              "a\xF0\x9F\x98\x80"
              "b");
    // A lone high or low surrogate is marked.
    const char16_t lone[] = {u'x', 0xD83D, u'y', 0xDE00};
    EXPECT_EQ(Utf16PairsToUtf8(lone, 4), "x*y*");
    EXPECT_EQ(Utf16PairsToUtf8(lone, 2), "x*");
}

TEST(TextConversionTest, SupplementaryCharactersAreFoundAndReplaced)
{
    EXPECT_FALSE(ContainsSupplementaryCharacters(""));
    EXPECT_FALSE(ContainsSupplementaryCharacters("caf\xC3\xA9"));
    EXPECT_TRUE(ContainsSupplementaryCharacters("x\xF0\x9F\x98\x80y"));
    // 0xF0 covered by a three-byte sequence already begun is not a lead byte.
    EXPECT_FALSE(ContainsSupplementaryCharacters("\xE2\xF0\xF0"));
    EXPECT_EQ(ReplaceSupplementaryCharacters("x\xF0\x9F\x98\x80y\xF0\x9F\x98\x81"), "x*y*");
    EXPECT_EQ(ReplaceSupplementaryCharacters("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(ReplaceSupplementaryCharacters(""), "");
}
