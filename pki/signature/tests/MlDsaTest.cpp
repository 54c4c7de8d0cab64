/*
 * Checks ML-DSA verification for three parameter sets against stored keys and signatures, then
 * damages the hint part of a signature. A public key is decoded once into an MlDsaPublicKey and
 * reused for the verifications that follow. Offsets into the signature come from the parameter
 * set, so they follow its layout: challenge, z, hint.
 */
#include "pki/signature/MlDsa.h"

#include <gtest/gtest.h>

#include <memory>

#include "pki/testing/TestData.h"

namespace Brix::Pki
{
namespace
{

using Testing::ReadTestData;

// The index selects the parameter set in the library calls, while the name selects the fixture
// files; the two must stay paired.
struct SetCase
{
    int index;
    const char* name;
};
const SetCase kSets[] = {{0, "44"}, {1, "65"}, {2, "87"}};

TEST(MlDsaTest, IndependentSignaturesVerifyAndFailAfterOneChangedByte)
{
    auto message = ReadTestData("mldsa-message.txt");
    ASSERT_FALSE(message.empty());
    for (const auto& c : kSets)
    {
        SCOPED_TRACE(c.name);
        auto publicKey = ReadTestData(std::string("mldsa-") + c.name + ".pub");
        auto signature = ReadTestData(std::string("mldsa-") + c.name + ".sig");
        auto key = std::make_unique<MlDsaPublicKey>();
        ASSERT_TRUE(MlDsaDecodePublicKey(*key, c.index, publicKey.data(), publicKey.size()));
        EXPECT_TRUE(
            MlDsaVerifyMessage(*key, message.data(), message.size(), signature.data(), signature.size()));
        const auto* set = GetMlDsaParameterSet(c.index);
        // A byte of the challenge, of z and of the message.
        for (size_t i : {size_t(3), set->ChallengeLength + 100})
        {
            auto changed = signature;
            changed[i] ^= 0x04;
            EXPECT_FALSE(
                MlDsaVerifyMessage(*key, message.data(), message.size(), changed.data(), changed.size()))
                << "signature byte " << i;
        }
        auto otherMessage = message;
        otherMessage[0] ^= 1;
        EXPECT_FALSE(MlDsaVerifyMessage(*key, otherMessage.data(), otherMessage.size(), signature.data(),
                                        signature.size()));
        EXPECT_FALSE(
            MlDsaVerifyMessage(*key, message.data(), message.size(), signature.data(), signature.size() - 1));
        // Decodes into the key used above, so it has to stay the last step that touches it.
        EXPECT_FALSE(MlDsaDecodePublicKey(*key, c.index, publicKey.data(), publicKey.size() - 1));
    }
}

TEST(MlDsaTest, MalformedHintsAreRefused)
{
    auto message = ReadTestData("mldsa-message.txt");
    auto publicKey = ReadTestData("mldsa-44.pub");
    auto signature = ReadTestData("mldsa-44.sig");
    auto key = std::make_unique<MlDsaPublicKey>();
    ASSERT_TRUE(MlDsaDecodePublicKey(*key, 0, publicKey.data(), publicKey.size()));
    const auto* set = GetMlDsaParameterSet(0);
    // The hint is the tail of the signature: Omega bytes of indices, then K running counts. For
    // ML-DSA-44 it starts at 2420 - 80 - 4 = 2336.
    const size_t hint = set->SignatureLength - set->Omega - set->K;
    const uint8_t used = signature[set->SignatureLength - 1];  // indices used by all polynomials
    // At least one index byte must be unused, or the edit below would change a real index instead
    // of the padding.
    ASSERT_LT(used, set->Omega);
    // A non-zero byte after the last used index.
    auto trailing = signature;
    trailing[hint + set->Omega - 1] = 1;
    EXPECT_FALSE(MlDsaVerifyMessage(*key, message.data(), message.size(), trailing.data(), trailing.size()));
    // Indices of the first polynomial that are not strictly increasing.
    const uint8_t firstCount = signature[hint + set->Omega];
    // A repeated index needs two entries in the first polynomial; with fewer, this case is
    // skipped.
    if (firstCount >= 2)
    {
        auto repeated = signature;
        repeated[hint + 1] = repeated[hint];
        EXPECT_FALSE(
            MlDsaVerifyMessage(*key, message.data(), message.size(), repeated.data(), repeated.size()));
    }
    // A running count above omega.
    auto tooMany = signature;
    // With Omega = 80 this claims 81 indices, one more than the index area holds, so following it
    // would read into the counts.
    tooMany[set->SignatureLength - 1] = static_cast<uint8_t>(set->Omega + 1);
    EXPECT_FALSE(MlDsaVerifyMessage(*key, message.data(), message.size(), tooMany.data(), tooMany.size()));
}

}  // namespace
}  // namespace Brix::Pki
