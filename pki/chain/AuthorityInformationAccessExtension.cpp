/*
 * Walks the access descriptions of the extension value and decodes each OCSP or caIssuers location
 * into its member. Other methods and elements without exactly two children are skipped, while a
 * malformed method or location ends the walk with false. Members filled before such a failure keep
 * their contents.
 */
#include "pki/chain/AuthorityInformationAccessExtension.h"

#include "pki/crypto/Asn1.h"
#include "pki/crypto/TextBuffer.h"

namespace Brix::Pki
{

bool AuthorityInformationAccessExtension::DecodeValue() noexcept
{
    CountedPtr<ASN1> value = ASN1::Create(m_value, true);
    if (!value || value->GetTag() != 0x30)
        return false;
    for (int64_t i = 0; i < value->GetChildCount(); ++i)
    {
        ASN1* description = value->GetChild(i);
        if (description->GetChildCount() != 2)
            continue;
        ASN1* method = description->GetChild(0);
        if (method->GetTag() != 0x06)
            return false;
        CTextBuffer oid;
        if (!method->GetObjectIdentifierText(oid))
            return false;
        GeneralName* target = nullptr;
        if (oid.Equals("1.3.6.1.5.5.7.48.1"))
            target = &m_ocsp;
        else if (oid.Equals("1.3.6.1.5.5.7.48.2"))
            target = &m_caIssuers;
        if (!target)
            continue;
        // A later description of the same method replaces the earlier one.
        if (!target->Decode(*description->GetChild(1)))
            return false;
    }
    // An empty sequence also ends here, so true does not mean that a location was found.
    return true;
}

}  // namespace Brix::Pki
