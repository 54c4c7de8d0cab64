#pragma once

#include "pki/signature/AsymmetricSignatureDeformatter.h"
#include "pki/signature/MLDSAAlgorithm.h"

namespace Brix::Pki
{

/// Verifies pure ML-DSA signatures over the signed message itself; the hash
/// identifier is kept but not used.
class MLDSASignatureDeformatter
    : public TypedSignatureDeformatter<AsymmetricAlgorithmType::MlDsa, MLDSAAlgorithm>
{
public:
    using TypedSignatureDeformatter::TypedSignatureDeformatter;

    /// False without a key, for an empty message or signature, or a
    /// parameter set outside 0 to 2.
    bool VerifySignature(const ByteArray& message, const ByteArray& signature) override;
};

}  // namespace Brix::Pki
