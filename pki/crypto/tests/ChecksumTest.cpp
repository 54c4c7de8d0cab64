/*
 * Checks the CRC routines and HMAC-SHA1 against fixed answers and against themselves. Work done in
 * pieces must equal work done in one call, whether the pieces are CRC input or parts of a key. The
 * keyed tests share a one-shot helper that returns the MAC as hex.
 */
#include "pki/crypto/Checksums.h"
#include "pki/crypto/HmacSha1.h"
#include "pki/testing/Hex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace Brix::Pki
{
namespace
{

using Testing::ToHex;

TEST(ChecksumTest, CrcCheckValues)
{
    const char* digits = "123456789";
    EXPECT_EQ(Crc32Update(digits, 9, 0), 0xCBF43926u);
    // The result of one call is the seed of the next, so a split at any point such as 4 + 5 digits
    // gives the same CRC.
    EXPECT_EQ(Crc32Update(digits + 4, 5, Crc32Update(digits, 4, 0)), 0xCBF43926u);
    EXPECT_EQ(Crc32Update(digits, 0, 0x1234u), 0x1234u);
    // The starting value is the caller's choice and changes the result, so both ends of an
    // exchange must agree on it.
    EXPECT_EQ(Crc16Ccitt(digits, 9, 0xFFFF), 0x29B1);
    EXPECT_EQ(Crc16Ccitt(digits, 9, 0), 0x31C3);
}

std::string Mac(const std::string& key, const std::string& message)
{
    uint8_t mac[20];
    EXPECT_TRUE(HmacSha1(key.data(), key.size(), message.data(), message.size(), mac, sizeof mac));
    return ToHex(mac, sizeof mac);
}

TEST(ChecksumTest, HmacSha1KnownAnswers)
{
    const struct
    {
        std::string key;
        std::string message;
        std::string mac;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mac);
        EXPECT_EQ(Mac(c.key, c.message), c.mac);
    }
}

TEST(ChecksumTest, HmacSha1LongKeysInPiecesEqualTheirDigestAsKey)
{
    // HMAC hashes a key longer than SHA-1's 64-byte block and uses the 20-byte digest instead. The
    // pieces reach 60 bytes and then 80, so the limit is crossed inside the third call.
    const std::string key(80, 'k');
    CSha1Context sha1;
    sha1.Init();
    sha1.Update(key.data(), key.size());
    sha1.Final();
    const std::string hashedKey(reinterpret_cast<const char*>(sha1.GetDigest()), 20);

    CHmacSha1Context context;
    HmacSha1Init(&context);
    ASSERT_TRUE(HmacSha1AddKey(&context, key.data(), 30));
    ASSERT_TRUE(HmacSha1AddKey(&context, key.data() + 30, 30));
    ASSERT_TRUE(HmacSha1AddKey(&context, key.data() + 60, 20));
    HmacSha1Update(&context, "counter!", 8);
    // Once message data has gone in, the key is fixed and more of it is refused.
    EXPECT_FALSE(HmacSha1AddKey(&context, "x", 1));
    uint8_t mac[20];
    uint8_t shortMac[8];
    // Copied before finishing, so two results of different size come from the same state. The
    // short MAC is the front of the full one: 8 bytes, 16 hex digits.
    CHmacSha1Context copy = context;
    HmacSha1Final(&context, mac, 20);
    HmacSha1Final(&copy, shortMac, 8);
    EXPECT_EQ(ToHex(mac, 20), Mac(hashedKey, "counter!"));
    EXPECT_EQ(ToHex(shortMac, 8), Mac(hashedKey, "counter!").substr(0, 16));
}

}  // namespace
}  // namespace Brix::Pki
