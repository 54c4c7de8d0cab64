/*
 * Pins down the accepted forms of address literals, the splitting of text into checked parts, and
 * the conversions between UTF-8 and wide text. Many cases record lenient behaviour that callers
 * may see, such as a trailing dot in an IPv4 text or a masked character, so a change in these
 * results is a change of contract. The wide cases use code points above 0xFFFF in one wchar_t and
 * so need a 32-bit wchar_t.
 */
#include "infrastructure/utilities/TextChecks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "infrastructure/utilities/WideText.h"

namespace Brix::Common::Library
{
namespace
{

TEST(TextChecksTest, Ipv4Literals)
{
    // Three numbers pass only with a dot after the last one: "1.2.3." is accepted and "1.2.3" is
    // not. Leading zeros are allowed.
    const struct
    {
        const char* text;
        bool expected;
    } cases[] = {{"10.0.0.1", true}, {"256.1.1.1", false},  {"1.2.3", false},     {"1.2.3.", true},
                 {"1..2.3", false},  {"01.02.03.04", true}, {"1.2.3.4.5", false}, {"a.b.c.d", false}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(IsIpv4Text(c.text), c.expected) << c.text;
        EXPECT_EQ(IsIpAddressText(c.text), c.expected) << c.text;
    }
}

TEST(TextChecksTest, Ipv6Literals)
{
    // A "::" may appear once and stands for the omitted groups; without it all eight are required.
    // A group has at most four hex digits, and an embedded IPv4 tail must have all four numbers.
    const struct
    {
        const char* text;
        bool expected;
    } cases[] = {{"::1", true},
                 {"fe80::1", true},
                 {"2001:db8::ffff", true},
                 {"1:2:3:4:5:6:7:8", true},
                 {"1:2:3:4:5:6:7", false},
                 {"1::2::3", false},
                 {":1::2", false},
                 {"1:2::3:", false},
                 {"::ffff:10.0.0.1", true},
                 {"::ffff:10.0.0", false},
                 {"12345::1", false},
                 {"host.example", false},
                 {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsIpv6Text(c.text), c.expected) << c.text;
    EXPECT_TRUE(IsIpAddressText("fe80::1"));
}

TEST(TextChecksTest, SplitCountsAndLimitsParts)
{
    const PartChecker any = [](const std::string&, size_t, size_t, size_t) { return true; };
    // The text has three parts, so a 2 in either of the two arguments after the checker makes the
    // call fail even though the checker accepts everything.
    EXPECT_TRUE(SplitAndCheckParts("a,b,c", ',', any, 3, -1, 0, -1));
    EXPECT_FALSE(SplitAndCheckParts("a,b,c", ',', any, 2, -1, 0, -1));
    EXPECT_FALSE(SplitAndCheckParts("a,b,c", ',', any, -1, 2, 0, -1));
    EXPECT_TRUE(SplitAndCheckParts("a,b,c", ',', any, 2, -1, 0, 3)) << "only a,b is split";
    // A separator at a part's first position belongs to the part.
    std::vector<std::string> parts;
    const PartChecker collect = [&](const std::string& text, size_t start, size_t end, size_t)
    {
        parts.push_back(text.substr(start, end - start));
        return true;
    };
    // The comma at 0 opens the first part and the one at 2 ends it, giving ",a"; the comma at 3
    // then opens the next part, giving ",b".
    SplitAndCheckParts(",a,,b", ',', collect, -1, -1, 0, -1);
    EXPECT_THAT(parts, testing::ElementsAre(",a", ",b"));
}

TEST(TextChecksTest, FourByteSequencesAreMasked)
{
    // The four bytes form one character and so give one asterisk, not four.
    EXPECT_EQ(MaskFourByteUtf8("a\xF0\x9F\x98\x80z"), "a*z");
    EXPECT_EQ(MaskFourByteUtf8("\xC3\xA9\xE2\x82\xAC"), "\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(MaskFourByteUtf8("x\xE2"), "x\xE2") << "a cut-off sequence is copied as far as it goes";
}

TEST(WideTextTest, Utf32ToUtf8)
{
    // U+1F600 would take four bytes and is masked, 0x200000 exceeds the 21 bits that four bytes
    // can carry and is dropped, and a surrogate vanishes while its neighbours stay.
    const struct
    {
        std::wstring text;
        std::string expected;
    } cases[] = {{L"\u00E9", "\xC3\xA9"},
                 {std::wstring(1, static_cast<wchar_t>(0x1F600)), "*"},
                 {std::wstring(1, static_cast<wchar_t>(0x200000)), ""},
                 {std::wstring{L'a', static_cast<wchar_t>(0xD800), L'b'}, "ab"},
                 {L"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(Utf32ToUtf8String(c.text), c.expected);
}

TEST(WideTextTest, EncoderStopsBeforeACharacterThatDoesNotFit)
{
    char buffer[3];
    // The "a", two bytes for U+00E9 and the terminator need four bytes, one more than the buffer
    // has. Running out of room still returns true, so the result does not tell a caller that text
    // was cut.
    EXPECT_TRUE(EncodeUtf32ToUtf8(L"a\u00E9", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "a");
    const wchar_t tooLarge[] = {L'x', static_cast<wchar_t>(-1), L'y', 0};
    char large[8];
    // A value that cannot be encoded does return false, with the text before it kept and
    // terminated.
    EXPECT_FALSE(EncodeUtf32ToUtf8(tooLarge, large, sizeof large));
    EXPECT_STREQ(large, "x");
}

TEST(WideTextTest, Utf8ToWideLenient)
{
    // 0xC3 announces a second byte, but 0x28 is no continuation byte, so 0xC3 is taken as a
    // character of its own and the notice is appended.
    EXPECT_EQ(Utf8ToWideLenient("\xC3\x28"), L"\u00C3( (non utf-8 characters were found)");
    EXPECT_THAT(
        [] { Utf8ToWideLenient("\x80"); },
        testing::ThrowsMessage<std::runtime_error>("UCS characters greater than 0x1FFFFF are not supported"));
    EXPECT_THAT([] { Utf8ToWideLenient("\xE2\x82"); },
                testing::ThrowsMessage<std::runtime_error>("Input string is not long enough"));
}

}  // namespace
}  // namespace Brix::Common::Library
