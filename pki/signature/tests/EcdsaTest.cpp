/*
 * Checks ECDSA verification on three curves against a stored message, public keys and DER
 * signatures. The helpers hash the message, import an uncompressed point and run the deformatter;
 * the tests then alter the digest, the signature bytes or the key. Where the kind of refusal
 * matters, they call the key's own DecodeSignature or VerifySignature, because the deformatter
 * gives only a bool.
 */
#include <gtest/gtest.h>

#include "pki/crypto/HashFactory.h"
#include "pki/signature/ECCDSA.h"
#include "pki/signature/ECCSignatureDeformatter.h"
#include "pki/testing/TestData.h"

namespace Brix::Pki
{
namespace
{

using Testing::ReadTestData;
using Testing::ToByteArray;

// The name is also part of the fixture file names, as in ecdsa-P-256.pub, so changing it changes
// which files are read.
struct CurveCase
{
    const char* name;
    int curveType;
    int hashId;
};
// The fixtures sign with SHA-256, SHA-384 and SHA-512 on P-256, P-384 and P-521.
const CurveCase kCurves[] = {{"P-256", 1, 5}, {"P-384", 2, 6}, {"P-521", 3, 7}};

std::vector<uint8_t> Digest(int hashId, const std::vector<uint8_t>& data)
{
    auto hash = CreateHashAlgorithm(hashId);
    const uint8_t* digest = ComputeHash(hash.Get(), data.data(), 0, data.size());
    return std::vector<uint8_t>(digest, digest + hash->GetHashSize());
}

// A key of a supported curve is ready before it holds a point, and a refused import makes it not
// ready. The checks are EXPECTs, so a failed import is reported but the key is still returned.
CountedPtr<ECCDSA> ImportKey(int curveType, const std::vector<uint8_t>& point)
{
    auto key = MakeCounted<ECCDSA>(curveType);
    EXPECT_TRUE(key->IsReady());
    EXPECT_TRUE(key->ImportPublicKey(ToByteArray(point)));
    return key;
}

bool Verify(const CountedPtr<ECCDSA>& key, const std::vector<uint8_t>& digest,
            const std::vector<uint8_t>& signature)
{
    ECCSignatureDeformatter deformatter{CountedPtr<AsymmetricAlgorithm>(key)};
    return deformatter.VerifySignature(ToByteArray(digest), ToByteArray(signature));
}

TEST(EcdsaTest, OpensslSignaturesVerifyAndFailAfterOneFlippedByte)
{
    auto message = ReadTestData("message.txt");
    for (const auto& c : kCurves)
    {
        SCOPED_TRACE(c.name);
        auto key = ImportKey(c.curveType, ReadTestData(std::string("ecdsa-") + c.name + ".pub"));
        auto signature = ReadTestData(std::string("ecdsa-") + c.name + ".sig");
        auto digest = Digest(c.hashId, message);
        EXPECT_TRUE(Verify(key, digest, signature));
        auto changedDigest = digest;
        changedDigest[0] ^= 0x01;
        EXPECT_FALSE(Verify(key, changedDigest, signature));
        // The last byte of s, and a byte inside r.
        for (size_t i : {signature.size() - 1, size_t(10)})
        {
            auto changed = signature;
            // Neither byte belongs to a DER tag or length, so the structure still parses as before
            // and only the value of r or s changes.
            changed[i] ^= 0x01;
            EXPECT_FALSE(Verify(key, digest, changed)) << "signature byte " << i;
        }
    }
}

TEST(EcdsaTest, DigestsLongerThanTheCoordinateAreCut)
{
    // The P-256 fixture signs SHA-256; a longer digest with the same first
    // 32 bytes verifies the same.
    auto key = ImportKey(1, ReadTestData("ecdsa-P-256.pub"));
    auto signature = ReadTestData("ecdsa-P-256.sig");
    auto digest = Digest(5, ReadTestData("message.txt"));
    // Makes 48 bytes. If the tail reached the arithmetic, the digest integer would differ and the
    // signature would fail.
    digest.insert(digest.end(), 16, 0xee);
    EXPECT_TRUE(Verify(key, digest, signature));
}

/// Re-encodes a DER element header with a different length form.
std::vector<uint8_t> WithLongFormLength(const std::vector<uint8_t>& der)
{
    // 0x81 announces one following length byte, so 30 45 becomes 30 81 45 with the content
    // unchanged. This works only for input whose own length is in the short form, below 0x80.
    std::vector<uint8_t> out = {der[0], 0x81, der[1]};
    out.insert(out.end(), der.begin() + 2, der.end());
    return out;
}

TEST(EcdsaTest, SignaturesThatAreNotStrictDerAreRefused)
{
    auto key = ImportKey(1, ReadTestData("ecdsa-P-256.pub"));
    auto signature = ReadTestData("ecdsa-P-256.sig");
    auto digest = Digest(5, ReadTestData("message.txt"));
    ASSERT_TRUE(Verify(key, digest, signature));
    // The edits below use fixed offsets that hold only for a short-form length: 1 is the sequence
    // length, 3 the length of r and 4 its first byte.
    ASSERT_LT(signature[1], 0x80);
    BigNumber r, s;

    auto trailing = signature;
    trailing.push_back(0);
    auto wrongTag = signature;
    wrongTag[0] = 0x31;
    auto indefinite = signature;
    indefinite[1] = 0x80;
    // r with an unneeded leading zero byte.
    std::vector<uint8_t> paddedR = {0x30, static_cast<uint8_t>(signature[1] + 1), 0x02,
                                    static_cast<uint8_t>(signature[3] + 1), 0x00};
    paddedR.insert(paddedR.end(), signature.begin() + 4, signature.end());
    // DER wants a leading zero only before a byte with its top bit set. With a first byte from
    // 0x01 to 0x7f the added zero is surplus; otherwise the padded case is skipped.
    const bool rNeedsNoPadding = signature[4] < 0x80 && signature[4] != 0;
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"long-form length", WithLongFormLength(signature)},
        {"trailing byte", trailing},
        {"SET tag", wrongTag},
        {"indefinite length", indefinite},
        {"truncated", std::vector<uint8_t>(signature.begin(), signature.end() - 1)},
        {"empty", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Verify(key, digest, c.bytes));
        // Invalid shows that the encoding itself is refused, not that a parsed signature failed to
        // match. In the empty case data() may be null with a size of 0.
        EXPECT_EQ(EccStatus::Invalid, key->DecodeSignature(c.bytes.data(), c.bytes.size(), r, s));
    }
    if (rNeedsNoPadding)
    {
        EXPECT_FALSE(Verify(key, digest, paddedR));
    }
}

