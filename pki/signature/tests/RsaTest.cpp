/*
 * Checks RSA signature verification, PKCS#1 v1.5 and PSS, against stored signature files, along
 * with key import limits and the encoding helpers below it. The usual path is LoadKey for the
 * modulus, Digest for the message hash, then Verify, which builds a new deformatter on each call
 * so that no hash or parameter setting carries over between checks. In the loops the fixture names
 * are put together from key size, hash name and scheme, so the tables here and the files in the
 * data folder have to change together.
 */
#include <gtest/gtest.h>

#include "pki/crypto/HashFactory.h"
#include "pki/signature/RSAPKCS1SignatureDeformatter.h"
#include "pki/signature/RsaSignature.h"
#include "pki/testing/TestData.h"

namespace Brix::Pki
{
namespace
{

using Testing::ReadTestData;
using Testing::ToByteArray;

// The public exponent 65537, whose three bytes read the same in either order.
const std::vector<uint8_t> kExponent = {0x01, 0x00, 0x01};

// Uses EXPECT rather than ASSERT because ASSERT needs a function that returns void. A fixture that
// cannot be opened reads as an empty vector, so the size check reports it: 2088 bits must give 261
// bytes.
CountedPtr<RSAImpl> LoadKey(int bits)
{
    auto modulus = ReadTestData("rsa-" + std::to_string(bits) + ".n");
    EXPECT_EQ(static_cast<size_t>(bits / 8), modulus.size());
    auto key = ImportRsaPublicKey(ToByteArray(modulus), ToByteArray(kExponent));
    EXPECT_TRUE(key);
    return key;
}

// ComputeHash returns a bare pointer without a length, so the byte count is taken from the hash
// object.
ByteArray Digest(int hashId, const std::vector<uint8_t>& data)
{
    auto hash = CreateHashAlgorithm(hashId);
    const uint8_t* digest = ComputeHash(hash.Get(), data.data(), 0, data.size());
    ByteArray out;
    out.Assign(hash->GetHashSize(), digest);
    return out;
}

// Sets just the mask hash and salt length; what else the parameters hold stays at its default.
CountedPtr<RsaPssParams> PssParameters(int hashId, int saltLength)
{
    auto parameters = MakeCounted<RsaPssParams>();
    parameters->MaskHash = hashId;
    parameters->SaltLength = saltLength;
    return parameters;
}

// Leaving out pss passes null parameters, which selects PKCS#1 v1.5; a non-null object selects
// PSS.
bool Verify(const CountedPtr<RSAImpl>& key, int hashId, const ByteArray& digest,
            const std::vector<uint8_t>& signature, const CountedPtr<RsaPssParams>& pss = {})
{
    RSAPKCS1SignatureDeformatter deformatter{CountedPtr<AsymmetricAlgorithm>(key)};
    deformatter.SetHashAlgorithm(hashId);
    deformatter.SetParameters(pss);
    return deformatter.VerifySignature(digest, ToByteArray(signature));
}

// The name goes into fixture file names and the id to CreateHashAlgorithm. The size in bytes is
// the digest length, and also serves as the salt length of the PSS fixtures.
struct HashCase
{
    const char* name;
    int id;
    int size;
};
const HashCase kHashes[] = {{"sha256", 5, 32}, {"sha384", 6, 48}, {"sha512", 7, 64}};

TEST(RsaTest, OpensslSignaturesVerifyAndFailAfterOneFlippedByte)
{
    auto message = ReadTestData("message.txt");
    // 2088 bits: a modulus that is not a whole number of 64-bit words.
    for (int bits : {2048, 2088})
    {
        auto key = LoadKey(bits);
        for (const auto& h : kHashes)
        {
            for (bool pss : {false, true})
            {
                SCOPED_TRACE(std::to_string(bits) + " " + h.name + (pss ? " pss" : " pkcs1"));
                auto signature = ReadTestData("rsa-" + std::to_string(bits) + "-" + h.name +
                                              (pss ? "-pss" : "-pkcs1") + ".sig");
                auto digest = Digest(h.id, message);
                auto parameters = pss ? PssParameters(h.id, h.size) : CountedPtr<RsaPssParams>();
                EXPECT_TRUE(Verify(key, h.id, digest, signature, parameters));
                // First, middle and last byte; a 256-byte signature gives indexes 0, 128 and 255.
                for (size_t i : {size_t(0), signature.size() / 2, signature.size() - 1})
                {
                    auto changed = signature;
                    changed[i] ^= 0x01;
                    EXPECT_FALSE(Verify(key, h.id, digest, changed, parameters)) << "signature byte " << i;
                }
                // Dropping the first byte gives a different message, which needs message.txt to
                // hold at least one byte.
                auto otherDigest = Digest(h.id, std::vector<uint8_t>(message.begin() + 1, message.end()));
                EXPECT_FALSE(Verify(key, h.id, otherDigest, signature, parameters));
                if (pss)
                {
                    // The salt length has to match exactly: for SHA-256, 31 is refused where 32
                    // was accepted.
                    EXPECT_FALSE(Verify(key, h.id, digest, signature, PssParameters(h.id, h.size - 1)));
                    // Without parameters the same bytes are checked as PKCS#1 v1.5, and a PSS
                    // block does not have that layout.
                    EXPECT_FALSE(Verify(key, h.id, digest, signature));
                }
            }
        }
    }
}

TEST(RsaTest, Pkcs1BlocksWithoutNullParametersOrWithTheBareDigestVerify)
{
    auto key = LoadKey(2048);
    auto digest = Digest(5, ReadTestData("message.txt"));
    EXPECT_TRUE(Verify(key, 5, digest, ReadTestData("rsa-2048-sha256-noparams.sig")));
    EXPECT_TRUE(Verify(key, 5, digest, ReadTestData("rsa-2048-sha256-bare.sig")));
    // Leading zero bytes of the signature value change nothing.
    auto padded = ReadTestData("rsa-2048-sha256-pkcs1.sig");
    // Makes the value two bytes longer, so a check on byte count alone would wrongly refuse it.
    padded.insert(padded.begin(), 2, 0);
    EXPECT_TRUE(Verify(key, 5, digest, padded));
}

TEST(RsaTest, ASignatureValueNotBelowTheModulusIsRefused)
{
    // s + n stands for the same residue as s; it is refused whenever it
    // still fits the key's length.
    auto message = ReadTestData("message.txt");
    int refused = 0;
    for (int bits : {2048, 2088})
    {
        auto key = LoadKey(bits);
        auto modulusBytes = ReadTestData("rsa-" + std::to_string(bits) + ".n");
        for (const auto& h : kHashes)
        {
            auto signature = ReadTestData("rsa-" + std::to_string(bits) + "-" + h.name + "-pkcs1.sig");
            BigNumber s, n;
            // The 64 spare bits leave room for the sum, as s + n can need one bit more than the
            // key has. That is why Add must report a carry of 0 below.
            ASSERT_TRUE(s.SetBitCapacity(bits + 64) && n.SetBitCapacity(bits + 64));
            ASSERT_TRUE(s.FromBytes(signature.data(), signature.size()));
            ASSERT_TRUE(n.FromBytes(modulusBytes.data(), modulusBytes.size()));
            ASSERT_EQ(0, s.Add(n));
            std::vector<uint8_t> shifted(signature.size());
            // A sum too long for the signature's byte count cannot be written out, so that
            // combination is skipped.
            if (!s.ToBytes(shifted.data(), shifted.size()))
                continue;
            // The unshifted signature has to pass first; otherwise a refusal of the shifted one
            // would prove nothing about the range check.
            ASSERT_TRUE(Verify(key, h.id, Digest(h.id, message), signature));
            EXPECT_FALSE(Verify(key, h.id, Digest(h.id, message), shifted));
            ++refused;
        }
    }
    // Fails if every combination was skipped above, which would leave the range rule untested.
    EXPECT_GT(refused, 0);
    auto key = LoadKey(2048);
    // The modulus itself is the smallest value outside the range, so this covers the exact
    // boundary.
    EXPECT_FALSE(Verify(key, 5, Digest(5, message), ReadTestData("rsa-2048.n")));
}

TEST(RsaTest, Sha1AndTheRfc4055PssDefaults)
{
    auto key = LoadKey(2048);
    auto message = ReadTestData("message.txt");
    auto digest = Digest(3, message);
    auto signature = ToByteArray(ReadTestData("rsa-2048-sha1-pkcs1.sig"));
    // Hash id 0 is accepted for a SHA-1 digest just as id 3 is, while another hash's id or an
    // unknown one makes VerifyHash return false.
    EXPECT_TRUE(key->VerifyHash(digest, 0, signature));
    EXPECT_TRUE(key->VerifyHash(digest, 3, signature));
    EXPECT_FALSE(key->VerifyHash(digest, 5, signature));
    EXPECT_FALSE(key->VerifyHash(digest, 99, signature));
    // Default-constructed parameters have to suit a SHA-1 PSS signature without any field being
    // set.
    EXPECT_TRUE(Verify(key, 3, digest, ReadTestData("rsa-2048-sha1-pss.sig"), MakeCounted<RsaPssParams>()));
}

TEST(RsaTest, PssHashRules)
{
    auto key = LoadKey(2048);
    auto message = ReadTestData("message.txt");
    auto signature = ReadTestData("rsa-2048-sha256-pss.sig");
    auto digest = Digest(5, message);
    // The mask hash must be the signature hash, and one of SHA-1 and SHA-2/256/384/512.
    EXPECT_FALSE(Verify(key, 5, digest, signature, PssParameters(3, 32)));
    // Here mask hash and signature hash agree, but the signature was made with SHA-256, so
    // IsPssHash is also asked directly below whether id 4 is allowed.
    EXPECT_FALSE(Verify(key, 4, Digest(4, message), signature, PssParameters(4, 28)));
    EXPECT_FALSE(IsPssHash(4));
    EXPECT_FALSE(IsPssHash(10));
    EXPECT_TRUE(IsPssHash(7));
    // Back to PKCS#1 v1.5 with null parameters.
    RSAPKCS1SignatureDeformatter deformatter{CountedPtr<AsymmetricAlgorithm>(key)};
    deformatter.SetHashAlgorithm(5);
    // One deformatter is reused from here on, so the later results depend on SetParameters
    // replacing the earlier setting.
    deformatter.SetParameters(PssParameters(5, 32));
    EXPECT_TRUE(deformatter.VerifySignature(digest, ToByteArray(signature)));
    // Null must clear the PSS parameters rather than leave them in force: the PSS signature now
    // fails and the PKCS#1 one passes.
    deformatter.SetParameters({});
    EXPECT_FALSE(deformatter.VerifySignature(digest, ToByteArray(signature)));
    EXPECT_TRUE(deformatter.VerifySignature(digest, ToByteArray(ReadTestData("rsa-2048-sha256-pkcs1.sig"))));
}

TEST(RsaTest, DeformatterNeedsAKeyAndAHash)
{
    auto key = LoadKey(2048);
    auto digest = Digest(5, ReadTestData("message.txt"));
    auto signature = ToByteArray(ReadTestData("rsa-2048-sha256-pkcs1.sig"));
    RSAPKCS1SignatureDeformatter noHash{CountedPtr<AsymmetricAlgorithm>(key)};
    // A missing hash or key makes VerifySignature return false; it does not throw.
    EXPECT_FALSE(noHash.VerifySignature(digest, signature));
    RSAPKCS1SignatureDeformatter noKey;
    noKey.SetHashAlgorithm(5);
    EXPECT_FALSE(noKey.VerifySignature(digest, signature));
    noKey.SetKey(key);
    EXPECT_TRUE(noKey.VerifySignature(digest, signature));
    // Key and hash are both set by now, so the empty digest alone causes the refusal.
    EXPECT_FALSE(noKey.VerifySignature(ByteArray(), signature));
}

TEST(RsaTest, KeySizesAndExponents)
{
    RSAImpl rsa;
    // Valid sizes run from 384 to 16384 bits in steps of 8, so 392 passes while 385 and 16392 do
    // not.
    for (int bits : {384, 392, 2048, 16384})
        EXPECT_TRUE(rsa.IsValidKeySize(bits)) << bits;
    for (int bits : {383, 385, 2049, 16392})
        EXPECT_FALSE(rsa.IsValidKeySize(bits)) << bits;
    EXPECT_FALSE(rsa.SetKeySize(383));
    // A refused size leaves the key size at 0.
    EXPECT_EQ(0, rsa.GetKeySize());

    auto modulus = ReadTestData("rsa-2048.n");
    const struct
    {
        std::vector<uint8_t> exponent;
        bool acceptable;
    } cases[] = {
        {{0x01}, false},
        {{0x03}, true},
        {{0x01, 0x00, 0x01}, true},
        {{0x01, 0, 0, 0, 0, 0, 0, 0, 0}, false},  // 65 bits
    };
    for (const auto& c : cases)
    {
        // Import succeeds even for an exponent that is not acceptable; IsExponentAcceptable is a
        // separate question that callers have to ask. The nine-byte case is 2^64, one bit more
        // than 64 bits hold.
        auto key = ImportRsaPublicKey(ToByteArray(modulus), ToByteArray(c.exponent));
        ASSERT_TRUE(key);
        EXPECT_EQ(c.acceptable, key->IsExponentAcceptable());
    }
    // 47 bytes of modulus are under the smallest key size.
    EXPECT_FALSE(ImportRsaPublicKey(ToByteArray(std::vector<uint8_t>(47, 0xc3)), ToByteArray(kExponent)));
}

TEST(RsaTest, EncodingAndMaskEdgeCases)
{
    // 512-bit key with SHA-512: the DigestInfo leaves fewer than 8 padding
    // bytes, so the block is longer than k and cannot match.
    auto hash = CreateHashAlgorithm(7);
    ByteArray digest;
    digest.SetLength(64);
    ByteArray block;
    // Encoding reports success although the block outgrows the 64 bytes asked for, so a caller has
    // to compare lengths and not rely on the return value.
    ASSERT_TRUE(EncodePkcs1v15(hash.Get(), digest, 64, block, true, true));
    EXPECT_GT(block.Length(), 64);
    ByteArray shortDigest;
    shortDigest.SetLength(63);
    // A digest of 63 bytes does not fit SHA-512's 64 and is refused, even though 256 bytes leave
    // ample room.
    EXPECT_FALSE(EncodePkcs1v15(hash.Get(), shortDigest, 256, block, true, true));

    auto sha256 = CreateHashAlgorithm(5);
    ByteArray seed, mask;
    seed.Assign(3, "abc");
    // 45 bytes take one full 32-byte SHA-256 output and 13 bytes of a second, so the last block
    // has to be cut.
    ASSERT_TRUE(Mgf1(sha256.Get(), seed, 45, mask));
    EXPECT_EQ(45, mask.Length());

    ByteArray zeros, stripped;
    zeros.SetLength(4);
    ASSERT_TRUE(StripLeadingZeros(zeros, stripped));
    // An all-zero value keeps one byte, so zero never turns into an empty array.
    EXPECT_EQ(1, stripped.Length());
    ByteArray padded;
    // PadLeft does not truncate: three bytes cannot go into two.
    EXPECT_FALSE(PadLeft(seed, 2, padded));
    ASSERT_TRUE(PadLeft(seed, 5, padded));
    // The length is passed explicitly because the expected text begins with zero bytes.
    EXPECT_TRUE(padded.Equals(5, "\0\0abc"));
}

}  // namespace
}  // namespace Brix::Pki
