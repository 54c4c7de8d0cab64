/*
 * Tests conversions among UTF-8, UTF-16, wide text, the locale's character set and numbered code
 * pages, along with code page lookup and the caching of converters. A global environment sets the
 * locale before the tests run, and the bytes expected from locale conversions depend on it. Tables
 * drive the larger tests, with a trace that identifies the failing row. Checks of the last-error
 * record must directly follow the call they examine, since a later call may overwrite it.
 */
#include "infrastructure/platform/Charset.h"
#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/Threads.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

namespace
{

// The locale's character set is UTF-8 for these tests, as on the servers.
class Utf8LocaleEnvironment : public testing::Environment
{
public:
    void SetUp() override { ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr); }
};

// Registered during static initialisation, ahead of the test run. The framework takes ownership of
// the environment, so nothing here deletes it.
[[maybe_unused]] testing::Environment* const g_locale =
    testing::AddGlobalTestEnvironment(new Utf8LocaleEnvironment);

}  // namespace

TEST(CharsetTest, Utf8AndUtf16RoundTrip)
{
    // Covers UTF-8 sequences of one to four bytes and the empty text. One literal is split before
    // its final e because a hex escape swallows each hex digit that follows, and e is one.
    const char* texts[] = {"plain",
                           "Gr\xC3\xBC\xC3\x9F"
                           "e",
                           "\xE2\x82\xAC 5",
                           "\xF0\x9F\x98\x80 smile",
                           "\xE6\x97\xA5\xE6\x9C\xAC",
                           ""};
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        const std::u16string utf16 = Utf8ToUtf16String(text);
        EXPECT_EQ(Utf16ToUtf8String(utf16.c_str()), text);
        // The locale is UTF-8 here, so its conversions must give the same bytes as the UTF-8 ones.
        EXPECT_EQ(Utf16ToLocaleString(utf16.c_str()), text);
        EXPECT_EQ(LocaleToUtf8String(text), text);
    }
    // Four UTF-8 bytes become the surrogate pair D83D DE00, two UTF-16 units for one character.
    EXPECT_EQ(Utf8ToUtf16String("\xF0\x9F\x98\x80"), std::u16string(u"\U0001F600"));
    // The optional length limits how much of the source is converted, in bytes here and in UTF-16
    // units on the next line.
    EXPECT_EQ(Utf8ToUtf16String("abcdef", 3), u"abc");
    EXPECT_EQ(Utf16ToUtf8String(u"abcdef", 2), "ab");
    EXPECT_EQ(Utf16ToUtf8String(nullptr), "");
    EXPECT_EQ(Utf8ToUtf16String(nullptr), u"");
}

TEST(CharsetTest, UndecodableInputIsDroppedNotTheWholeText)
{
    // A high surrogate without its low half, a low one without its high half, and a high one cut
    // off by the end of the text. Only the lone half is dropped; its neighbours stay.
    const char16_t highAlone[] = {u'a', 0xD800, u'b', 0};
    const char16_t lowAlone[] = {u'/', u't', 0xDC00, u'p', 0};
    const char16_t highAtEnd[] = {u'x', 0xD83D, 0};
    EXPECT_EQ(Utf16ToUtf8String(highAlone), "ab");
    EXPECT_EQ(Utf16ToUtf8String(lowAlone), "/tp");
    EXPECT_EQ(Utf16ToUtf8String(highAtEnd), "x");
    char path[16];
    Utf16ToLocale(lowAlone, path, sizeof(path));
    EXPECT_STREQ(path, "/tp");
    // 0xFF occurs nowhere in UTF-8, and 0xC3 opens a two-byte sequence that the text ends too soon
    // to complete.
    EXPECT_EQ(Utf8ToUtf16String("a\xFF"
                                "b\xC3"),
              u"ab");
}

