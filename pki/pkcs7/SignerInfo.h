#pragma once
// The first signer of PKCS#7 / CMS signed data: how it names its certificate,
// its digest algorithm, its authenticated attributes and its signature.
#include "pki/certificates/X509Certificate.h"
#include "pki/crypto/ArrayNoThrow.h"
#include "pki/crypto/Asn1.h"
#include "pki/crypto/ByteArray.h"
#include "pki/crypto/CountedPtr.h"
#include "pki/crypto/TextBuffer.h"

#include <cstdint>

namespace Brix::Pki::CPKCS7
{

class SignerInfo
{
public:
    SignerInfo() noexcept = default;
    SignerInfo(const SignerInfo&) = delete;
    SignerInfo& operator=(const SignerInfo&) = delete;
    ~SignerInfo();

    /// `set` is the signerInfos SET; its first element is read.
    static CountedPtr<SignerInfo> Parse(ASN1& set) noexcept;

    int32_t GetVersion() const noexcept { return m_version; }
    const CTextBuffer& GetDigestAlgorithm() const noexcept { return m_digestAlgorithm; }
    bool HasAuthenticatedAttributes() const noexcept { return m_authenticated.GetSize() > 0; }
    const ByteArray& GetEncryptedDigest() const noexcept { return m_encryptedDigest; }
    const ByteArray& GetSubjectKeyIdentifier() const noexcept { return m_subjectKeyIdentifier; }

    bool MatchesCertificate(X509Certificate& certificate) const noexcept;
    /// 0 with the attribute, 28 when absent, 17 malformed, 12 invalid.
    int32_t FindAuthenticatedAttribute(const char* oid, ASN1** attribute) const noexcept;
    int32_t CheckContentType(const char* expected) const noexcept;
    int32_t CheckMessageDigest(const ByteArray& digest) const noexcept;
    /// The attributes encoding with its first byte made 0x31 (SET OF).
    bool GetAttributesForDigest(ByteArray& output) const noexcept;

private:
    bool Read(ASN1& sequence) noexcept;

    int32_t m_version = 0;
    CTextBuffer m_digestAlgorithm;
    CArrayNoThrow<ASN1, const ASN1&> m_authenticated;
    ByteArray m_attributesEncoding;
    CArrayNoThrow<ASN1, const ASN1&> m_unauthenticated;
    ByteArray m_encryptedDigest;
    ByteArray m_issuer;
    wchar_t* m_issuerText = nullptr;
    ByteArray m_serialNumber;
    ByteArray m_subjectKeyIdentifier;
};

}  // namespace Brix::Pki::CPKCS7
