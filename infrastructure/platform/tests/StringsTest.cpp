/*
 * Pins down the exact results of small text helpers for bytes, UTF-16 and wide characters: bounded
 * copying and appending, formatting, comparing, searching, splitting and number parsing. Many
 * checks sit right at a limit, such as a buffer one character too small or a number one past the
 * range. Sizes of destination buffers include the terminator. Most cases are tables of input and
 * expected result, so a new edge case is a new row.
 */
#include "infrastructure/platform/LocaleObject.h"
#include "infrastructure/platform/Strings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

TEST(StringsTest, BoundedCopiesAlwaysTerminate)
{
    // The size counts the terminator, so size 4 keeps three characters. "abcdef" needs 7, and with
    // 6 it loses its last letter.
    const struct
    {
        size_t size;
        const char* source;
        const char* expected;
    } copies[] = {{4, "abcdef", "abc"}, {7, "abcdef", "abcdef"}, {6, "abcdef", "abcde"}, {1, "abc", ""}};
    for (const auto& c : copies)
    {
        SCOPED_TRACE(c.size);
        char buffer[16];
        // The filler makes a write past the limit visible: the byte at index size must still be
        // 'X' after the copy.
        std::memset(buffer, 'X', sizeof(buffer));
        EXPECT_STREQ(SafeStrCopy(buffer, c.size, c.source), c.expected);
        EXPECT_EQ(buffer[c.size], 'X');
    }

    char untouched[4] = "xyz";
    // With size 0 there is no room even for the terminator, so nothing is written.
    SafeStrCopy(untouched, 0, "abc");
    EXPECT_STREQ(untouched, "xyz");

    char n[8];
    std::memset(n, 'X', sizeof(n));
    // The smaller limit wins: here the count of 2, and in the next call the size of 4, which
    // leaves room for three characters.
    EXPECT_STREQ(SafeStrCopyN(n, sizeof(n), "abcdef", 2), "ab");
    EXPECT_STREQ(SafeStrCopyN(n, 4, "abcdef", 10), "abc");
    EXPECT_STREQ(SafeStrCopyN(n, sizeof(n), "a", 5), "a");
    // A source shorter than the count is padded with zeros: after 'a' come four for the count of 5
    // and then the terminator, which makes six bytes.
    EXPECT_EQ(std::memcmp(n, "a\0\0\0\0\0", 6), 0);
}

TEST(StringsTest, AppendAndPathSlash)
{
    // Three characters and the terminator fill the buffer, so appending changes nothing.
    char full[4] = "abc";
    EXPECT_STREQ(SafeStrAppend(full, sizeof(full), "d"), "abc");
    char room[6] = "ab";
    EXPECT_STREQ(SafeStrAppend(room, sizeof(room), "cdefg"), "abcde");

    // Adding a slash to "/tmp" needs 4 + 1 + 1 = 6 bytes, so with 5 the path stays as it is. A
    // path that already ends in a slash and an empty path are left alone too.
    const struct
    {
        const char* path;
        size_t size;
        const char* expected;
    } slashes[] = {{"/tmp", 5, "/tmp"}, {"/tmp", 6, "/tmp/"}, {"/tmp/", 10, "/tmp/"}, {"", 10, ""}};
    for (const auto& c : slashes)
    {
        SCOPED_TRACE(c.path);
        char buffer[16];
        std::strcpy(buffer, c.path);
        EXPECT_STREQ(PathAppendSlash(buffer, c.size), c.expected);
    }

    // Sizes here count code units and not bytes: five units hold four characters and the
    // terminator.
    char16_t utf16[5] = u"ab";
    EXPECT_EQ(std::u16string(Utf16SafeAppend(utf16, 5, u"cdef")), u"abcd");
    EXPECT_EQ(std::u16string(Utf16SafeCopy(utf16, 3, u"xyz")), u"xy");
    wchar_t wide[4] = L"a";
    EXPECT_STREQ(SafeWideAppend(wide, 4, L"bcd"), L"abc");

    // An array and not a pointer to a literal, because the characters are replaced in place.
    char replace[] = "a/b/c";
    EXPECT_STREQ(StrReplaceChar(replace, '/', '\\'), "a\\b\\c");
}