TEST(CharsetTest, FixedBuffersAreAlwaysTerminated)
{
    char buffer[8];
    std::memset(buffer, 'X', sizeof(buffer));
    // Size 1 has room for the terminator alone.
    Utf16ToLocale(u"abc", buffer, 1);
    EXPECT_STREQ(buffer, "");
    Utf16ToLocale(nullptr, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "");
    Utf16ToLocale(u"abcdefghij", buffer, 4);
    EXPECT_STREQ(buffer, "abc");
    // A character that does not fit whole is left out, not cut in half.
    Utf16ToLocale(u"ab\u20AC", buffer, 5);
    // The euro sign takes three bytes, so the whole text needs 2 + 3 + 1 = 6, one more than the
    // size given.
    EXPECT_STREQ(buffer, "ab");
    // The marker shows that size 0 writes nothing, not even a terminator.
    buffer[0] = 'X';
    Utf16ToLocale(u"abc", buffer, 0);
    EXPECT_EQ(buffer[0], 'X');

    char16_t wide[4];
    LocaleToUtf16("h\xC3\xA9llo", wide, 4);
    EXPECT_EQ(std::u16string(wide), u"h\u00E9l");
    LocaleToUtf16(nullptr, wide, 4);
    EXPECT_EQ(wide[0], 0);
}

TEST(CharsetTest, CodePageRoundTrips)
{
    // Mixes single-byte and double-byte sets with EBCDIC (37), the escape-switched 50220, and
    // UTF-7 and UTF-8 (65000, 65001). Each text must be representable in its code page, because
    // the conversion below runs without substitution.
    const struct
    {
        uint32_t codePage;
        const char16_t* text;
    } cases[] = {
        {1252, u"Caf\u00E9 \u20AC"},
        {1251, u"\u041F\u0440\u0438\u0432\u0435\u0442"},
        {1250, u"\u017Elu\u0165ou\u010Dk\u00FD"},
        {437, u"\u00E9\u00E8 \u2591"},
        {850, u"\u00C5ngstr\u00F6m"},
        {866, u"\u0416\u0443\u043A"},
        {932, u"\u65E5\u672C\u8A9E"},
        {936, u"\u4E2D\u6587"},
        {949, u"\uD55C\uAD6D\uC5B4"},
        {950, u"\u7E41\u9AD4"},
        {20866, u"\u041A\u041E\u0418"},
        {28591, u"\u00FF\u00E0"},
        {28605, u"\u20AC\u0160"},
        {50220, u"\u65E5\u672C abc"},
        {65000, u"a+b \u00E9"},
        {65001, u"\U0001F600 ok"},
        {37, u"EBCDIC 123"},
        {20127, u"ascii only"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.codePage);
        const uint32_t row = CodePageIndexByNumber(c.codePage);
        ASSERT_NE(row, CODE_PAGE_NOT_FOUND);
        char bytes[128];
        const size_t count = Utf16ToCodePage(row, c.text, bytes, sizeof(bytes), 0);
        // The count includes the terminator, so a result of 1 would mean that no character was
        // converted.
        ASSERT_GT(count, 1u) << PlatformGetLastError();
        EXPECT_EQ(std::strlen(bytes) + 1, count);
        char16_t back[128];
        const size_t units = CodePageToUtf16(row, bytes, back, 128);
        ASSERT_GT(units, 1u);
        EXPECT_EQ(std::u16string(back), c.text);
        // Counts are in units of the output: the 65001 text has a surrogate pair and three more
        // units, 6 with the terminator, while its UTF-8 form counts 8 bytes.
        EXPECT_EQ(units, std::u16string(c.text).size() + 1);
    }
}

TEST(CharsetTest, CodePageLookups)
{
    // These pin positions in the code page table, so a row inserted ahead of them changes the
    // expected values.
    const struct
    {
        uint32_t codePage;
        uint32_t row;
    } numbers[] = {{20905, 95}, {1200, CODE_PAGE_NOT_FOUND}, {874, 21}, {20936, 98}, {37, 0}, {65001, 137}};
    for (const auto& c : numbers)
    {
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(CodePageIndexByNumber(c.codePage), c.row);
    }
    // Several names may lead to one row, as ibm850 and CP850 do. A null name is reported as not
    // found.
    const struct
    {
        const char* name;
        uint32_t row;
    } names[] = {{"ibm850", 7},
                 {"CP850", 7},
                 {"DOS-720", CODE_PAGE_NOT_FOUND},
                 {"iso-2022-JP", 116},
                 {"tis-620", 22},
                 {"x-mac-cyrillic", 57},
                 {"IBM-Thai", CODE_PAGE_NOT_FOUND},
                 {"nonsense", CODE_PAGE_NOT_FOUND},
                 {nullptr, CODE_PAGE_NOT_FOUND}};
    for (const auto& c : names)
    {
        SCOPED_TRACE(c.name ? c.name : "null");
        EXPECT_EQ(CodePageIndexByName(c.name), c.row);
    }
    // The argument is a code page number, not a row: 1 is answered like 437, and 720 gives null.
    EXPECT_STREQ(CodePageCharsetName(0), "");
    EXPECT_STREQ(CodePageCharsetName(1), "CP437");
    EXPECT_STREQ(CodePageCharsetName(437), "CP437");
    EXPECT_STREQ(CodePageCharsetName(65001), "UTF-8");
    EXPECT_STREQ(CodePageCharsetName(1252), "CP1252");
    EXPECT_EQ(CodePageCharsetName(720), nullptr);
}

