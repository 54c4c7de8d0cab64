/*
 * Feeds PEM texts to PemDecode and compares the decoded bytes with known content. Text turns a
 * string into the ByteArray input, and Decode wraps the call and turns the output back into a
 * string. Small inline blocks cover markers, line breaks and Base64 errors, and a fixture pair
 * covers a real certificate.
 */
#include "pki/certificates/PemDecode.h"
#include "pki/testing/TestData.h"

#include <gtest/gtest.h>

#include <string>

namespace Brix::Pki
{
namespace
{

ByteArray Text(const std::string& text)
{
    // The length is passed explicitly, so a NUL inside the string reaches the decoder instead of
    // ending the input.
    ByteArray bytes;
    bytes.Assign(static_cast<int64_t>(text.size()), text.data());
    return bytes;
}

bool Decode(const char* label, const std::string& text, std::string& decoded)
{
    // On failure the caller's string is left as it was; only a successful decode assigns it.
    ByteArray output;
    if (!PemDecode(label, Text(text), output))
        return false;
    decoded.assign(reinterpret_cast<const char*>(output.Data()), static_cast<size_t>(output.Length()));
    return true;
}

TEST(PemDecodeTest, DecodesTheFirstBlockWithTheLabel)
{
    struct Case
    {
        std::string Text;
        const char* Label;
        bool Decodes;
        std::string Content;
    };
    // SGVsbG8= is "Hello" and may be split across lines, as in the CRLF row. When two blocks share
    // a label the first wins, giving "Hi". An END line ahead of BEGIN does not close the block, an
    // empty body fails, and SGVsbG8 without its padding is seven characters, not whole groups of
    // four. The last row needs the explicit length 1 to keep its leading NUL, which makes an
    // otherwise good text fail.
    const Case cases[] = {
        {"-----BEGIN CERTIFICATE-----\nSGVsbG8=\n-----END CERTIFICATE-----\n", "CERTIFICATE", true, "Hello"},
        {"-----BEGIN CERTIFICATE-----\r\nSGVs\r\nbG8=\r\n-----END CERTIFICATE-----\r\n", "CERTIFICATE", true,
         "Hello"},
        {"text before\n-----BEGIN CERTIFICATE-----\nSGVsbG8=\n-----END CERTIFICATE-----\ntext after",
         "CERTIFICATE", true, "Hello"},
        {"-----BEGIN CERTIFICATE-----\nSGk=\n-----END CERTIFICATE-----\n"
         "-----BEGIN CERTIFICATE-----\nSGVsbG8=\n-----END CERTIFICATE-----\n",
         "CERTIFICATE", true, "Hi"},
        {"-----BEGIN CERTIFICATE-----\nSGVsbG8=\n-----END CERTIFICATE-----\n", "X509 CRL", false, ""},
        {"-----END CERTIFICATE-----\n-----BEGIN CERTIFICATE-----\nSGVsbG8=\n", "CERTIFICATE", false, ""},
        {"-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n", "CERTIFICATE", false, ""},
        {"-----BEGIN CERTIFICATE-----\nSGV$bG8=\n-----END CERTIFICATE-----\n", "CERTIFICATE", false, ""},
        {"-----BEGIN CERTIFICATE-----\nSGVsbG8\n-----END CERTIFICATE-----\n", "CERTIFICATE", false, ""},
        {std::string("\0", 1) + "-----BEGIN CERTIFICATE-----\nSGVsbG8=\n-----END CERTIFICATE-----\n",
         "CERTIFICATE", false, ""},
    };
    for (const Case& c : cases)
    {
        std::string decoded;
        EXPECT_EQ(Decode(c.Label, c.Text, decoded), c.Decodes) << c.Text;
        if (c.Decodes)
        {
            EXPECT_EQ(decoded, c.Content) << c.Text;
        }
    }
}

TEST(PemDecodeTest, Base64OnTheMarkerLineLosesItsFirstCharacter)
{
    std::string decoded;
    // "SGVsbG8=" without its first character is no longer whole Base64 groups.
    EXPECT_FALSE(
        Decode("CERTIFICATE", "-----BEGIN CERTIFICATE-----SGVsbG8=\n-----END CERTIFICATE-----", decoded));
    // A null label is refused with false, whatever the text holds.
    ByteArray output;
    EXPECT_FALSE(PemDecode(nullptr, Text("x"), output));
}

TEST(PemDecodeTest, CertificateFixtureDecodesToItsDer)
{
    const std::vector<uint8_t> pem = Testing::ReadTestData("rsa-2048.pem");
    const std::vector<uint8_t> der = Testing::ReadTestData("rsa-2048.der");
    ByteArray output;
    ASSERT_TRUE(PemDecode("CERTIFICATE", Testing::ToByteArray(pem), output));
    // Compares length and content, so missing or extra trailing bytes would fail too.
    EXPECT_TRUE(output.Equals(static_cast<int64_t>(der.size()), der.data()));
}

}  // namespace
}  // namespace Brix::Pki
