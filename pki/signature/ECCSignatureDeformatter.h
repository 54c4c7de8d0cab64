#pragma once

#include "pki/signature/AsymmetricSignatureDeformatter.h"
#include "pki/signature/ECCDSA.h"

namespace Brix::Pki
{

/// Verifies DER-encoded ECDSA signatures over a digest; the hash identifier
/// is kept but not used.
class ECCSignatureDeformatter : public TypedSignatureDeformatter<AsymmetricAlgorithmType::Ecdsa, ECCDSA>
{
public:
    using TypedSignatureDeformatter::TypedSignatureDeformatter;

    /// True exactly when the key's verification gives Valid.
    bool VerifySignature(const ByteArray& digest, const ByteArray& signature) override;
};

}  // namespace Brix::Pki