TEST(CharsetTest, CodePageConversionErrors)
{
    const uint32_t cp437 = CodePageIndexByNumber(437);
    char bytes[16];
    // Code page 437 has no euro sign. With the last argument 1 a question mark takes its place, 2
    // bytes with the terminator; with 0 the call fails.
    EXPECT_EQ(Utf16ToCodePage(cp437, u"\u20AC", bytes, sizeof(bytes), 1), 2u);
    EXPECT_STREQ(bytes, "?");
    EXPECT_EQ(Utf16ToCodePage(cp437, u"\u20AC", bytes, sizeof(bytes), 0), 0u);
    EXPECT_EQ(CodePageErrorToResult(PlatformGetLastError()), 7013);
    // One unrepresentable character fails the whole call, even after ab could be converted.
    EXPECT_EQ(Utf16ToCodePage(cp437, u"ab\u20ACc", bytes, sizeof(bytes), 0), 0u);
    EXPECT_EQ(PlatformGetLastError(), 1);

    char16_t units[3];
    // Five characters and the terminator need 6 units but 3 are offered. The result is 0 with
    // error 8, and the output is emptied rather than cut.
    EXPECT_EQ(CodePageToUtf16(cp437, "abcde", units, 3), 0u);
    EXPECT_EQ(PlatformGetLastError(), 8);
    EXPECT_EQ(CodePageErrorToResult(8), 7009);
    EXPECT_EQ(units[0], 0);
    EXPECT_EQ(Utf16ToCodePage(cp437, u"abcde", bytes, 3, 1), 0u);
    EXPECT_EQ(PlatformGetLastError(), 8);

    // A null text or missing output gives error 10, and rows 138 (one past that of 65001) and 4
    // give 95. Bytes that are not UTF-8 give 1, while empty text succeeds with a count of 1 for
    // its terminator.
    const struct
    {
        uint32_t row;
        const char* text;
        size_t size;
        int32_t error;
        size_t result;
    } cases[] = {
        {cp437, nullptr, 4, 10, 0}, {cp437, "a", 0, 10, 0},     {138, "a", 4, 95, 0},
        {4, "a", 4, 95, 0},         {137, "\xFF\xFE", 4, 1, 0}, {cp437, "", 4, 0, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.row);
        // Reset so that the row expecting error 0 does not see the error of the row before it.
        PlatformSetLayerError(0);
        char16_t out[4] = {u'X'};
        EXPECT_EQ(CodePageToUtf16(c.row, c.text, c.size ? out : nullptr, c.size), c.result);
        EXPECT_EQ(PlatformGetLastError(), c.error);
    }
    EXPECT_EQ(CodePageErrorToResult(10), 7010);
    EXPECT_EQ(CodePageErrorToResult(95), 7028);
}

