/*
 * Checks Ed25519 and Ed448 verification against RFC 8032 vectors, then probes the limits of
 * scalars and point encodings. Each test decodes hex into byte vectors, changes them and passes
 * them to free functions, so no state carries over between calls. The result conventions differ:
 * Ed25519Verify gives 0 for a good signature and -1 for a bad one, Ed25519DecodeNegatedPoint gives
 * 1 or 0, and the Ed448 functions give a bool.
 */
#include <gtest/gtest.h>

#include "pki/signature/Ed25519.h"
#include "pki/signature/Ed448.h"
#include "pki/testing/Hex.h"

namespace Brix::Pki
{
namespace
{

using Testing::FromHex;

// All fields but the name are hex, with numbers in the little-endian byte order of the RFC.
struct Vector
{
    const char* name;
    const char* publicKey;
    const char* message;
    const char* signature;
};

// RFC 8032, section 7.1.
const Vector kEd25519Vectors[] = {
    {"TEST 1", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f"
     "0595bbe2465"
     "5141438e7a100b"},
    {"TEST 2", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2ea"
     "eb4302aee"
     "b00d291612bb0c00"},
    {"TEST 3", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e"
     "9716ed28d"
     "c027beceea1ec40a"},
};

// Only the message length is passed on. The key must hold 32 bytes and the signature 64, as the
// verifier gets bare pointers for both.
int Verify25519(const std::vector<uint8_t>& message, const std::vector<uint8_t>& key,
                const std::vector<uint8_t>& signature)
{
    return Ed25519Verify(message.data(), message.size(), key.data(), signature.data());
}

TEST(Ed25519Test, RfcVectorsVerifyAndFailAfterOneChangedByte)
{
    for (const auto& v : kEd25519Vectors)
    {
        SCOPED_TRACE(v.name);
        auto key = FromHex(v.publicKey);
        auto message = FromHex(v.message);
        auto signature = FromHex(v.signature);
        EXPECT_EQ(0, Verify25519(message, key, signature));
        // Bytes 0 and 31 are the ends of R, which fills the first half; 32 and 62 lie in S.
        for (size_t i : {size_t(0), size_t(31), size_t(32), size_t(62)})
        {
            auto changed = signature;
            changed[i] ^= 0x01;
            EXPECT_EQ(-1, Verify25519(message, key, changed)) << "signature byte " << i;
        }
        auto otherKey = key;
        // The changed key may decode to another point or to none; the result is -1 either way.
        otherKey[5] ^= 0x10;
        EXPECT_EQ(-1, Verify25519(message, otherKey, signature));
        if (!message.empty())
        {
            auto otherMessage = message;
            otherMessage[0] ^= 0x80;
            EXPECT_EQ(-1, Verify25519(otherMessage, key, signature));
        }
    }
}

// The base point has order L, so S + L satisfies the same equation as S. Only a range check on S
// can refuse it.
TEST(Ed25519Test, SPlusLAndOutOfRangeSAreRefused)
{
    const auto& v = kEd25519Vectors[1];
    auto key = FromHex(v.publicKey);
    auto message = FromHex(v.message);
    auto signature = FromHex(v.signature);
    // S + L, still below 2^253.
    const auto order = FromHex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    // Adds L to S in place, lowest byte first. The top byte of S is 0x00 in this vector, so it
    // ends as 0x10.
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i)
    {
        unsigned sum = signature[32 + i] + order[i] + carry;
        signature[32 + i] = static_cast<uint8_t>(sum);
        carry = sum >> 8;
    }
    // The top three bits are still clear, so a check of those bits alone would accept this value;
    // it takes a full comparison with L.
    ASSERT_LE(signature[63], 0x1f);
    EXPECT_EQ(-1, Verify25519(message, key, signature));
    signature = FromHex(v.signature);
    // Sets bit 253 (8 * 31 + 5), which already exceeds L, as L is just above 2^252.
    signature[63] |= 0x20;
    EXPECT_EQ(-1, Verify25519(message, key, signature));
}

TEST(Ed25519Test, KeysWithoutAPointAndNonCanonicalREncodingsFail)
{
    const auto& v = kEd25519Vectors[2];
    auto message = FromHex(v.message);
    auto signature = FromHex(v.signature);
    auto noPoint = FromHex("0200000000000000000000000000000000000000000000000000000000000000");
    EXPECT_EQ(-1, Verify25519(message, noPoint, signature));
    Ed25519Point point;
    EXPECT_EQ(0, Ed25519DecodeNegatedPoint(point, noPoint.data()));
    auto zero = std::vector<uint8_t>(32, 0);
    // y = 0 gives x^2 = -1, which has a root because p is 1 mod 4, so these zero bytes are a real
    // point and must decode.
    EXPECT_EQ(1, Ed25519DecodeNegatedPoint(point, zero.data()));
    // y = 1 written as y + p, and x = 0 with the sign bit set, both decode
    // to the neutral point.
    auto identity = FromHex("0100000000000000000000000000000000000000000000000000000000000000");
    // p = 2^255 - 19 has the low byte 0xed, so p + 1 has 0xee.
    auto identityPlusP = FromHex("eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
    auto identitySigned = FromHex("0100000000000000000000000000000000000000000000000000000000000080");
    for (const auto& encoded : {identity, identityPlusP, identitySigned})
    {
        ASSERT_EQ(1, Ed25519DecodeNegatedPoint(point, encoded.data()));
        uint8_t reencoded[32];
        Ed25519EncodePoint(reencoded, point);
        // Encoding always gives the canonical form, so the last two inputs do not come back as
        // they went in. A comparison of encoded bytes therefore tells a non-canonical R apart.
        // Negation does not show here, as the neutral point is its own negative.
        EXPECT_EQ(Testing::ToHex(identity.data(), 32), Testing::ToHex(reencoded, 32));
    }
}

TEST(Ed25519Test, DoubleScalarMultiplyByZeroIsTheIdentity)
{
    auto key = FromHex(kEd25519Vectors[1].publicKey);
    Ed25519Point a, out;
    ASSERT_EQ(1, Ed25519DecodeNegatedPoint(a, key.data()));
    Ed25519Scalar zero = {};
    Ed25519DoubleScalarMultiply(out, a, zero, zero);
    uint8_t encoded[32];
    Ed25519EncodePoint(encoded, out);
    // The neutral point is (0, 1): y = 1 in little-endian order with the sign bit clear.
    EXPECT_EQ("0100000000000000000000000000000000000000000000000000000000000000",
              Testing::ToHex(encoded, 32));
}

TEST(Ed25519Test, ScalarReductionMatchesTheOrder)
{
    // L itself reduces to 0, L + 5 to 5.
    auto order = FromHex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    Ed25519Scalar s;
    Ed25519ScalarFromBytes(s, order.data(), 32);
    EXPECT_EQ(0u, s.w[0] | s.w[1] | s.w[2] | s.w[3]);
    // 0xed + 5 is 0xf2, so no carry into the next byte is needed.
    order[0] += 5;
    Ed25519ScalarFromBytes(s, order.data(), 32);
    EXPECT_EQ(5u, s.w[0]);
    // 64 bytes is the length of a SHA-512 digest, the widest input that verification has to
    // reduce.
    std::vector<uint8_t> max(64, 0xff);
    Ed25519ScalarFromBytes(s, max.data(), 64);
    // (2^512 - 1) mod L
    const uint64_t expected[4] = {0xa40611e3449c0f00ull, 0xd00e1ba768859347ull, 0xceec73d217f5be65ull,
                                  0x0399411b7c309a3dull};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], s.w[i]) << i;
}

