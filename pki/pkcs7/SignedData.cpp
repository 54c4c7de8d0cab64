/*
 * Reads a PKCS#7 SignedData structure, checks its signature and then the signer's certificate
 * chain. Parse fills the object through Read and returns null if the structure is malformed.
 * VerifySignature digests the content, checks the signed attributes if there are some, and looks
 * among the embedded certificates for one whose key verifies the signature. Verify calls it first,
 * because the chain is built from the certificate it leaves in m_signerCertificate.
 */
#include "pki/pkcs7/SignedData.h"

#include "pki/certificates/CertificateVerification.h"
#include "pki/chain/TrustResult.h"
#include "pki/crypto/HashFactory.h"
#include "pki/signature/RsaSignature.h"

namespace Brix::Pki::CPKCS7
{

namespace
{

bool Digest(IHashAlgorithm& hash, const ByteArray& bytes, ByteArray& output) noexcept
{
    // Starting afresh lets one hash object serve first for the content and then for the
    // attributes.
    hash.Initialize();
    hash.Final(bytes.Data(), 0, static_cast<size_t>(bytes.Length()));
    return output.Assign(hash.GetHashSize(), hash.GetHashValue());
}

}  // namespace

CountedPtr<SignedData> SignedData::Parse(const ByteArray& explicitContent, bool recursive) noexcept
{
    CountedPtr<ASN1> root = ASN1::Create(explicitContent, recursive);
    if (!root)
        return {};
    CountedPtr<SignedData> data;
    // The method is noexcept, so an exception from the allocation would end the program if it were
    // not caught here.
    try
    {
        data = MakeCounted<SignedData>();
    }
    catch (...)
    {
        return {};
    }
    if (!data || !data->Read(*root))
        return {};
    return data;
}

bool SignedData::Read(ASN1& explicitContent) noexcept
{
    if (explicitContent.GetChildCount() < 1)
        return false;
    ASN1& sequence = *explicitContent.GetChild(0);
    // Version, digest algorithms, content and signers are required; certificates and CRLs are
    // optional and stand before the signers.
    if (sequence.GetTag() != 0x30 || sequence.GetChildCount() < 4)
        return false;
    ASN1* version = sequence.GetChild(0);
    if (version->GetTag() != 0x02 || version->GetContentView().IsEmpty())
        return false;
    m_version = version->GetContentView().At(0);

    ASN1* algorithms = sequence.GetChild(1);
    if (algorithms->GetTag() != 0x31)
        return false;
    for (int64_t i = 0; i < algorithms->GetChildCount(); ++i)
    {
        CountedPtr<AlgorithmIdentifier> algorithm = AlgorithmIdentifier::Create(*algorithms->GetChild(i));
        if (!algorithm || !m_digestAlgorithms.Add(algorithm))
            return false;
    }

    m_content = ContentInfo::Parse(sequence.GetChild(2)->GetEncoded(), false);
    if (!m_content)
        return false;

    try
    {
        m_certificates = MakeCounted<X509CertificateCollection>();
    }
    catch (...)
    {
        return false;
    }
    if (!m_certificates)
        return false;
    // Index of the next child not yet read: 3 without the optional parts, 4 after one of them, 5
    // after both. The signers are expected there.
    int64_t n = 3;
    if (sequence.GetChild(3)->GetTag() == 0xA0)
    {
        ASN1* set = sequence.GetChild(3);
        for (int64_t i = 0; i < set->GetChildCount(); ++i)
        {
            ASN1* element = set->GetChild(i);
            // Only a SEQUENCE is a plain X.509 certificate. Other choices are skipped, but a
            // SEQUENCE that cannot be read fails the whole structure.
            if (element->GetTag() != 0x30)
                continue;
            CountedPtr<X509Certificate> certificate = X509Certificate::Create(element->GetEncoded());
            if (!certificate || !m_certificates->Add(certificate, nullptr, true))
                return false;
        }
        n = 4;
    }
    m_crls.SetSize(0);
    if (sequence.GetChildCount() > n && sequence.GetChild(n)->GetTag() == 0xA1)
    {
        ASN1* set = sequence.GetChild(n);
        for (int64_t i = 0; i < set->GetChildCount(); ++i)
            if (!m_crls.Add(set->GetChild(i)->GetEncoded()))
                return false;
        ++n;
    }
    // A structure without signers is still read successfully; VerifySignature then answers
    // LVT_InvalidSignerInfo.
    if (sequence.GetChildCount() > n && sequence.GetChild(n)->GetChildCount() > 0)
        m_signer = SignerInfo::Parse(*sequence.GetChild(n));
    m_hasAuthenticatedAttributes = m_signer && m_signer->HasAuthenticatedAttributes();
    return true;
}

int32_t SignedData::VerifySignature(const char* expectedContentType, const ByteArray* detached) noexcept
{
    // Cleared first, so a failed call does not leave the certificate of an earlier one behind.
    m_signerCertificate.Reset();
    if (!m_signer)
        return LVT_InvalidSignerInfo;
    int32_t hashId = 0;
    if (!OidToHashId(m_signer->GetDigestAlgorithm(), &hashId))
        return LVT_InvalidSignerInfo;
    CountedPtr<IHashAlgorithm> hash = CreateHashAlgorithm(hashId);
    if (!hash)
        return LVT_NotSupportedHashAlgorithm;

    ByteArray octets;
    // Embedded content takes precedence; the detached bytes are used only when there is none.
    bool hasContent = ExtractContentOctets(m_content->GetContent(), -1, octets);
    if (!hasContent && detached)
    {
        octets = *detached;
        hasContent = true;
    }
    ByteArray contentDigest;
    if (hasContent && !Digest(*hash, octets, contentDigest))
        return LVT_OutOfMemory;
    // With neither content nor attributes there is nothing the signature could cover.
    if (!hasContent && !m_signer->HasAuthenticatedAttributes())
        return LVT_InvalidSignerInfo;

    ByteArray digest;
    if (m_signer->HasAuthenticatedAttributes())
    {
        const int32_t type = m_signer->CheckContentType(expectedContentType);
        if (type != 0)
            return type;
        // Without its data a detached signature proves nothing about any content.
        if (!hasContent)
            return LVT_DifferentHash;
        // With attributes present, the signature covers them and not the content. This comparison
        // is the only link between the two, so it must pass before the attributes are digested in
        // place of the content.
        const int32_t message = m_signer->CheckMessageDigest(contentDigest);
        if (message != 0)
            return message;
        ByteArray attributes;
        if (!m_signer->GetAttributesForDigest(attributes))
            return LVT_InvalidSignerInfo;
        if (!Digest(*hash, attributes, digest))
            return LVT_OutOfMemory;
    }
    else
        digest = contentDigest;

    const ByteArray& signature = m_signer->GetEncryptedDigest();
    bool refusedExponent = false;
    // Several certificates may match the signer, so one that fails does not end the search.
    for (int64_t i = 0; i < m_certificates->GetCount(); ++i)
    {
        CountedPtr<X509Certificate> certificate = m_certificates->GetAt(i);
        if (!m_signer->MatchesCertificate(*certificate))
            continue;
        if ((signature.Length() >> 3) >= certificate->GetPublicKey().Length())
            continue;
        bool verified = false;
        if (certificate->IsEcKey())
        {
            CountedPtr<AsymmetricSignatureDeformatter> verifier = CreateDeformatter(*certificate);
            verified = verifier && verifier->VerifySignature(digest, signature);
        }
        else
        {
            CountedPtr<RSAImpl> rsa = CreateRsaKey(*certificate);
            if (!rsa)
                continue;
            if (!rsa->IsExponentAcceptable())
            {
                // Remembered and not returned at once, as a later certificate may still verify.
                refusedExponent = true;
                continue;
            }
            verified = VerifyPkcs1v15(rsa.Get(), hash.Get(), digest, signature);
        }
        if (verified)
        {
            m_signerCertificate = certificate;
            return LVT_Trusted;
        }
    }
    // A matching certificate whose key does not verify the signature also ends as not found; only
    // a refused exponent is told apart.
    return refusedExponent ? kRefusedExponent : LVT_SignedData_CertificateNotFound;
}

int32_t SignedData::Verify(CertificateStore* store, uint32_t flags, int64_t time,
                           const char* expectedContentType, const ByteArray* detached) noexcept
{
    // Reset before the first possible return, so a failure at whatever step leaves the object
    // unverified.
    m_verified = false;
    const int32_t signature = VerifySignature(expectedContentType, detached);
    // LVT_Trusted must be zero for this test to let a good signature through to the chain.
    if (signature != 0)
        return signature;
    m_chain.Reset();
    try
    {
        m_chain = MakeCounted<X509Chain>(store);
    }
    catch (...)
    {
        return LVT_OutOfMemory;
    }
    if (!m_chain)
        return LVT_OutOfMemory;
    m_chain->SetExtraCertificates(m_certificates);
    // A time-stamp token needs a signer allowed to issue time stamps, so its content type selects
    // a stricter chain policy. A null expected type counts as an ordinary signature.
    const bool timeStamp =
        expectedContentType && std::string_view(expectedContentType) == kTimeStampTokenType;
    const ChainPolicy policy(timeStamp ? ChainPolicy::kTimeStamping : ChainPolicy::kNone, nullptr);
    const int32_t result = m_chain->Build(m_signerCertificate, flags, time, &policy);
    // A good signature alone is not enough: a nonzero chain result leaves this false and is passed
    // on to the caller.
    m_verified = result == 0;
    return result;
}

}  // namespace Brix::Pki::CPKCS7
