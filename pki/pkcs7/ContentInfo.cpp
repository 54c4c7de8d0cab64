/*
 * Splits the DER of a PKCS#7 ContentInfo into its type and optional content element, kept with tag
 * and length because ExtractContentOctets expects that form to cut out the inner octets.
 */
#include "pki/pkcs7/ContentInfo.h"

#include "pki/crypto/Asn1.h"

namespace Brix::Pki::CPKCS7
{

CountedPtr<ContentInfo> ContentInfo::Parse(const ByteArray& der, bool recursive) noexcept
{
    CountedPtr<ASN1> root = ASN1::Create(der, recursive);
    if (!root || root->GetTag() != 0x30)
        return {};
    const int64_t count = root->GetChildCount();
    // A single child is valid, since the content may be absent; m_content then stays empty.
    if (count < 1 || count > 2 || root->GetChild(0)->GetTag() != 0x06)
        return {};
    CountedPtr<ContentInfo> info;
    try
    {
        info = MakeCounted<ContentInfo>();
    }
    catch (...)
    {
        return {};
    }
    if (!info || !root->GetChild(0)->GetObjectIdentifierText(info->m_contentType))
        return {};
    if (count == 2)
    {
        ASN1* content = root->GetChild(1);
        if (content->GetTag() != 0xA0)
            return {};
        info->m_content = content->GetEncoded();
    }
    return info;
}

bool ExtractContentOctets(const ByteArray& explicitContent, int32_t expectedTag, ByteArray& octets) noexcept
{
    if (explicitContent.Length() <= 1 || explicitContent.At(0) != 0xA0)
        return false;
    CountedPtr<ASN1> outer = ASN1::Create(explicitContent, false);
    if (!outer || outer->GetChildCount() < 1)
        return false;
    ASN1* inner = outer->GetChild(0);
    // A negative expectedTag accepts an inner element of whatever tag.
    if (expectedTag >= 0 && inner->GetTag() != expectedTag)
        return false;
    const ByteArray& content = inner->GetContentView();
    // An inner length that runs past the [0] element is refused, so bytes behind the element
    // cannot pass as content.
    if (content.Offset() + content.Length() >
        outer->GetContentView().Offset() + outer->GetContentView().Length())
        return false;
    octets = content;
    return true;
}

}  // namespace Brix::Pki::CPKCS7
