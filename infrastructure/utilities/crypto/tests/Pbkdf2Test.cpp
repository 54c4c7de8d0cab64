/*
 * Checks key derivation against known vectors and against the HMAC rule for long passwords, then
 * the errors for unsupported algorithms and short keys. Derived keys are raw bytes, so they are
 * turned into lower-case hexadecimal before being compared with the expected text.
 */
#include "infrastructure/utilities/crypto/Pbkdf2.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "pki/crypto/Sha256.h"

namespace
{

std::string Hex(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    // The unsigned type matters: with a signed char, a byte such as 0xE3 would be negative and c
    // >> 4 would index before the table.
    for (unsigned char c : bytes)
    {
        text += kDigits[c >> 4];
        text += kDigits[c & 15];
    }
    return text;
}

TEST(Pbkdf2Test, PublishedVectors)
{
    // The lengths cover block handling too: 25 bytes of SHA-1 output need one whole 20-byte block
    // and 5 bytes of a second, and 64 bytes of SHA-256 need two blocks.
    const struct
    {
        bool sha256;
        std::string password;
        std::string salt;
        uint32_t iterations;
        size_t length;
        std::string key;
    } cases[] = {
        {false, "password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {false, "password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
        {false, "password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {false, "passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {true, "passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c7"
         "1b845b1e3"
         "0bd509112041d3a19783"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        const std::string key = c.sha256 ? Pbkdf2Sha256(c.password, c.salt, c.iterations, c.length)
                                         : Pbkdf2Sha1(c.password, c.salt, c.iterations, c.length);
        EXPECT_EQ(Hex(key), c.key);
    }
}

TEST(Pbkdf2Test, PasswordLongerThanTheBlockIsReplacedByItsDigest)
{
    // HMAC-SHA-256 has a 64-byte block, so a key of 100 bytes is first hashed to 32. Passing that
    // digest as the password must give the same result.
    const std::string password(100, 'k');
    std::string digest(32, '\0');
    Brix::Pki::Sha256(password.data(), password.size(), reinterpret_cast<uint8_t*>(digest.data()),
                      digest.size());
    EXPECT_EQ(Pbkdf2Sha256(password, "salt", 3, 40), Pbkdf2Sha256(digest, "salt", 3, 40));
    EXPECT_NE(Pbkdf2Sha256(password, "salt", 3, 40), Pbkdf2Sha256(password.substr(1), "salt", 3, 40));
}

TEST(Pbkdf2Test, RejectsOtherAlgorithmsAndShortKeys)
{
    using testing::ThrowsMessage;
    EXPECT_THAT([] { HashPassword::Pbkdf2(0, "p", "s", 1, 32); },
                ThrowsMessage<std::runtime_error>("HashPassword::Pbkdf2: Hash algorithm allocation failed"));
    EXPECT_THAT([] { HashPassword::Pbkdf2(1, "p", "s", 1, 32); },
                ThrowsMessage<std::runtime_error>("HashPassword::Pbkdf2: Unsupported hash algorithm"));
    // A key may not be shorter than the digest: SHA-256 yields 32 bytes, so 31 is the largest
    // length refused.
    EXPECT_THAT([] { Pbkdf2Sha256("p", "s", 1, 31); },
                ThrowsMessage<std::runtime_error>(
                    "HashPassword::Pbkdf2: Hash size is bigger than derived key length"));
}

}  // namespace
