#pragma once

#include "pki/crypto/AlgorithmIdentifier.h"
#include "pki/signature/AsymmetricSignatureDeformatter.h"
#include "pki/signature/RSAImpl.h"

namespace Brix::Pki
{

/// Verifies RSA signatures over a digest: PKCS#1 v1.5 without parameters,
/// RSASSA-PSS with them.
class RSAPKCS1SignatureDeformatter : public TypedSignatureDeformatter<AsymmetricAlgorithmType::Rsa, RSAImpl>
{
public:
    RSAPKCS1SignatureDeformatter() = default;
    /// Starts without a key and applies SetKey, so a key that is not RSA
    /// leaves it without one.
    explicit RSAPKCS1SignatureDeformatter(const CountedPtr<AsymmetricAlgorithm>& key) { SetKey(key); }

    /// A null pointer switches back to PKCS#1 v1.5.
    void SetParameters(const CountedPtr<RsaPssParams>& parameters) override { Parameters = parameters; }
    bool VerifySignature(const ByteArray& digest, const ByteArray& signature) override;

private:
    CountedPtr<RsaPssParams> Parameters;
};

}  // namespace Brix::Pki
