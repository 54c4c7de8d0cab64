/*
 * Checks the key, the signature length and the message before handing raw pointers to the curve
 * routines, which take no signature length and so rely on the test here. An empty message is
 * refused.
 */
#include "pki/signature/ED25519SignatureDeformatter.h"
#include "pki/signature/ED448SignatureDeformatter.h"
#include "pki/signature/Ed25519.h"
#include "pki/signature/Ed448.h"

namespace Brix::Pki
{

bool ED25519SignatureDeformatter::VerifySignature(const ByteArray& message, const ByteArray& signature)
{
    const Ed25519Algorithm* key = GetTypedKey();
    if (!key || signature.Length() != 64 || message.IsEmpty() || !message.Data())
        return false;
    // Zero means a valid signature here, whereas the Ed448 routine's result is returned directly.
    return Ed25519Verify(message.Data(), static_cast<size_t>(message.Length()), key->GetPublicKey(),
                         signature.Data()) == 0;
}

bool ED448SignatureDeformatter::VerifySignature(const ByteArray& message, const ByteArray& signature)
{
    const Ed448Algorithm* key = GetTypedKey();
    if (!key || signature.Length() != 114 || message.IsEmpty() || !message.Data())
        return false;
    return Ed448VerifyMessage(message.Data(), static_cast<size_t>(message.Length()), key->GetPublicKey(),
                              signature.Data());
}

}  // namespace Brix::Pki
