#pragma once
// PKCS#7 / CMS ContentInfo: the content type and the DER of the optional [0]
// content element.
#include "pki/crypto/ByteArray.h"
#include "pki/crypto/CountedPtr.h"
#include "pki/crypto/TextBuffer.h"

namespace Brix::Pki::CPKCS7
{

class ContentInfo
{
public:
    static CountedPtr<ContentInfo> Parse(const ByteArray& der, bool recursive) noexcept;

    const CTextBuffer& GetContentType() const noexcept { return m_contentType; }
    /// The whole DER of the [0] element; empty when absent.
    const ByteArray& GetContent() const noexcept { return m_content; }

private:
    CTextBuffer m_contentType;
    ByteArray m_content;
};

/// The content octets of the element inside a [0] element (what RFC 2315
/// digests); false when there is none or it does not lie wholly inside.
bool ExtractContentOctets(const ByteArray& explicitContent, int32_t expectedTag, ByteArray& octets) noexcept;

}  // namespace Brix::Pki::CPKCS7
