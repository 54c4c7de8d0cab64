/*
 * Owns a decoded ML-DSA key and verifies messages with it. An import decodes the bytes into a heap
 * buffer, which later verifications read without decoding again. The deformatter checks its key
 * and arguments, then passes them to VerifyMessage, which gives false until an import has
 * succeeded.
 */
#include "pki/signature/MLDSAAlgorithm.h"

#include <cstdlib>

#include "pki/signature/MLDSASignatureDeformatter.h"

namespace Brix::Pki
{

MLDSAAlgorithm::~MLDSAAlgorithm()
{
    std::free(Key);
}

bool MLDSAAlgorithm::IsValidKeySize(int n) const
{
    const MlDsaParameterSet* set = GetMlDsaParameterSet(ParameterSet);
    return set && n == static_cast<int>(set->PublicKeyLength);
}

bool MLDSAAlgorithm::DecodePublicKey(const uint8_t* bytes, size_t length)
{
    // A second import decodes over the existing buffer, so the earlier key is lost even if the new
    // one is rejected.
    if (!Key)
    {
        Key = static_cast<MlDsaPublicKey*>(std::malloc(sizeof(MlDsaPublicKey)));
        if (!Key)
            return false;
    }
    if (MlDsaDecodePublicKey(*Key, ParameterSet, bytes, length))
        return true;
    std::free(Key);
    // Cleared so that VerifyMessage sees no key and the destructor does not free the buffer twice.
    Key = nullptr;
    return false;
}

bool MLDSAAlgorithm::ImportPublicKey(const ByteArray& publicKey)
{
    return publicKey.Data() && DecodePublicKey(publicKey.Data(), static_cast<size_t>(publicKey.Length()));
}

bool MLDSAAlgorithm::VerifyMessage(const uint8_t* message, size_t length, const uint8_t* signature,
                                   size_t signatureLength) const
{
    return Key && MlDsaVerifyMessage(*Key, message, length, signature, signatureLength);
}

bool MLDSASignatureDeformatter::VerifySignature(const ByteArray& message, const ByteArray& signature)
{
    const MLDSAAlgorithm* key = GetTypedKey();
    if (!key || message.IsEmpty() || signature.IsEmpty() || !message.Data() || !signature.Data())
        return false;
    if (!GetMlDsaParameterSet(key->GetParameterSet()))
        return false;
    return key->VerifyMessage(message.Data(), static_cast<size_t>(message.Length()), signature.Data(),
                              static_cast<size_t>(signature.Length()));
}

}  // namespace Brix::Pki
