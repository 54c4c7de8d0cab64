#pragma once

#include "pki/signature/AsymmetricSignatureDeformatter.h"
#include "pki/signature/Ed448Algorithm.h"

namespace Brix::Pki
{

/// Verifies pure Ed448 signatures (empty context) over the signed message
/// itself. The hash identifier and the parameters are ignored.
class ED448SignatureDeformatter
    : public TypedSignatureDeformatter<AsymmetricAlgorithmType::Ed448, Ed448Algorithm>
{
public:
    using TypedSignatureDeformatter::TypedSignatureDeformatter;

    void SetHashAlgorithm(int) override {}
    /// False without a key, for a signature other than 114 bytes and for an
    /// empty message.
    bool VerifySignature(const ByteArray& message, const ByteArray& signature) override;
};

}  // namespace Brix::Pki
