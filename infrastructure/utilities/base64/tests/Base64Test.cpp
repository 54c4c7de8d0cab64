/*
 * Checks the Base64 string functions against fixed pairs, a round trip and bad input, and the
 * buffer encoder against its size protocol. The string cases go through both layers, since the
 * string functions call the buffer functions.
 */
#include "infrastructure/utilities/base64/Base64.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using Brix::Common::Library::DecodeBase64;
using Brix::Common::Library::EncodeBase64;
using testing::ThrowsMessage;

TEST(Base64Test, EncodesWithPadding)
{
    const struct
    {
        std::string bytes;
        std::string text;
    } cases[] = {{"", ""},
                 {std::string(1, '\0'), "AA=="},
                 {"ab", "YWI="},
                 {"abc", "YWJj"},
                 {"any carnal pleasure.", "YW55IGNhcm5hbCBwbGVhc3VyZS4="},
                 {std::string("\xff\xfe\x00\x01", 4), "//4AAQ=="}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EncodeBase64(c.bytes), c.text);
        EXPECT_EQ(DecodeBase64(c.text), c.bytes);
    }
}

// 256 bytes are 85 groups of three and one byte over, so this text also ends in padding. The line
// break appended after the last piece follows the "=" signs, where decoding has already stopped.
TEST(Base64Test, RoundTripsEveryByteValueAndSkipsLineBreaks)
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    const std::string text = EncodeBase64(bytes);
    EXPECT_EQ(DecodeBase64(text), bytes);
    std::string broken;
    for (size_t i = 0; i < text.size(); i += 64)
        broken += text.substr(i, 64) + "\r\n";
    EXPECT_EQ(DecodeBase64(broken), bytes);
    EXPECT_EQ(DecodeBase64(" YW\tJj "), "abc");
}

TEST(Base64Test, RejectsCharactersOutsideTheAlphabet)
{
    // The bad character stands inside a group, after a complete group, and as "-", which the
    // standard alphabet lacks.
    for (const std::string text : {"YW#j", "YWJj!", "Y-Jj"})
    {
        SCOPED_TRACE(text);
        EXPECT_THAT([&] { DecodeBase64(text); },
                    ThrowsMessage<std::runtime_error>("DecodeBase64: decode_base64 failed to decode data"));
    }
}

TEST(Base64Test, BufferEncoderReportsTheSizeItNeeds)
{
    uint64_t size = 0;
    EXPECT_FALSE(Base64Encode("abcd", 4, nullptr, 0, &size));
    EXPECT_EQ(size, 4u * 2 + 2);
    // Nine bytes would hold the eight characters and the zero, yet the encoder insists on the ten
    // it reported.
    char small[9];
    EXPECT_FALSE(Base64Encode("abcd", 4, small, sizeof small, &size));
    EXPECT_FALSE(Base64Encode(nullptr, 4, small, sizeof small, &size));
    EXPECT_EQ(size, 0u);
    char out[10];
    EXPECT_TRUE(Base64Encode("abcd", 4, out, sizeof out, &size));
    EXPECT_STREQ(out, "YWJjZA==");
    EXPECT_EQ(size, 9u);
}
