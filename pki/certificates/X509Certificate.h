#pragma once
// A parsed X.509 v1/v2/v3 certificate. It keeps views into its own encoding
// for every part that verification and chain building read, and fills its
// text and digest caches once, under its own spin lock, so that several
// threads may read one certificate at once.

#include "pki/certificates/X509ExtensionCollection.h"
#include "pki/crypto/AlgorithmIdentifier.h"
#include "pki/crypto/Asn1.h"
#include "pki/crypto/ByteArray.h"
#include "pki/crypto/CountedPtr.h"

#include <atomic>
#include <cstdint>

namespace Brix::Pki
{

class X509Certificate
{
public:
    /// Named curves of EC keys.
    static constexpr int32_t kCurveNone = 0;
    static constexpr int32_t kCurveP256 = 1;
    static constexpr int32_t kCurveP384 = 2;
    static constexpr int32_t kCurveP521 = 3;

    X509Certificate() noexcept = default;
    X509Certificate(const X509Certificate&) = delete;
    X509Certificate& operator=(const X509Certificate&) = delete;
    ~X509Certificate();

    /// A new certificate from DER bytes, or from PEM text ("CERTIFICATE"
    /// block) when the first byte is '-'; empty on any failure.
    static CountedPtr<X509Certificate> Create(const ByteArray& input) noexcept;
    /// Fills a fresh certificate from DER bytes.
    bool Parse(const ByteArray& input) noexcept;

    CountedPtr<X509ExtensionCollection> GetExtensions() const noexcept { return m_extensions; }
    ASN1& GetIssuer() noexcept { return m_issuer; }
    ASN1& GetSubject() noexcept { return m_subject; }
    const ByteArray& GetEncoded() const noexcept { return m_encoded; }
    const ByteArray& GetTbsEncoded() const noexcept { return m_tbsEncoded; }
    const ByteArray& GetPublicKey() const noexcept { return m_publicKey; }
    const ByteArray& GetPublicKeyParameters() const noexcept { return m_publicKeyParameters; }
    const ByteArray& GetSubjectPublicKeyInfo() const noexcept { return m_subjectPublicKeyInfo; }
    const ByteArray& GetSignature() const noexcept { return m_signature; }
    const CountedPtr<AlgorithmIdentifier>& GetSignatureAlgorithm() const noexcept
    {
        return m_signatureAlgorithm;
    }
    const ByteArray& GetSerialNumber() const noexcept { return m_serialNumber; }
    const ByteArray& GetIssuerUniqueId() const noexcept { return m_issuerUniqueId; }
    const ByteArray& GetSubjectUniqueId() const noexcept { return m_subjectUniqueId; }
    int64_t GetNotBefore() const noexcept { return m_notBefore; }
    int64_t GetNotAfter() const noexcept { return m_notAfter; }
    int32_t GetVersion() const noexcept { return m_version; }
    /// AsymmetricAlgorithmType of the subject key.
    int32_t GetKeyType() const noexcept { return m_keyType; }
    int32_t GetCurve() const noexcept { return m_curve; }
    bool IsEcKey() const noexcept { return m_keyType == 2; }
    /// Both bounds inclusive.
    bool IsValidAt(int64_t time) const noexcept { return m_notBefore <= time && time <= m_notAfter; }
    /// A private copy of the encoding; false when there is none.
    bool GetRawData(ByteArray& output) const noexcept;
    /// The value element of the subject's first commonName; null when none.
    ASN1* GetSubjectCommonName() noexcept;

    /// The names' text forms in encoding order, built on first use and owned
    /// by the certificate; null when the text cannot be built.
    const wchar_t* GetIssuerText() noexcept;
    const wchar_t* GetSubjectText() noexcept;

    /// Digest of the whole encoding with hash identifier `hashId`.
    bool ComputeThumbprint(int32_t hashId, ByteArray& output) const noexcept;
    bool IsSameIssuerAndSerial(X509Certificate* other) noexcept;
    /// -2 when either is null, else the byte-array order of the encodings
    /// (shorter first, then octet by octet).
    static int64_t CompareEncoded(const X509Certificate* first, const X509Certificate* second) noexcept;
    /// Stores an extended key usage extension under 2.5.29.37, replacing one.
    bool SetExtendedKeyUsage(const CountedPtr<X509Extension>& extension) noexcept;

    /// The spin lock of the caches, held only while a cache is read or filled.
    void LockCaches() noexcept;
    void UnlockCaches() noexcept;
    /// The digest cache of the to-be-signed part; use under LockCaches.
    ByteArray& TbsHashCache() noexcept { return m_tbsHash; }
    /// -1 until the self-issued test ran, then 0 or 1.
    std::atomic<int32_t>& SelfIssuedCache() noexcept { return m_selfIssued; }

private:
    const wchar_t* GetNameText(ASN1& name, wchar_t*& cache) noexcept;

    std::atomic<uint32_t> m_lock{0};
    ByteArray m_encoded;
    ByteArray m_tbsEncoded;
    int64_t m_notBefore = -1;
    int64_t m_notAfter = -1;
    ASN1 m_issuer;
    wchar_t* m_issuerText = nullptr;
    ByteArray m_publicKeyParameters;
    ASN1 m_subject;
    wchar_t* m_subjectText = nullptr;
    ByteArray m_publicKey;
    ByteArray m_subjectPublicKeyInfo;
    ByteArray m_signature;
    CountedPtr<AlgorithmIdentifier> m_signatureAlgorithm;
    ByteArray m_tbsHash;
    int32_t m_version = -1;
    ByteArray m_serialNumber;
    ByteArray m_issuerUniqueId;
    ByteArray m_subjectUniqueId;
    CountedPtr<X509ExtensionCollection> m_extensions;
    std::atomic<int32_t> m_selfIssued{-1};
    int32_t m_keyType = 1;
    int32_t m_curve = kCurveNone;
};

}  // namespace Brix::Pki