// RFC 8032, section 7.4 (Ed448, no context).
const Vector kEd448Vectors[] = {
    {"1 octet",
     "43ba28f430cdff456ae531545f7ecd0ac834a55d9358c0372bfa0c6c6798c0866aea01eb00742802b8438ea4cb82169c2351606"
     "27b4c3a"
     "9480",
     "03",
     "26b8f91727bd62897af15e41eb43c377efb9c610d48f2335cb0bd0087810f4352541b143c4b981b7e18f62de8ccdf633fc1bf03"
     "7ab7cd7"
     "79805e0dbcc0aae1cbcee1afb2e027df36bc04dcecbf154336c19f0af7e0a6472905e799f1953d2a0ff3348ab21aa4adafd1d23"
     "4441cf8"
     "07c03a00"},
};

// The key must hold 57 bytes and the signature 114, as neither length is passed on.
bool Verify448(const std::vector<uint8_t>& message, const std::vector<uint8_t>& key,
               const std::vector<uint8_t>& signature)
{
    return Ed448VerifyMessage(message.data(), message.size(), key.data(), signature.data());
}

TEST(Ed448Test, RfcVectorVerifiesAndFailsAfterOneChangedByte)
{
    for (const auto& v : kEd448Vectors)
    {
        SCOPED_TRACE(v.name);
        auto key = FromHex(v.publicKey);
        auto message = FromHex(v.message);
        auto signature = FromHex(v.signature);
        EXPECT_TRUE(Verify448(message, key, signature));
        for (size_t i : {size_t(0), size_t(56), size_t(57), size_t(100)})
        {
            auto changed = signature;
            // Byte 56 ends R and carries only the sign of x in its top bit. Flipping that bit
            // keeps the encoding well formed, whereas 0x01 would set a bit that must be zero.
            changed[i] ^= (i == 56 ? 0x80 : 0x01);
            EXPECT_FALSE(Verify448(message, key, changed)) << "signature byte " << i;
        }
        auto otherMessage = message;
        otherMessage[0] ^= 1;
        EXPECT_FALSE(Verify448(otherMessage, key, signature));
    }
}

