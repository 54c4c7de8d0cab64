/*
 * Verifies the MD2 digest against published values and against itself. Helpers run the whole
 * sequence of Init, Update and Final and return the digest as hex text, so tests can vary how the
 * input is split. The remaining tests drive a context by hand to check refused arguments and reuse
 * after Final.
 */
#include "infrastructure/platform/Md2.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
std::string Hex(const uint8_t* digest)
{
    std::string text;
    char byte[3];
    for (int i = 0; i < 16; ++i)
    {
        std::snprintf(byte, sizeof byte, "%02x", digest[i]);
        text += byte;
    }
    return text;
}

// piece must not be 0, or the position would never advance. Empty data skips Update altogether,
// and the last piece is cut to what remains.
std::string Md2InPieces(const std::string& data, size_t piece)
{
    CMd2Context context;
    EXPECT_EQ(CMd2Context::Init(&context), 0);
    for (size_t at = 0; at < data.size(); at += piece)
        CMd2Context::Update(&context, data.data() + at, std::min(piece, data.size() - at));
    uint8_t digest[16];
    EXPECT_EQ(CMd2Context::Final(&context, digest, sizeof digest), 0);
    return Hex(digest);
}

std::string Md2(const std::string& data)
{
    return Md2InPieces(data, data.empty() ? 1 : data.size());
}

struct Vector
{
    const char* input;
    const char* digest;
};

// RFC 1319's test suite: padding of 16 (empty), 15, 13, 2, 6, 2 and 16 bytes
// (80 bytes, an exact multiple of the block).
const Vector kVectors[] = {
    {"", "8350e5a3e24c153df2275c9f80692773"},
    {"a", "32ec01ec4a6dac72c0ab96fb34c0b5d1"},
    {"abc", "da853b0d3f88d99b30283a69e6ded6bb"},
    {"message digest", "ab4f496bfb2a530b219ff33031fe06b0"},
    {"abcdefghijklmnopqrstuvwxyz", "4e8ddff3650292ab5a4108c3aa47940b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "da33def2a42df13975352846c30338cd"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "d5976f79d83d3a0dc9806c3c66f3efd8"},
};

TEST(Md2, MatchesTheReferenceDigests)
{
    for (const Vector& vector : kVectors)
        EXPECT_EQ(Md2(vector.input), vector.digest) << '"' << vector.input << '"';
}

TEST(Md2, PiecesOfEverySizeGiveTheSameDigest)
{
    std::string data;
    // Multiplying by the odd number 37 gives 100 distinct byte values, many of them outside ASCII.
    for (int i = 0; i < 100; ++i)
        data += static_cast<char>(i * 37 + 11);
    // The lengths lie around the 16-byte block: just under, exact, just over, and several blocks.
    // Every split must leave the same digest, wherever it crosses a block edge.
    for (size_t length : {15u, 16u, 17u, 32u, 33u, 100u})
    {
        const std::string prefix = data.substr(0, length);
        const std::string whole = Md2(prefix);
        for (size_t piece = 1; piece <= length; ++piece)
            EXPECT_EQ(Md2InPieces(prefix, piece), whole) << "length " << length << ", piece " << piece;
    }
    EXPECT_EQ(Md2InPieces(kVectors[6].input, 7), kVectors[6].digest);
}

TEST(Md2, FinalChecksItsArguments)
{
    CMd2Context context;
    ASSERT_EQ(CMd2Context::Init(&context), 0);
    CMd2Context::Update(&context, "abc", 3);
    uint8_t output[16];
    // A known fill shows whether a refused Final wrote anything.
    std::memset(output, 0xAB, sizeof output);
    // A digest needs 16 bytes, so 15 is refused with 2; null arguments give 1.
    EXPECT_EQ(CMd2Context::Final(&context, output, 15), 2);
    for (uint8_t byte : output)
        EXPECT_EQ(byte, 0xAB);
    EXPECT_EQ(CMd2Context::Final(nullptr, output, 16), 1);
    EXPECT_EQ(CMd2Context::Final(&context, nullptr, 16), 1);
    EXPECT_EQ(CMd2Context::Init(nullptr), 1);
    // The refused calls left the computation as it was.
    EXPECT_EQ(CMd2Context::Final(&context, output, 16), 0);
    EXPECT_EQ(Hex(output), "da853b0d3f88d99b30283a69e6ded6bb");
}

TEST(Md2, InitStartsAFreshDigest)
{
    CMd2Context context;
    CMd2Context::Init(&context);
    CMd2Context::Update(&context, "some earlier data", 17);
    uint8_t digest[16];
    CMd2Context::Final(&context, digest, sizeof digest);
    // The context has already been finished; Init must drop its old state, or the digest of "abc"
    // would differ.
    CMd2Context::Init(&context);
    CMd2Context::Update(&context, "abc", 3);
    CMd2Context::Final(&context, digest, sizeof digest);
    EXPECT_EQ(Hex(digest), "da853b0d3f88d99b30283a69e6ded6bb");
}
}  // namespace
