/*
 * Verifies a signature over a finished hash object: passes on its identifier first, then gives its
 * digest to the derived class's VerifySignature.
 */
#include "pki/signature/AsymmetricSignatureDeformatter.h"

namespace Brix::Pki
{

bool AsymmetricSignatureDeformatter::VerifyWithHashAlgorithm(IHashAlgorithm* hash, const ByteArray& signature)
{
    if (!hash)
        return false;
    SetHashAlgorithm(hash->GetAlgorithmId());
    ByteArray digest;
    if (!digest.Assign(hash->GetHashSize(), hash->GetHash()))
        return false;
    return VerifySignature(digest, signature);
}

}  // namespace Brix::Pki
