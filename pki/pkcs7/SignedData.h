#pragma once
// PKCS#7 / CMS SignedData: the digest algorithms, the encapsulated content,
// the certificate set and the first signer; verification of the signature by
// a certificate of the set and of that certificate's chain.
#include "pki/certificates/X509CertificateCollection.h"
#include "pki/chain/X509Chain.h"
#include "pki/crypto/AlgorithmIdentifier.h"
#include "pki/crypto/ArrayNoThrow.h"
#include "pki/pkcs7/ContentInfo.h"
#include "pki/pkcs7/SignerInfo.h"
#include "pki/stores/CertificateStore.h"

#include <cstdint>
#include <string_view>

namespace Brix::Pki::CPKCS7
{

class SignedData
{
public:
    /// The OID of signed data, the content type of the outer ContentInfo.
    static constexpr const char* kSignedDataType = "1.2.840.113549.1.7.2";
    static constexpr const char* kTimeStampTokenType = "1.2.840.113549.1.9.16.1.4";
    /// 58: the only matching certificates had RSA exponents that were refused.
    static constexpr int32_t kRefusedExponent = 58;

    /// `explicitContent` is the DER of the outer ContentInfo's [0] element.
    static CountedPtr<SignedData> Parse(const ByteArray& explicitContent, bool recursive) noexcept;

    CountedPtr<ContentInfo> GetContentInfo() const noexcept { return m_content; }
    CountedPtr<X509CertificateCollection> GetCertificates() const noexcept { return m_certificates; }
    CountedPtr<SignerInfo> GetSignerInfo() const noexcept { return m_signer; }
    CountedPtr<X509Certificate> GetSignerCertificate() const noexcept { return m_signerCertificate; }
    CountedPtr<X509Chain> GetChain() const noexcept { return m_chain; }
    bool IsVerified() const noexcept { return m_verified; }

    /// Checks that a certificate of the set signed the content. Signed data
    /// without content octets (detached) verifies only against `detached`,
    /// the data it signs, whose digest must equal the messageDigest
    /// attribute; without it the result is 2.
    int32_t VerifySignature(const char* expectedContentType, const ByteArray* detached = nullptr) noexcept;
    /// VerifySignature, then the signer certificate's chain over `store`.
    int32_t Verify(CertificateStore* store, uint32_t flags, int64_t time, const char* expectedContentType,
                   const ByteArray* detached = nullptr) noexcept;

private:
    bool Read(ASN1& explicitContent) noexcept;

    int32_t m_version = 0;
    CArrayNoThrow<CountedPtr<AlgorithmIdentifier>, const CountedPtr<AlgorithmIdentifier>&> m_digestAlgorithms;
    bool m_hasAuthenticatedAttributes = false;
    CountedPtr<ContentInfo> m_content;
    CountedPtr<X509CertificateCollection> m_certificates;
    CArrayNoThrow<ByteArray, const ByteArray&> m_crls;
    CountedPtr<SignerInfo> m_signer;
    CountedPtr<X509Certificate> m_signerCertificate;
    CountedPtr<X509Chain> m_chain;
    bool m_verified = false;
};

}  // namespace Brix::Pki::CPKCS7