TEST(EcdsaTest, OutOfRangeSignatureValuesAreInvalid)
{
    auto key = ImportKey(1, ReadTestData("ecdsa-P-256.pub"));
    const auto& n = key->GetDomain().N;
    std::vector<uint8_t> order(32);
    ASSERT_TRUE(n.ToBytes(order.data(), order.size()));
    // Builds a DER sequence of two integers from big-endian bytes. Inputs must be non-empty and
    // short enough for one-byte lengths: r = n gives 02 21 00 and 32 bytes, s = 1 gives 02 01 01,
    // so the header is 30 26.
    auto sequence = [](const std::vector<uint8_t>& r, const std::vector<uint8_t>& s)
    {
        auto integer = [](std::vector<uint8_t> v)
        {
            // Without the zero byte, a value with its top bit set, such as n, would read as
            // negative.
            if (v[0] & 0x80)
                v.insert(v.begin(), 0);
            // The size is taken before the insertion, so it counts the content without the two
            // header bytes.
            v.insert(v.begin(), {0x02, static_cast<uint8_t>(v.size())});
            return v;
        };
        auto body = integer(r);
        auto second = integer(s);
        body.insert(body.end(), second.begin(), second.end());
        body.insert(body.begin(), {0x30, static_cast<uint8_t>(body.size())});
        return body;
    };
    const std::vector<uint8_t> one = {1}, zero = {0};
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"r = 0", sequence(zero, one)},
        {"s = 0", sequence(one, zero)},
        {"r = n", sequence(order, one)},
        {"s = n", sequence(one, order)},
    };
    BigNumber r, s;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EccStatus::Invalid, key->DecodeSignature(c.bytes.data(), c.bytes.size(), r, s));
    }
    auto three = sequence(one, one);
    three.insert(three.end(), {0x02, 0x01, 0x01});
    // The outer length is brought up to date, from 6 to 9, so the third integer is the only thing
    // wrong.
    three[1] = static_cast<uint8_t>(three.size() - 2);
    EXPECT_EQ(EccStatus::Invalid, key->DecodeSignature(three.data(), three.size(), r, s));
}

TEST(EcdsaTest, MalformedKeysAreRefused)
{
    auto point = ReadTestData("ecdsa-P-256.pub");
    ASSERT_EQ(65u, point.size());
    auto compressed = std::vector<uint8_t>(point.begin(), point.begin() + 33);
    // The prefix carries the parity of y, 0x02 for even and 0x03 for odd, so this is a correct
    // encoding of the same point and is refused for its form alone.
    compressed[0] = 0x02 | (point[64] & 1);
    std::vector<uint8_t> zeroX(33, 0);
    zeroX[0] = 0x04;
    zeroX.insert(zeroX.end(), point.begin() + 33, point.end());
    auto primeX = point;
    {
        EccCurveParameters curve;
        ASSERT_TRUE(curve.Load(1));
        ASSERT_TRUE(curve.P.ToBytes(primeX.data() + 1, 32));
    }
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"compressed", compressed},
        {"64 bytes", std::vector<uint8_t>(point.begin() + 1, point.end())},
        {"66 bytes",
         [&]
         {
             auto v = point;
             v.push_back(0);
             return v;
         }()},
        {"x = 0", zeroX},
        {"x = p", primeX},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ECCDSA key(1);
        EXPECT_FALSE(key.ImportPublicKey(ToByteArray(c.bytes)));
        EXPECT_FALSE(key.IsReady());
    }
    // The types just outside the supported range of 1 to 3. Such a key answers Mismatch even
    // though the one-byte signature is not DER.
    for (int type : {0, 4})
    {
        ECCDSA key(type);
        EXPECT_FALSE(key.IsReady());
        EXPECT_EQ(EccStatus::Mismatch, key.VerifySignature(ToByteArray({1}), ToByteArray({1})));
    }
}

}  // namespace
}  // namespace Brix::Pki