TEST(CharsetTest, ConverterResultCodes)
{
    char out[8];
    // Starts nonzero to show that even a call with refused arguments resets it.
    int used = 7;
    EXPECT_EQ(CharsetConvertEx(nullptr, "UTF-8", "a", 1, out, 8, 1, 0, &used), CHARSET_E_ARGUMENT);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(CharsetConvertEx("UTF-8", "UTF-8", "a", 0, out, 8, 1, 0, nullptr), CHARSET_E_ARGUMENT);
    // The length lies above the signed 32-bit maximum of 2147483647 and far beyond the
    // one-character text, so it must be refused before the text is read.
    EXPECT_EQ(CharsetConvertEx("UTF-8", "UTF-8", "a", 3000000000u, out, 8, 1, 0, nullptr),
              CHARSET_E_TOO_LARGE);
    EXPECT_EQ(CharsetConvertEx("NO-SUCH-SET", "UTF-8", "a", 1, out, 8, 1, 0, nullptr),
              CHARSET_E_NO_CONVERTER);
    // E2 82 are the first two bytes of a three-byte sequence, which is reported as incomplete
    // rather than invalid.
    EXPECT_EQ(CharsetConvertEx("UTF-8", "UTF-16LE", "a\xE2\x82", 3, out, 8, 1, 0, nullptr),
              CHARSET_E_INCOMPLETE);
    // Six letters need 12 bytes in UTF-16LE, and the output has 8.
    EXPECT_EQ(CharsetConvertEx("UTF-8", "UTF-16LE", "abcdef", 6, out, 8, 1, 0, nullptr),
              CHARSET_E_OUTPUT_FULL);
    EXPECT_EQ(CharsetConvertEx("UTF-8", "ISO-8859-1",
                               "a\xFF"
                               "b\xFF",
                               4, out, 8, 1, '#', &used),
              4);
    EXPECT_EQ(std::string(out, 4), "a#b#");
    // A flag, not a count: two bytes were replaced, yet the value is 1.
    EXPECT_EQ(used, 1);
    EXPECT_EQ(CharsetConvertEx("UTF-8", "ISO-8859-1", "abc", 3, out, 8, 1, '#', &used), 3);
    EXPECT_EQ(used, 0);

    // The plain converter keeps what fits and writes no terminator.
    char* end = CharsetConvert("UTF-8", "UTF-8", "abcdef", 6, out, 4, 1);
    EXPECT_EQ(end - out, 4);
    // With no room, or with an unknown character set, nothing is written and the returned end
    // equals the start.
    EXPECT_EQ(CharsetConvert("UTF-8", "UTF-8", "abc", 3, out, 0, 1), out);
    EXPECT_EQ(CharsetConvert("NO-SUCH-SET", "UTF-8", "abc", 3, out, 8, 1), out);
}

TEST(CharsetTest, ConvertersAreCachedPerThread)
{
    void* first = CharsetDescriptorFor("UTF-8", "UTF-16LE");
    // (void*)-1 is the value iconv_open gives on failure, so a null check would miss it.
    EXPECT_NE(first, reinterpret_cast<void*>(-1));
    EXPECT_EQ(CharsetDescriptorFor("UTF-8", "UTF-16LE"), first);
    EXPECT_EQ(CharsetDescriptorFor("NO-SUCH-SET", "UTF-8"), reinterpret_cast<void*>(-1));
    struct Probe
    {
        void* descriptor;
        std::string converted;
    } probe{nullptr, {}};
    // The body captures nothing, as a plain function pointer is needed, so its results travel
    // through the Probe argument. Joining before the checks makes them visible here and keeps
    // probe alive while the thread uses it.
    PlatformThread* thread = PlatformThreadCreate(
        [](void* argument) -> int
        {
            auto* p = static_cast<Probe*>(argument);
            p->descriptor = CharsetDescriptorFor("UTF-8", "UTF-16LE");
            p->converted = Utf16ToUtf8String(u"thread \u00E9");
            return 0;
        },
        &probe);
    PlatformThreadJoin(thread, nullptr);
    EXPECT_NE(probe.descriptor, first);
    EXPECT_EQ(probe.converted, "thread \xC3\xA9");
}

