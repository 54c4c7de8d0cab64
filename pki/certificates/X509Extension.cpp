/*
 * Reads one extension entry from its ASN.1 SEQUENCE into an identifier, a critical flag and the
 * value octets. Create makes a generic object and runs Decode on it, which ends in the virtual
 * DecodeValue.
 */
#include "pki/certificates/X509Extension.h"

namespace Brix::Pki
{

// The typed classes pass a generic entry through here; their own fields are not filled until
// DecodeValue is called on them.
X509Extension::X509Extension(const X509Extension& other) noexcept
    : m_value(other.m_value), m_identifier(other.m_identifier), m_critical(other.m_critical)
{
}

bool X509Extension::Decode(ASN1& element) noexcept
{
    if (element.GetTag() != 0x30)
        return false;
    const int64_t count = element.GetChildCount();
    if (count != 2 && count != 3)
        return false;
    ASN1* identifier = element.GetChild(0);
    if (identifier->GetTag() != 0x06 || !identifier->GetObjectIdentifierText(m_identifier))
        return false;
    ASN1* value = element.GetChild(1);
    m_critical = false;
    // The flag is optional, so the second child is either it or the value. When it is the flag, a
    // third child must exist to hold the value.
    if (value->GetTag() == 0x01)
    {
        const ByteArray& flag = value->GetContentView();
        if (flag.Length() != 1 || (flag.At(0) != 0x00 && flag.At(0) != 0xFF))
            return false;
        m_critical = flag.At(0) == 0xFF;
        if (count != 3)
            return false;
        value = element.GetChild(2);
    }
    if (value->GetTag() != 0x04 || value->GetContentView().IsEmpty() || value->GetChildCount() != 0)
        return false;
    m_value = value->GetContentView();
    // Comes last because an override reads m_value.
    return DecodeValue();
}

CountedPtr<X509Extension> X509Extension::Create(ASN1& element) noexcept
{
    CountedPtr<X509Extension> extension = MakeCounted<X509Extension>();
    if (!extension || !extension->Decode(element))
        return {};
    return extension;
}

}  // namespace Brix::Pki
