#pragma once

#include "pki/signature/AsymmetricSignatureDeformatter.h"
#include "pki/signature/Ed25519Algorithm.h"

namespace Brix::Pki
{

/// Verifies pure Ed25519 signatures over the signed message itself. The
/// hash identifier and the parameters are ignored.
class ED25519SignatureDeformatter
    : public TypedSignatureDeformatter<AsymmetricAlgorithmType::Ed25519, Ed25519Algorithm>
{
public:
    using TypedSignatureDeformatter::TypedSignatureDeformatter;

    void SetHashAlgorithm(int) override {}
    /// False without a key, for a signature other than 64 bytes and for an
    /// empty message; else the result of Ed25519Verify.
    bool VerifySignature(const ByteArray& message, const ByteArray& signature) override;
};

}  // namespace Brix::Pki