TEST(Ed448Test, DecodingRefusesOutOfRangeAndZeroXEncodings)
{
    Ed448Point point;
    std::vector<uint8_t> encoded(57, 0);
    // y = 0: a point of order four, decodes.
    EXPECT_TRUE(Ed448DecodePoint(point, encoded.data()));
    // y = 1 with either sign: the neutral point, refused.
    encoded[0] = 1;
    EXPECT_FALSE(Ed448DecodePoint(point, encoded.data()));
    encoded[56] = 0x80;
    EXPECT_FALSE(Ed448DecodePoint(point, encoded.data()));
    // Bits 0 to 6 of byte 56.
    auto key = FromHex(kEd448Vectors[0].publicKey);
    EXPECT_TRUE(Ed448DecodePoint(point, key.data()));
    key[56] |= 0x01;
    EXPECT_FALSE(Ed448DecodePoint(point, key.data()));
    // y = p - 1 (the point of order two) and y = p.
    auto pMinusOne = FromHex(
        "fefffffffffffffffffffffffffffffffffffffffffffffffffffffffeffffffffffffffffffffffffffffffffffffffffff"
        "ffffffffffff"
        "00");
    // y = -1 also gives x = 0, so this is refused although y is in range.
    EXPECT_FALSE(Ed448DecodePoint(point, pMinusOne.data()));
    auto p = pMinusOne;
    // p - 1 and p differ only in the lowest byte. Reduced, p would be y = 0, which decodes above,
    // so only the range check refuses it.
    p[0] = 0xff;
    EXPECT_FALSE(Ed448DecodePoint(point, p.data()));
}

TEST(Ed448Test, SEqualToTheOrderIsRefused)
{
    auto key = FromHex(kEd448Vectors[0].publicKey);
    auto message = FromHex(kEd448Vectors[0].message);
    auto signature = FromHex(kEd448Vectors[0].signature);
    auto order = FromHex(
        "f34458ab92c27823558fc58d72c26c219036d6ae49db4ec4e923ca7cffffffffffffffffffffffffffffffffffffffffffff"
        "ffffffff"
        "3f00");
    // S fills the second 57 bytes. The order itself would act as S = 0 in the equation, so it has
    // to be refused by comparison.
    std::copy(order.begin(), order.end(), signature.begin() + 57);
    EXPECT_FALSE(Verify448(message, key, signature));
    signature = FromHex(kEd448Vectors[0].signature);
    // The last byte of S is zero for any value below the order, which is less than 2^446; this
    // sets bit 448.
    signature[113] = 1;
    EXPECT_FALSE(Verify448(message, key, signature));
}

}  // namespace
}  // namespace Brix::Pki
