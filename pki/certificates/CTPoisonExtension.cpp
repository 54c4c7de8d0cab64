/*
 * Recognises the precertificate marker in two independent ways: DecodeValue checks the value's
 * tag, while HasCTPoisonExtension looks only for the OID among the certificate's extensions.
 */
#include "pki/certificates/CTPoisonExtension.h"

#include "pki/certificates/X509Certificate.h"

namespace Brix::Pki
{

bool CTPoisonExtension::DecodeValue() noexcept
{
    CountedPtr<ASN1> value = ASN1::Create(m_value, true);
    return value && value->GetTag() == 0x05;
}

bool HasCTPoisonExtension(const X509Certificate& certificate) noexcept
{
    CountedPtr<X509ExtensionCollection> extensions = certificate.GetExtensions();
    return extensions && extensions->Contains(CTPoisonExtension::kOid);
}

}  // namespace Brix::Pki