TEST(StringsTest, HexDigitValues)
{
    // Besides the ends of each valid range, the table holds their direct neighbours: '/' and ':'
    // around the digits, '@' before 'A' and '`' before 'a'. '\xff' is negative where char is
    // signed and must still give -1.
    const std::pair<char, int> cases[] = {{'0', 0},  {'9', 9},  {'a', 10},  {'f', 15},   {'A', 10},
                                          {'F', 15}, {'g', -1}, {'G', -1},  {'/', -1},   {':', -1},
                                          {'@', -1}, {'`', -1}, {'\0', -1}, {'\xff', -1}};
    for (const auto& [c, value] : cases)
        EXPECT_EQ(HexDigitValue(c), value) << static_cast<int>(static_cast<unsigned char>(c));
}

TEST(StringsTest, FormattingIntoFixedBuffers)
{
    char buffer[5];
    // Returns the characters stored, not the length the full text would have had: 4 of 10 here.
    // snprintf would return 10.
    EXPECT_EQ(FormatToBuffer(buffer, sizeof(buffer), "%s", "0123456789"), 4u);
    EXPECT_STREQ(buffer, "0123");
    EXPECT_EQ(FormatToBuffer(buffer, 0, "%d", 1), 0u);
    EXPECT_EQ(FormatToBuffer(buffer, sizeof(buffer), "%d", 42), 2u);
    EXPECT_STREQ(buffer, "42");

    wchar_t wide[5];
    // The wide form also gives the stored count when it cuts the text, where the standard swprintf
    // returns a negative value.
    EXPECT_EQ(FormatToWideBuffer(wide, 5, L"%ls", L"0123456789"), 4u);
    EXPECT_EQ(wide[4], L'\0');
    EXPECT_EQ(FormatToWideBuffer(wide, 5, L"%d", 7), 1u);
    EXPECT_STREQ(wide, L"7");

    char number[32];
    EXPECT_EQ(ULongToText(0xDEADBEEFULL, number, sizeof(number), 16), 0);
    EXPECT_STREQ(number, "deadbeef");
    // The largest 64-bit value, which takes 20 digits and a terminator.
    EXPECT_EQ(ULongToText(18446744073709551615ULL, number, sizeof(number), 10), 0);
    EXPECT_STREQ(number, "18446744073709551615");
    // Size 0 has room for nothing and size 1 only for the terminator, so a single digit already
    // fails.
    EXPECT_NE(ULongToText(5, number, 0, 10), 0);
    EXPECT_NE(ULongToText(5, number, 1, 10), 0);
}

TEST(StringsTest, AsciiCaseInsensitiveComparison)
{
    EXPECT_EQ(StrCaseCmpAscii("ABC", "abc"), 0);
    // In Latin-1 these two bytes are the same letter in both cases, but only A to Z are folded, so
    // they differ.
    EXPECT_NE(StrCaseCmpAscii("\xC4", "\xE4"), 0);
    EXPECT_LT(StrCaseCmpAscii("abc", "abd"), 0);
    EXPECT_GT(StrCaseCmpAscii("abcd", "ABC"), 0);
    // Signed bytes: 0xC4 counts as negative.
    EXPECT_LT(StrCaseCmpAscii("\xC4", "a"), 0);
    EXPECT_EQ(StrNCaseCmpAscii("xyz", "abc", 0), 0);
    EXPECT_EQ(StrNCaseCmpAscii("HELLO world", "hello WORLD!", 11), 0);
    // The first 11 characters match. The twelfth compares the terminator with '!', so the result
    // is no longer 0.
    EXPECT_NE(StrNCaseCmpAscii("HELLO world", "hello WORLD!", 12), 0);
    // The count of 10 goes beyond both texts, and the comparison ends at the terminator.
    EXPECT_EQ(Utf16NCaseCmpAscii(u"ABC\u00C4", u"abc\u00C4", 10), 0);
    EXPECT_NE(Utf16NCaseCmpAscii(u"\u00C4", u"\u00E4", 1), 0);
    // UTF-16 units compare as unsigned values, so 0xFFFF is above 'a', unlike the high bytes
    // above.
    EXPECT_GT(Utf16NCaseCmpAscii(u"\uFFFF", u"a", 1), 0);
}

TEST(StringsTest, BoundedSearch)
{
    const char* text = "abcdef";
    // The match must lie wholly within the bound: "def" starts at 3 and ends after 6 characters,
    // so 5 is too few.
    EXPECT_EQ(StrFindBounded(text, "def", 5), nullptr);
    EXPECT_EQ(StrFindBounded(text, "def", 6), text + 3);
    EXPECT_EQ(StrFindBounded(text, "", 0), text);
    // A bound larger than the text is fine, because the search also stops at the terminator.
    EXPECT_EQ(StrFindBounded(text, "abc", 100), text);
    EXPECT_EQ(StrFindBounded(text, "efg", 100), nullptr);
}

