/*
 * Reads the first signer of signed data out of its ASN.1 tree and answers the checks a signature
 * verifier makes on it. Parse builds the object through Read, which stores the certificate's name,
 * the digest algorithm, the attributes and the encrypted digest; a null pointer stands for
 * failure. The const methods then work from these fields: MatchesCertificate compares issuer and
 * serial number, while CheckContentType and CheckMessageDigest look up their attribute through
 * FindAuthenticatedAttribute and pass its error code on.
 */
#include "pki/pkcs7/SignerInfo.h"

#include "pki/certificates/DistinguishedName.h"
#include "pki/chain/TrustResult.h"

#include <cstdlib>

namespace Brix::Pki::CPKCS7
{

namespace
{
constexpr const char* kContentTypeAttribute = "1.2.840.113549.1.9.3";
constexpr const char* kMessageDigestAttribute = "1.2.840.113549.1.9.4";
}  // namespace

SignerInfo::~SignerInfo()
{
    // The text is released with free, so NameToText must hand out C-heap memory. It stays null for
    // a signer named by key identifier, which free accepts.
    std::free(m_issuerText);
}

CountedPtr<SignerInfo> SignerInfo::Parse(ASN1& set) noexcept
{
    if (set.GetChildCount() < 1)
        return {};
    CountedPtr<SignerInfo> signer;
    // An exception leaving a noexcept function would end the process, so it becomes a null result
    // here.
    try
    {
        signer = MakeCounted<SignerInfo>();
    }
    catch (...)
    {
        return {};
    }
    if (!signer || !signer->Read(*set.GetChild(0)))
        return {};
    return signer;
}

bool SignerInfo::Read(ASN1& sequence) noexcept
{
    if (sequence.GetTag() != 0x30 || sequence.GetChildCount() < 5)
        return false;
    ASN1* version = sequence.GetChild(0);
    if (version->GetTag() != 0x02 || version->GetContentView().IsEmpty())
        return false;
    m_version = version->GetContentView().At(0);

    ASN1* identifier = sequence.GetChild(1);
    // A version 3 signer may be named by a [0] key identifier. m_issuer then stays empty, and
    // MatchesCertificate relies on that to refuse the certificate.
    if (identifier->GetTag() == 0x80 && m_version == 3)
        m_subjectKeyIdentifier = identifier->GetContentView();
    else
    {
        if (identifier->GetChildCount() < 2 || !NameToText(*identifier->GetChild(0), &m_issuerText, false))
            return false;
        m_issuer = identifier->GetChild(0)->GetEncoded();
        m_serialNumber = identifier->GetChild(1)->GetContentView();
    }

    ASN1* digest = sequence.GetChild(2);
    if (digest->GetChildCount() < 1 || !digest->GetChild(0)->GetObjectIdentifierText(m_digestAlgorithm))
        return false;

    m_attributesEncoding = sequence.GetChild(3)->GetEncoded();
    // Index of the signature algorithm: 3 without authenticated attributes, 4 with them. The
    // encrypted digest follows at a + 1 and the optional unauthenticated attributes at a + 2, so
    // children 5 and 6 when a is 4.
    int64_t a = 3;
    if (sequence.GetChild(3)->GetTag() == 0xA0)
    {
        ASN1* attributes = sequence.GetChild(3);
        for (int64_t i = 0; i < attributes->GetChildCount(); ++i)
            if (!m_authenticated.Add(*attributes->GetChild(i)))
                return false;
        a = 4;
    }
    if (sequence.GetChildCount() <= a + 1)
        return false;
    ASN1* encrypted = sequence.GetChild(a + 1);
    if (encrypted->GetTag() == 0x04)
        m_encryptedDigest = encrypted->GetContentView();
    if (sequence.GetChildCount() > a + 2 && sequence.GetChild(a + 2)->GetTag() == 0xA1)
    {
        ASN1* attributes = sequence.GetChild(a + 2);
        for (int64_t i = 0; i < attributes->GetChildCount(); ++i)
            if (!m_unauthenticated.Add(*attributes->GetChild(i)))
                return false;
    }
    return true;
}

bool SignerInfo::MatchesCertificate(X509Certificate& certificate) const noexcept
{
    if (m_issuer.IsEmpty())
        return false;
    return m_issuer.Equals(certificate.GetIssuer().GetEncoded()) &&
           m_serialNumber.Equals(certificate.GetSerialNumber());
}

// The first attribute with the OID ends the search, so a malformed entry is reported only when it
// comes before the match.
int32_t SignerInfo::FindAuthenticatedAttribute(const char* oid, ASN1** attribute) const noexcept
{
    for (int64_t i = 0; i < m_authenticated.GetSize(); ++i)
    {
        ASN1& candidate = m_authenticated[i];
        CTextBuffer text;
        if (candidate.GetChildCount() < 1 || !candidate.GetChild(0)->GetObjectIdentifierText(text))
            return LVT_InvalidSignerInfo;
        if (!text.Equals(oid))
            continue;
        // Callers read child 1 without a check of their own, so an attribute without its value set
        // has to be refused here.
        if (candidate.GetChildCount() < 2)
            return LVT_InvalidSignerInfo;
        if (!candidate.IsValid())
            return LVT_OutOfMemory;
        *attribute = &candidate;
        return LVT_Trusted;
    }
    return LVT_ItemNotFound;
}

int32_t SignerInfo::CheckContentType(const char* expected) const noexcept
{
    ASN1* attribute = nullptr;
    const int32_t found = FindAuthenticatedAttribute(kContentTypeAttribute, &attribute);
    if (found != 0)
        return found;
    ASN1* values = attribute->GetChild(1);
    CTextBuffer text;
    if (values->GetChildCount() < 1 || !values->GetChild(0)->GetObjectIdentifierText(text))
        return LVT_InvalidSignerInfo;
    return expected && text.Equals(expected) ? LVT_Trusted : LVT_DifferentContentType;
}

int32_t SignerInfo::CheckMessageDigest(const ByteArray& digest) const noexcept
{
    ASN1* attribute = nullptr;
    const int32_t found = FindAuthenticatedAttribute(kMessageDigestAttribute, &attribute);
    if (found != 0)
        return found;
    ASN1* values = attribute->GetChild(1);
    if (values->GetChildCount() < 1 || values->GetChild(0)->GetTag() != 0x04)
        return LVT_InvalidSignerInfo;
    return values->GetChild(0)->GetContentView().Equals(digest) ? LVT_Trusted : LVT_DifferentHash;
}

bool SignerInfo::GetAttributesForDigest(ByteArray& output) const noexcept
{
    if (m_attributesEncoding.IsEmpty() || !output.DeepCopy(m_attributesEncoding))
        return false;
    // The message carries the attributes under the implicit tag 0xA0, but CMS digests them as a
    // SET OF, tag 0x31. Length and contents stay the same, so one byte in the copy is enough.
    output.Data()[0] = 0x31;
    return true;
}

}  // namespace Brix::Pki::CPKCS7
