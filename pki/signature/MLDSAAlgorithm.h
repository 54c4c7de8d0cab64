#pragma once

#include "pki/crypto/ByteArray.h"
#include "pki/signature/AsymmetricAlgorithm.h"
#include "pki/signature/MlDsa.h"

namespace Brix::Pki
{

/// An ML-DSA public key of one parameter set (0 ML-DSA-44, 1 ML-DSA-65,
/// 2 ML-DSA-87), decoded once into a C-heap buffer that the object owns.
class MLDSAAlgorithm : public AsymmetricAlgorithm
{
public:
    explicit MLDSAAlgorithm(int parameterSet) : ParameterSet(parameterSet) {}
    ~MLDSAAlgorithm() override;
    MLDSAAlgorithm(const MLDSAAlgorithm&) = delete;
    MLDSAAlgorithm& operator=(const MLDSAAlgorithm&) = delete;

    /// True only for the public-key length of the object's parameter set.
    bool IsValidKeySize(int n) const override;
    int GetAlgorithmType() const override { return static_cast<int>(AsymmetricAlgorithmType::MlDsa); }

    /// Decodes a key of the set's exact length; false otherwise, for a SHAKE
    /// failure or when memory is short.
    bool DecodePublicKey(const uint8_t* bytes, size_t length);
    bool ImportPublicKey(const ByteArray& publicKey);

    int GetParameterSet() const { return ParameterSet; }
    /// Pure ML-DSA verification with an empty context; false without a key.
    bool VerifyMessage(const uint8_t* message, size_t length, const uint8_t* signature,
                       size_t signatureLength) const;

private:
    int ParameterSet;
    MlDsaPublicKey* Key = nullptr;
};

}  // namespace Brix::Pki
