/*
 * Runs the signature deformatters for Ed25519, Ed448, ML-DSA, RSA PKCS#1 and ECC on published
 * vectors and stored test files. Each test imports a public key, hands it to a deformatter through
 * the constructor or SetKey, then offers messages or a finished hash object with a signature.
 * Besides valid signatures, the tests cover what must be refused: altered or resized signatures,
 * empty messages, absent keys and keys of another type.
 */
#include <gtest/gtest.h>

#include "pki/crypto/HashFactory.h"
#include "pki/signature/ECCSignatureDeformatter.h"
#include "pki/signature/ED25519SignatureDeformatter.h"
#include "pki/signature/ED448SignatureDeformatter.h"
#include "pki/signature/Ed25519.h"
#include "pki/signature/MLDSASignatureDeformatter.h"
#include "pki/signature/RSAPKCS1SignatureDeformatter.h"
#include "pki/testing/Hex.h"
#include "pki/testing/TestData.h"

namespace Brix::Pki
{
namespace
{

using Testing::FromHex;
using Testing::ReadTestData;
using Testing::ToByteArray;

// RFC 8032 section 7.1, TEST 1 (empty message) and TEST 3; section 7.4, 1 octet.
const char kEd25519EmptyKey[] = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
const char kEd25519EmptySignature[] =
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0"
    "595bbe24655"
    "141438e7a100b";
const char kEd25519Key[] = "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025";
const char kEd25519Message[] = "af82";
const char kEd25519Signature[] =
    "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9"
    "716ed28dc"
    "027beceea1ec40a";
const char kEd448Key[] =
    "43ba28f430cdff456ae531545f7ecd0ac834a55d9358c0372bfa0c6c6798c0866aea01eb00742802b8438ea4cb82169c23516062"
    "7b4c3a94"
    "80";
const char kEd448Signature[] =
    "26b8f91727bd62897af15e41eb43c377efb9c610d48f2335cb0bd0087810f4352541b143c4b981b7e18f62de8ccdf633fc1bf037"
    "ab7cd7798"
    "05e0dbcc0aae1cbcee1afb2e027df36bc04dcecbf154336c19f0af7e0a6472905e799f1953d2a0ff3348ab21aa4adafd1d234441"
    "cf807c03a"
    "00";

// Returns the base type that the deformatters accept. A failed import is recorded but does not
// stop the test, so later failures may stem from it.
CountedPtr<AsymmetricAlgorithm> Ed25519Key(const char* hex)
{
    auto key = MakeCounted<Ed25519Algorithm>();
    EXPECT_TRUE(key->ImportPublicKey(ToByteArray(FromHex(hex))));
    return key;
}

CountedPtr<AsymmetricAlgorithm> Ed448Key(const char* hex)
{
    auto key = MakeCounted<Ed448Algorithm>();
    EXPECT_TRUE(key->ImportPublicKey(ToByteArray(FromHex(hex))));
    return key;
}

/// The signature verifies; with one changed byte, or one byte shorter or
/// longer, it does not.
void ExpectOnlyTheExactSignatureVerifies(AsymmetricSignatureDeformatter& deformatter,
                                         const ByteArray& message, const std::vector<uint8_t>& signature)
{
    EXPECT_TRUE(deformatter.VerifySignature(message, ToByteArray(signature)));
    auto changed = signature;
    // In a 64-byte Ed25519 signature this is byte 32, the lowest byte of S. The vector's 0x18
    // becomes 0x1a, so S stays in range and the verification equation itself has to fail.
    changed[signature.size() / 2] ^= 0x02;
    EXPECT_FALSE(deformatter.VerifySignature(message, ToByteArray(changed)));
    // Growing the vector appends a zero byte, so a longer signature must fail even though its
    // beginning is the valid one.
    for (size_t length : {signature.size() - 1, signature.size() + 1})
    {
        auto resized = signature;
        resized.resize(length);
        EXPECT_FALSE(deformatter.VerifySignature(message, ToByteArray(resized)));
    }
}

TEST(DeformatterTest, Ed25519VerifiesRfcVectorsAndRefusesTheEmptyMessage)
{
    ED25519SignatureDeformatter deformatter(Ed25519Key(kEd25519Key));
    auto message = ToByteArray(FromHex(kEd25519Message));
    auto signature = FromHex(kEd25519Signature);
    ExpectOnlyTheExactSignatureVerifies(deformatter, message, signature);

    // RFC 8032's empty-message vector: the stand-alone routine accepts it,
    // the deformatter refuses every empty message.
    auto emptyKey = FromHex(kEd25519EmptyKey);
    auto emptySignature = FromHex(kEd25519EmptySignature);
    // Gives the routine a non-null pointer to go with the length 0.
    static const uint8_t kNothing = 0;
    // Ed25519Verify returns 0 for a valid signature, unlike the deformatters, which return true.
    EXPECT_EQ(0, Ed25519Verify(&kNothing, 0, emptyKey.data(), emptySignature.data()));
    ED25519SignatureDeformatter emptyDeformatter(Ed25519Key(kEd25519EmptyKey));
    EXPECT_FALSE(emptyDeformatter.VerifySignature(ByteArray(), ToByteArray(emptySignature)));

    // Without a key, even a valid message and signature pair gives false.
    ED25519SignatureDeformatter noKey;
    EXPECT_FALSE(noKey.VerifySignature(message, ToByteArray(signature)));
}

TEST(DeformatterTest, Ed448VerifiesTheRfcVectorAndRefusesOtherLengths)
{
    ED448SignatureDeformatter deformatter(Ed448Key(kEd448Key));
    auto message = ToByteArray({0x03});
    auto signature = FromHex(kEd448Signature);
    ExpectOnlyTheExactSignatureVerifies(deformatter, message, signature);
    EXPECT_FALSE(deformatter.VerifySignature(ByteArray(), ToByteArray(signature)));

    // An Ed25519 key on a fresh Ed448 deformatter leaves it without a key.
    ED448SignatureDeformatter fresh;
    fresh.SetKey(Ed25519Key(kEd25519Key));
    EXPECT_FALSE(fresh.HasKey());
    EXPECT_FALSE(fresh.VerifySignature(message, ToByteArray(signature)));

    // The size counts bytes: 57 is accepted, while 456, the same length in bits, is not. A refused
    // size leaves the earlier 57 in place.
    Ed448Algorithm sized;
    EXPECT_TRUE(sized.SetKeySize(57));
    EXPECT_FALSE(sized.SetKeySize(56));
    EXPECT_FALSE(sized.SetKeySize(456));
    EXPECT_EQ(57, sized.GetKeySize());
}

TEST(DeformatterTest, MlDsaVerifiesTheSignedBytesNotTheirDigest)
{
    // Kept as raw bytes, because the same message is first verified directly and then hashed for
    // the negative check.
    auto message = ReadTestData("mldsa-message.txt");
    const struct
    {
        int set;
        const char* name;
    } cases[] = {{0, "44"}, {1, "65"}, {2, "87"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto key = MakeCounted<MLDSAAlgorithm>(c.set);
        ASSERT_TRUE(key->ImportPublicKey(ToByteArray(ReadTestData(std::string("mldsa-") + c.name + ".pub"))));
        auto signature = ToByteArray(ReadTestData(std::string("mldsa-") + c.name + ".sig"));
        // The braces are needed: with parentheses this line would declare a function taking a
        // parameter named key.
        MLDSASignatureDeformatter deformatter{CountedPtr<AsymmetricAlgorithm>(key)};
        EXPECT_TRUE(deformatter.VerifySignature(ToByteArray(message), signature));
        auto hash = CreateHashAlgorithm(5);
        // Has to come first, since VerifyWithHashAlgorithm takes the digest from the finished hash
        // object.
        ComputeHash(hash.Get(), message.data(), 0, message.size());
        // The signature covers the message itself, so its digest must not verify. The hash id is
        // recorded all the same, as the next check shows, so a failed call still changes the
        // deformatter's state.
        EXPECT_FALSE(deformatter.VerifyWithHashAlgorithm(hash.Get(), signature));
        EXPECT_EQ(5, deformatter.GetHashAlgorithmId());
        EXPECT_FALSE(deformatter.VerifySignature(ToByteArray(message), ByteArray()));
    }
    // A key of the wrong set's length gives no key.
    MLDSAAlgorithm wrongLength(0);
    // The file holds a key for set 1, which is 1952 bytes long, while set 0 takes 1312.
    EXPECT_FALSE(wrongLength.ImportPublicKey(ToByteArray(ReadTestData("mldsa-65.pub"))));
    MLDSAAlgorithm sixtyFive(1);
    EXPECT_TRUE(sixtyFive.IsValidKeySize(1952));
    EXPECT_FALSE(sixtyFive.IsValidKeySize(1312));
    // Set 3 lies outside the three sets 0 to 2, and even a length that is valid for set 0 is
    // refused.
    EXPECT_FALSE(MLDSAAlgorithm(3).IsValidKeySize(1312));
}

TEST(DeformatterTest, SetKeyKeepsOnlyKeysOfTheAcceptedType)
{
    auto ecdsa = MakeCounted<ECCDSA>(1);
    auto ed25519 = Ed25519Key(kEd25519Key);
    // The RSA deformatter drops a key of another type both here and in SetKey, so HasKey stays
    // false.
    RSAPKCS1SignatureDeformatter rsa{CountedPtr<AsymmetricAlgorithm>(ecdsa)};
    EXPECT_FALSE(rsa.HasKey());
    rsa.SetKey(ed25519);
    EXPECT_FALSE(rsa.HasKey());

    ED25519SignatureDeformatter edwards(ed25519);
    edwards.SetKey(ecdsa);  // ignored: the Ed25519 key stays
    // An empty pointer does not clear the key either: the valid signature below still verifies
    // with the first one.
    edwards.SetKey({});
    EXPECT_TRUE(edwards.VerifySignature(ToByteArray(FromHex(kEd25519Message)),
                                        ToByteArray(FromHex(kEd25519Signature))));

    // A key of another type stored by the constructor is never used.
    ECCSignatureDeformatter wrong(ed25519);
    // The bytes 30 00 are an empty DER SEQUENCE, which holds neither r nor s.
    EXPECT_FALSE(wrong.VerifySignature(ToByteArray({1}), ToByteArray({0x30, 0x00})));

    ECCDSA curve(1);
    // The largest size is 521 bits, not 512, which is why 512 is tested as a near miss.
    for (int bits : {256, 384, 521})
        EXPECT_TRUE(curve.IsValidKeySize(bits));
    EXPECT_FALSE(curve.IsValidKeySize(512));
    EXPECT_FALSE(curve.IsValidKeySize(128));
}

TEST(DeformatterTest, VerifyWithHashAlgorithmSetsTheHashFirst)
{
    auto message = ReadTestData("message.txt");
    auto modulus = ReadTestData("rsa-2048.n");
    // The exponent bytes 01 00 01 are 65537, most significant byte first.
    auto key = ImportRsaPublicKey(ToByteArray(modulus), ToByteArray({0x01, 0x00, 0x01}));
    RSAPKCS1SignatureDeformatter deformatter{CountedPtr<AsymmetricAlgorithm>(key)};
    auto signature = ToByteArray(ReadTestData("rsa-2048-sha256-pkcs1.sig"));
    // A missing hash object gives false, and the deformatter remains usable for the valid call
    // that follows.
    EXPECT_FALSE(deformatter.VerifyWithHashAlgorithm(nullptr, signature));
    auto hash = CreateHashAlgorithm(5);
    ComputeHash(hash.Get(), message.data(), 0, message.size());
    EXPECT_TRUE(deformatter.VerifyWithHashAlgorithm(hash.Get(), signature));
    // The test never sets a hash itself, so the id can only have come from the hash object passed
    // in.
    EXPECT_EQ(5, deformatter.GetHashAlgorithmId());
}

}  // namespace
}  // namespace Brix::Pki
