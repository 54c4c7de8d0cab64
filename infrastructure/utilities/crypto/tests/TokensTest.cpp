/*
 * Checks the form and variety of generated token texts, the digest used for refresh tokens with
 * its hasher, and the default lifetimes. Expected digests are sampled at a few bytes instead of
 * compared whole.
 */
#include "infrastructure/utilities/crypto/Tokens.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace Brix::Security::Server;

TEST(TokensTest, TextsAre64AlphabetCharactersAndDiffer)
{
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i)
    {
        const std::string token = GenerateTokenText();
        ASSERT_EQ(token.size(), 64u);
        EXPECT_EQ(token.find_first_not_of(alphabet), std::string::npos) << token;
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(TokensTest, DigestIsRawSha256)
{
    // The SHA-256 of empty input is a well-known constant that starts with e3 b0 and ends with 55.
    const auto empty = GenerateRefreshTokenHash("");
    EXPECT_EQ(empty[0], 0xe3);
    EXPECT_EQ(empty[1], 0xb0);
    EXPECT_EQ(empty[31], 0x55);
    const auto abc = GenerateRefreshTokenHash("abc");
    EXPECT_EQ(abc[0], 0xba);
    EXPECT_EQ(abc[31], 0xad);
    EXPECT_EQ(GenerateRefreshTokenHash("abc"), abc);
    EXPECT_EQ(TokenDigestHasher()(abc), TokenDigestHasher()(GenerateRefreshTokenHash("abc")));
    // Different digests may share a hash value in general; this holds because both inputs are
    // fixed.
    EXPECT_NE(TokenDigestHasher()(abc), TokenDigestHasher()(empty));
}

TEST(TokensTest, DefaultLifetimes)
{
    const CTokenLifetimes lifetimes;
    // count() gives bare ticks, so changing a duration's unit breaks these checks even if the time
    // span stays equal.
    EXPECT_EQ(lifetimes.tokenLifetime.count(), 1800000000000);
    EXPECT_EQ(lifetimes.longLifetime.count(), 864000000000000);
    EXPECT_EQ(lifetimes.shortLifetime.count(), 30000000000);
}