TEST(StringsTest, TokenizerSkipsRunsOfDelimiters)
{
    // Must be a writable array, since the tokenizer works on the text itself. Null as the text in
    // later calls means to go on from the cursor.
    char text[] = ",,a,,b";
    char* cursor = nullptr;
    EXPECT_STREQ(StrTokenize(text, ",", &cursor), "a");
    EXPECT_STREQ(StrTokenize(nullptr, ",", &cursor), "b");
    EXPECT_EQ(StrTokenize(nullptr, ",", &cursor), nullptr);
    EXPECT_EQ(*cursor, '\0');

    char whole[] = "a b";
    // Without delimiters nothing splits the text, so it comes back as one token.
    EXPECT_STREQ(StrTokenize(whole, "", &cursor), "a b");
    EXPECT_EQ(StrTokenize(whole, ",", nullptr), nullptr);
    EXPECT_EQ(StrTokenize(whole, nullptr, &cursor), nullptr);
    char* empty = nullptr;
    EXPECT_EQ(StrTokenize(nullptr, ",", &empty), nullptr);
}

TEST(StringsTest, ThirtyTwoBitNumberParsing)
{
    // "-1" counts as out of range, whereas strtoul alone would wrap it around. "ff" in base 10 has
    // no digits and fails without a range error.
    const struct
    {
        const char* text;
        int result;
        uint32_t value;
        bool rangeError;
    } unsignedCases[] = {
        {"  42", 0, 42, false},      {"4294967295", 0, 4294967295u, false},
        {"4294967296", -1, 0, true}, {"-1", -1, 0, true},
        {"ff", -1, 0, false},        {"0x10", 0, 16, false},
    };
    for (const auto& c : unsignedCases)
    {
        SCOPED_TRACE(c.text);
        uint32_t value = 0;
        // Library functions do not reset errno on success, so an old ERANGE would otherwise spoil
        // the check below.
        errno = 0;
        const int base = std::strncmp(c.text, "0x", 2) == 0 ? 16 : 10;
        EXPECT_EQ(PlatformStrToULong32(c.text, &value, nullptr, base), c.result);
        if (c.result == 0)
        {
            EXPECT_EQ(value, c.value);
        }
        EXPECT_EQ(errno == ERANGE, c.rangeError);
    }

    // Both limits pass and one step beyond either fails. Text after the number is no error: " -17
    // rest" gives -17.
    const struct
    {
        const char* text;
        int result;
        int32_t value;
    } signedCases[] = {{"-2147483648", 0, INT32_MIN},
                       {"2147483647", 0, INT32_MAX},
                       {"2147483648", -1, 0},
                       {"-2147483649", -1, 0},
                       {" -17 rest", 0, -17}};
    for (const auto& c : signedCases)
    {
        SCOPED_TRACE(c.text);
        int32_t value = 0;
        EXPECT_EQ(PlatformStrToLong32(c.text, &value, nullptr, 10), c.result);
        if (c.result == 0)
        {
            EXPECT_EQ(value, c.value);
        }
    }

    const char* bad = "x1";
    char* end = nullptr;
    int32_t value = 0;
    EXPECT_EQ(PlatformStrToLong32(bad, &value, &end, 10), -1);
    // When no number is found, the end pointer is set to the start of the text, so a caller sees
    // that nothing was used up.
    EXPECT_EQ(end, bad);
}

TEST(StringsTest, LengthsAndDuplicates)
{
    EXPECT_EQ(StrLenWithTerminator("abc"), 4u);
    // The accented letter is one UTF-16 unit, so the length is 5, although the same text takes six
    // bytes in UTF-8.
    EXPECT_EQ(Utf16Length(u"h\u00e9llo"), 5u);
    char16_t* copy = Utf16Duplicate(u"copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::u16string(copy), u"copy");
    // The duplicate belongs to the caller and is released with free.
    std::free(copy);
}

TEST(StringsTest, CLocaleObjectParsesWithADot)
{
    locale_t c = CLocaleObject::Get();
    ASSERT_NE(c, static_cast<locale_t>(nullptr));
    // A second call gives the same object, so it is shared and not freed by its users.
    EXPECT_EQ(c, CLocaleObject::Get());
    EXPECT_DOUBLE_EQ(strtod_l("1.5", nullptr, c), 1.5);
}
