/*
 * Runs the digest contexts through their plain functions and checks return codes, published
 * answers and the state left between calls. A digest goes through init, update and final on a
 * context the caller owns, while SHAKE absorbs its message and can then be squeezed repeatedly.
 * The checks share one set of codes: 0 for success, 1 for a null pointer that is needed, 2 for an
 * output length that cannot be served. Several tests reuse a context on purpose, because what a
 * refused or finished call leaves behind is part of the contract.
 */
#include "pki/crypto/Md5.h"
#include "pki/crypto/Sha256.h"
#include "pki/crypto/Sha3.h"
#include "pki/crypto/Sha512.h"
#include "pki/testing/Hex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Brix::Pki
{
namespace
{

using Testing::ToHex;

TEST(DigestContextTest, NullPointersAndShortOutputsGiveTheirCodes)
{
    uint8_t out[64] = {};
    CSha256Context sha256;
    CSha512Context sha512;
    CSha3Context sha3;
    CMd5Context md5;
    EXPECT_EQ(Sha256Init(nullptr), 1);
    EXPECT_EQ(Sha512Init(nullptr), 1);
    EXPECT_EQ(Md5Init(nullptr), 1);
    EXPECT_EQ(Sha3_256Init(nullptr), 1);
    EXPECT_EQ(Shake128Init(nullptr), 1);

    // Each row hides its context type and its init and final pair behind one function pointer,
    // which works because the lambdas capture nothing. Every call builds a new context, so a
    // refused final cannot influence the next check of the row.
    const struct
    {
        const char* name;
        int (*final)(uint8_t*, size_t);
        size_t digest;
    } cases[] = {
        {"sha224",
         [](uint8_t* o, size_t s)
         {
             CSha256Context c;
             Sha224Init(&c);
             return Sha224Final(&c, o, s);
         },
         28},
        {"sha256",
         [](uint8_t* o, size_t s)
         {
             CSha256Context c;
             Sha256Init(&c);
             return Sha256Final(&c, o, s);
         },
         32},
        {"sha384",
         [](uint8_t* o, size_t s)
         {
             CSha512Context c;
             Sha384Init(&c);
             return Sha384Final(&c, o, s);
         },
         48},
        {"sha512",
         [](uint8_t* o, size_t s)
         {
             CSha512Context c;
             Sha512Init(&c);
             return Sha512Final(&c, o, s);
         },
         64},
        {"sha512/256",
         [](uint8_t* o, size_t s)
         {
             CSha512Context c;
             Sha512_256Init(&c);
             return Sha512_256Final(&c, o, s);
         },
         32},
        {"md5",
         [](uint8_t* o, size_t s)
         {
             CMd5Context c;
             Md5Init(&c);
             return Md5Final(&c, o, s);
         },
         16},
        {"sha3-224",
         [](uint8_t* o, size_t s)
         {
             CSha3Context c;
             Sha3_224Init(&c);
             return Sha3_224Final(&c, o, s);
         },
         28},
        {"sha3-512",
         [](uint8_t* o, size_t s)
         {
             CSha3Context c;
             Sha3_512Init(&c);
             return Sha3_512Final(&c, o, s);
         },
         64},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The 0xEE filling shows whether a refused call wrote anything. For sha256 a length of 31
        // must give 2 and leave the first byte at 0xEE, then 32 must give 0.
        std::memset(out, 0xEE, sizeof out);
        EXPECT_EQ(c.final(out, c.digest - 1), 2);
        EXPECT_EQ(out[0], 0xEE);
        // A length of 64 is enough for each digest in the table, so the 1 can only come from the
        // null output.
        EXPECT_EQ(c.final(nullptr, 64), 1);
        EXPECT_EQ(c.final(out, c.digest), 0);
    }
    Sha256Init(&sha256);
    // A null message is refused here because its length is 3. With length 0 a null message is
    // accepted, as the SHA-3 tests below show.
    EXPECT_EQ(Sha256Update(&sha256, nullptr, 3), 1);
    EXPECT_EQ(Sha256Final(nullptr, out, 32), 1);
    Sha512Init(&sha512);
    EXPECT_EQ(Sha512Update(&sha512, nullptr, 3), 1);
    Md5Init(&md5);
    EXPECT_EQ(Md5Final(nullptr, out, 16), 1);
    Sha3_256Init(&sha3);
    EXPECT_EQ(Sha3Update(&sha3, nullptr, 1), 1);
    EXPECT_EQ(Sha3Update(nullptr, out, 1), 1);
}

TEST(DigestContextTest, OneShotSha256)
{
    uint8_t out[32];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(Sha256("abc", 3, out, 31), 2);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(Sha256(nullptr, 3, out, 32), 1);
    ASSERT_EQ(Sha256("abc", 3, out, 32), 0);
    EXPECT_EQ(ToHex(out, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Hashes the message with the variant chosen by the init function and squeezes all the output in
// one call. The returned text has two characters for each output byte, so a length of 32 compares
// with 64 digits.
std::string Shake(int (*init)(CSha3Context*), const std::string& message, size_t length)
{
    CSha3Context context;
    init(&context);
    ShakeAbsorb(&context, message.data(), message.size());
    std::vector<uint8_t> out(length);
    EXPECT_EQ(ShakeSqueeze(&context, out.data(), length), 0);
    return ToHex(out.data(), length);
}

TEST(DigestContextTest, ShakeKnownAnswers)
{
    EXPECT_EQ(Shake(&Shake128Init, "", 32),
              "7f9c2ba4e88f827d616045507605853ed73b8093f6efbc88eb1a6eacfa66ef26");
    EXPECT_EQ(Shake(&Shake128Init, "abc", 32),
              "5881092dd818bf5cf8a3ddb793fbcba74097d5c526a6d35f97b83351940f2cc8");
    EXPECT_EQ(Shake(&Shake256Init, "", 64),
              "46b9dd2b0ba88d13233b3feb743eeb243fcd52ea62b81b82b50c27646ed5762fd75dc4ddd8c0f200cb05019d67b592"
              "f6fc821c"
              "49479ab48640292eacb3b7c4be");
    EXPECT_EQ(Shake(&Shake256Init, "abc", 32),
              "483366601360a8771c6863080cc4114d8db44530f8f1e1ee4f94ea37e78b5739");
}

TEST(DigestContextTest, ShakeStreamsAcrossCallsAndRestartsOnAbsorb)
{
    // SHAKE128 yields 168 bytes per permutation, so 201 bytes need a second one. Splitting them as
    // 1 and 200 makes the second squeeze start inside a block and cross into the next, which fails
    // if the read position is not kept.
    const std::string whole = Shake(&Shake128Init, "stream", 201);
    CSha3Context context;
    Shake128Init(&context);
    ShakeAbsorb(&context, "stream", 6);
    uint8_t first[1], rest[200];
    ASSERT_EQ(ShakeSqueeze(&context, first, 1), 0);
    ASSERT_EQ(ShakeSqueeze(&context, rest, 200), 0);
    EXPECT_EQ(ToHex(first, 1) + ToHex(rest, 200), whole);
    EXPECT_EQ(ShakeSqueeze(&context, rest, 0), 2);
    EXPECT_EQ(ShakeSqueeze(&context, nullptr, 1), 1);

    // An absorb after output, even of nothing, starts a new empty message.
    EXPECT_EQ(Sha3Update(&context, nullptr, 0), 0);
    // This is the SHAKE128 answer for the empty message from the test above. It proves that
    // "stream" was dropped while the variant stayed selected without another init.
    ASSERT_EQ(ShakeSqueeze(&context, rest, 32), 0);
    EXPECT_EQ(ToHex(rest, 32), "7f9c2ba4e88f827d616045507605853ed73b8093f6efbc88eb1a6eacfa66ef26");
}

TEST(DigestContextTest, Sha3FinalLeavesAShortCallUnchangedAndServesTheNextMessage)
{
    CSha3Context context;
    Sha3_256Init(&context);
    Sha3Update(&context, "ab", 2);
    // The later comparisons cover the whole structure byte by byte, so even a change to buffered
    // input or a position counter would be noticed.
    CSha3Context copy = context;
    uint8_t out[32];
    EXPECT_EQ(Sha3_256Final(&context, out, 31), 2);
    EXPECT_EQ(std::memcmp(&copy, &context, sizeof context), 0);
    // Before any final, an empty update changes nothing. After a squeeze the same call restarts
    // the message instead.
    EXPECT_EQ(Sha3Update(&context, nullptr, 0), 0);
    EXPECT_EQ(std::memcmp(&copy, &context, sizeof context), 0);
    // The digest expected next is that of "abc", which comes out only if the refused final neither
    // padded nor consumed the "ab" already taken in.
    Sha3Update(&context, "c", 1);
    ASSERT_EQ(Sha3_256Final(&context, out, 32), 0);
    EXPECT_EQ(ToHex(out, 32), "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532");
    // No init comes between the two finals. The second must give the SHA3-256 digest of the empty
    // message, so a successful final has to leave the context ready for a new one.
    ASSERT_EQ(Sha3_256Final(&context, out, 32), 0);
    EXPECT_EQ(ToHex(out, 32), "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a");
}

}  // namespace
}  // namespace Brix::Pki
