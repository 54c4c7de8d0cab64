/*
 * Tests the PEM block reader through its two-call protocol: a null buffer with a zero size asks
 * for the length, and a second call decodes into a buffer of that length. Good blocks are compared
 * with the bytes that the separate PemDecode path gives, and damaged text must already be refused
 * by the size query.
 */
#include "pki/chain/ReadPemBlock.h"

#include "pki/chain/testing/ChainFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Brix::Pki
{
namespace
{

/// The decoded block, asked for its size first as callers do; empty on failure.
std::vector<uint8_t> Read(int32_t type, const std::string& text, bool* ok)
{
    // The size has to start at 0, because a null buffer with a nonzero size is refused, as the
    // last test shows.
    size_t size = 0;
    *ok = ReadPemBlock(type, text.data(), text.size(), nullptr, &size);
    if (!*ok)
        return {};
    std::vector<uint8_t> buffer(size);
    *ok = ReadPemBlock(type, text.data(), text.size(), buffer.data(), &size);
    // Trims to the size the second call reports, and drops the whole buffer on failure so that no
    // partly written bytes reach a test.
    buffer.resize(*ok ? size : 0);
    return buffer;
}

std::string WithCrLf(const std::string& text)
{
    std::string result;
    // Expects text with bare LF endings; an existing CR LF would become CR CR LF.
    for (char c : text)
        result += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return result;
}

TEST(ReadPemBlockTest, DecodesTheBlockOfTheType)
{
    const std::string certificate = Testing::ReadChainFile("leaf.pem");
    const ByteArray der = Testing::LoadDer("leaf.pem");
    const std::vector<uint8_t> expected(der.Data(), der.Data() + der.Length());
    bool ok = false;
    EXPECT_EQ(Read(0, certificate, &ok), expected);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Read(0, WithCrLf(certificate), &ok), expected);
    EXPECT_TRUE(ok);
    // The key file holds a block of its own type only.
    const std::string key = Testing::ReadChainFile("leaf.key");
    EXPECT_FALSE(Read(3, key, &ok).empty());
    EXPECT_TRUE(ok);
    // The key block comes first here, so the reader must pass over a block of another type to
    // reach the certificate.
    EXPECT_TRUE(Read(0, key + certificate, &ok) == expected && ok);
}

TEST(ReadPemBlockTest, RefusesMalformedBlocksAndBadArguments)
{
    const std::string certificate = Testing::ReadChainFile("leaf.pem");
    const std::string begin = "-----BEGIN CERTIFICATE-----";
    std::string sameLine = certificate;
    // The BEGIN line has 27 characters, so index 27 is its line feed. Erasing it joins the first
    // base64 line to the header.
    sameLine.erase(begin.size(), 1);
    std::string mixed = certificate;
    // Only the first line ending becomes CR LF, while the rest of the text keeps LF.
    mixed.insert(begin.size(), "\r");
    std::string badBase64 = certificate;
    // Index 32 is the fifth base64 character, after the line feed at 27, and '!' is outside the
    // Base64 alphabet.
    badBase64[begin.size() + 5] = '!';
    const struct
    {
        const char* Name;
        int32_t Type;
        std::string Text;
    } cases[] = {
        {"certificate asked for a private key", 3, certificate},
        {"base64 on the BEGIN line", 0, sameLine},
        {"CR LF after BEGIN, LF before END", 0, mixed},
        {"bad base64", 0, badBase64},
        {"type out of range", 6, certificate},
        {"negative type", -1, certificate},
        {"too short", 0, "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----"},
        {"no END line", 0, certificate.substr(0, certificate.find("-----END"))},
    };
    for (const auto& c : cases)
    {
        size_t size = 0;
        EXPECT_FALSE(ReadPemBlock(c.Type, c.Text.data(), c.Text.size(), nullptr, &size)) << c.Name;
    }

    size_t size = 0;
    EXPECT_FALSE(ReadPemBlock(0, nullptr, 10, nullptr, &size));
    ASSERT_TRUE(ReadPemBlock(0, certificate.data(), certificate.size(), nullptr, &size));
    std::vector<uint8_t> buffer(size);
    // The buffer really holds the full size and only the stated size is one short, so the refusal
    // must come from the stated size.
    size_t small = size - 1;
    EXPECT_FALSE(ReadPemBlock(0, certificate.data(), certificate.size(), buffer.data(), &small));
    size_t nonZero = 1;
    EXPECT_FALSE(ReadPemBlock(0, certificate.data(), certificate.size(), nullptr, &nonZero));
}

}  // namespace
}  // namespace Brix::Pki