TEST(CharsetTest, WideConversions)
{
    // Mostly the largest value for each length, up to the six-byte form of the older UTF-8 scheme
    // beyond U+10FFFF. The last rows need a 32-bit wchar_t.
    const struct
    {
        wchar_t character;
        size_t bytes;
    } lengths[] = {{0x41, 1}, {0x7FF, 2}, {0xFFFF, 3}, {0x10FFFF, 4}, {0x3FFFFFF, 5}, {0x7FFFFFFF, 6}};
    for (const auto& c : lengths)
    {
        SCOPED_TRACE(static_cast<uint32_t>(c.character));
        const wchar_t text[] = {c.character, 0};
        char out[16];
        EXPECT_EQ(WideToUtf8(text, out, sizeof(out)), c.bytes + 1);
        // A null buffer of size 0 measures: the result is the size to allocate, terminator
        // included.
        EXPECT_EQ(WideToUtf8(text, nullptr, 0), c.bytes + 1);
        EXPECT_EQ(Utf8CharLength(static_cast<uint32_t>(c.character)), c.bytes);
    }
    char four[5];
    EXPECT_EQ(WideToUtf8(L"\U0010FFFF", four, sizeof(four)), 5u);
    EXPECT_EQ(std::string(four), "\xF4\x8F\xBF\xBF");
    char small[3];
    // a, three bytes and the terminator need 5 of the 3 available. The call reports 0 but leaves
    // the part that fits, terminated.
    EXPECT_EQ(WideToUtf8(L"a\u20AC", small, sizeof(small)), 0u);
    EXPECT_STREQ(small, "a");
    EXPECT_EQ(WideToUtf8(nullptr, small, sizeof(small)), 0u);
    char two[2];
    EXPECT_EQ(Utf8EncodeChar(0x20AC, two, 2), 0u);
    EXPECT_EQ(WideToUtf8String(L"\u00E9t\u00E9"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(WideToUtf8String(nullptr), "");

    wchar_t wide[8];
    EXPECT_EQ(Utf8ToWide("h\xC3\xA9llo", wide, 8), 6u);
    EXPECT_STREQ(wide, L"h\u00E9llo");
    EXPECT_EQ(Utf8ToWide("h\xC3\xA9llo", nullptr, 0), 6u);
    // Unlike Utf8ToUtf16String, this stops at the bad byte and returns 0, keeping what came before
    // it.
    EXPECT_EQ(Utf8ToWide("a\xFF"
                         "b",
                         wide, 8),
              0u);
    EXPECT_STREQ(wide, L"a");
    EXPECT_EQ(Utf8ToWide("abcdefghij", wide, 4), 0u);
    EXPECT_STREQ(wide, L"abc");
    EXPECT_EQ(Utf8ToWide(nullptr, wide, 8), 0u);

    // The count leaves out the terminator, unlike that of Utf8ToWide: four characters give 4. Text
    // that is cut to fit still returns its length, and undecodable text gives 0 and an empty
    // result.
    EXPECT_EQ(LocaleToWide("gr\xC3\xBC\xC3\x9F", wide, 8), 4u);
    EXPECT_STREQ(wide, L"gr\u00FC\u00DF");
    EXPECT_EQ(LocaleToWide("abcdefghij", wide, 4), 3u);
    EXPECT_STREQ(wide, L"abc");
    EXPECT_EQ(LocaleToWide("a\xFF", wide, 8), 0u);
    EXPECT_STREQ(wide, L"");
}

TEST(CharsetTest, MultiByteServiceHelpers)
{
    char16_t out[16];
    EXPECT_EQ(PlatformMultiByteToUtf16("abcdef", -1, out, 3, 0), 0u);
    // Length -1 reads up to the terminator and counts it, so six letters measure 7.
    EXPECT_EQ(PlatformMultiByteToUtf16("abcdef", -1, nullptr, 0, 0), 7u);
    EXPECT_EQ(PlatformMultiByteToUtf16("h\xC3\xA9", -1, out, 16, 65001), 3u);  // with the terminator
    EXPECT_EQ(std::u16string(out), u"h\u00E9");
    // An explicit length adds no terminator, so the string below is built from the count.
    EXPECT_EQ(PlatformMultiByteToUtf16("\x82\x8A", 2, out, 16, 437), 2u);
    EXPECT_EQ(std::u16string(out, 2), u"\u00E9\u00E8");

    char bytes[16];
    EXPECT_EQ(PlatformUtf16ToMultiByte(u"h\u00E9", -1, bytes, 16, 65001), 4u);
    EXPECT_STREQ(bytes, "h\xC3\xA9");
    EXPECT_EQ(PlatformUtf16ToMultiByte(u"abc", -1, bytes, 2, 0), 0u);
    // Without a buffer the result is an upper bound for allocation, not the exact size: the 4
    // bytes needed plus at least 32 spare.
    EXPECT_GE(PlatformUtf16ToMultiByte(u"abc", -1, nullptr, 0, 0), 4u + 32u);
    EXPECT_EQ(PlatformUtf16ToMultiByte(u"\u00E9", 1, bytes, 16, 437), 1u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x82);
}
