/*
 * Builds a certificate object from DER or PEM input and answers questions about it. Create
 * allocates the object, unwraps PEM if needed and hands the bytes to Parse, which walks the ASN.1
 * tree once and stores the fields that the getters return. The encoding itself is stored last, so
 * a non-empty m_encoded marks a completed parse, and the raw copy and the thumbprint depend on it.
 * The name texts are built later, on demand, under a spin lock that callers also take for the
 * digest cache.
 */
#include "pki/certificates/X509Certificate.h"

#include "pki/certificates/DistinguishedName.h"
#include "pki/certificates/PemDecode.h"
#include "pki/crypto/Asn1Conversions.h"
#include "pki/crypto/HashFactory.h"

#include <cstdlib>
#include <thread>

namespace Brix::Pki
{

namespace
{

constexpr uint8_t kEcPublicKey[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
constexpr uint8_t kP256[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
constexpr uint8_t kP384[] = {0x2B, 0x81, 0x04, 0x00, 0x22};
constexpr uint8_t kP521[] = {0x2B, 0x81, 0x04, 0x00, 0x23};
constexpr uint8_t kEd25519[] = {0x2B, 0x65, 0x70};
constexpr uint8_t kEd448[] = {0x2B, 0x65, 0x71};
/// 2.16.840.1.101.3.4.3 followed by 17, 18 or 19 (ML-DSA-44, -65, -87).
constexpr uint8_t kSignatureArc[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x03};
constexpr uint8_t kCommonName[] = {0x55, 0x04, 0x03};

// Compares the first eight octets with the shared arc and then checks the ninth by range, so one
// test covers the three parameter sets.
bool IsMlDsaOid(const ASN1& oid) noexcept
{
    const ByteArray& content = oid.GetContentView();
    if (content.Length() != 9 || !ByteArray(content, content.Offset(), 8).Equals(8, kSignatureArc))
        return false;
    return content.At(8) >= 17 && content.At(8) <= 19;
}

// Tells an x86 processor that it is in a spin-wait loop; on other targets the body is empty.
inline void CpuPause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

X509Certificate::~X509Certificate()
{
    // The texts are plain C buffers, so they need an explicit free; a text that was never built is
    // null, which free accepts.
    std::free(m_issuerText);
    std::free(m_subjectText);
}

CountedPtr<X509Certificate> X509Certificate::Create(const ByteArray& input) noexcept
{
    CountedPtr<X509Certificate> certificate = MakeCounted<X509Certificate>();
    if (!certificate)
        return {};
    // A DER certificate starts with the SEQUENCE tag 0x30, so a leading '-' (0x2D) cannot be
    // mistaken for one.
    if (!input.IsEmpty() && input.At(0) == '-')
    {
        ByteArray decoded;
        if (!PemDecode("CERTIFICATE", input, decoded) || !certificate->Parse(decoded))
            return {};
        return certificate;
    }
    if (!certificate->Parse(input))
        return {};
    return certificate;
}

bool X509Certificate::Parse(const ByteArray& input) noexcept
{
    if (input.IsEmpty())
        return false;
    ASN1 outer;
    if (!outer.Parse(input, false) || outer.GetTag() != 0x30 || outer.GetChildCount() < 1)
        return false;
    ASN1* tbs = outer.GetChild(0);
    if (tbs->GetTag() != 0x30 || tbs->GetChildCount() < 1)
        return false;

    m_version = 1;
    // The optional version element shifts every later position by one. a is the issuer's index, 2
    // without a version and 3 with it; b, the low bit of a, is the serial number's index, 0 or 1.
    // Validity is then a + 1, subject a + 2 and the key b + 5, which is 5 or 6.
    int64_t a = 2;
    ASN1* first = tbs->GetChild(0);
    if (first->GetTag() == 0xA0 && first->GetChildCount() >= 1 &&
        !first->GetChild(0)->GetContentView().IsEmpty())
    {
        // The encoded number is one less than the version, so a content octet of 2 gives version
        // 3.
        m_version += first->GetChild(0)->GetContentView().At(0);
        a = 3;
    }
    const int64_t b = a & 1;

    ASN1* serial = tbs->GetChildWithTag(b, 0x02);
    if (!serial)
        return false;
    m_serialNumber = serial->GetContentView();

    if (ASN1* issuer = tbs->GetChildWithTag(a, 0x30))
    {
        m_issuer = *issuer;
        if (!m_issuer.IsValid())
            return false;
    }

    ASN1* validity = tbs->GetChildWithTag(a + 1, 0x30);
    if (!validity || validity->GetChildCount() <= 1 ||
        !Asn1TimeToUnixSeconds(*validity->GetChild(0), &m_notBefore) ||
        !Asn1TimeToUnixSeconds(*validity->GetChild(1), &m_notAfter))
        return false;

    if (ASN1* subject = tbs->GetChildWithTag(a + 2, 0x30))
    {
        m_subject = *subject;
        if (!m_subject.IsValid())
            return false;
    }

    ASN1* keyInfo = tbs->GetChildWithTag(b + 5, 0x30);
    if (!keyInfo)
        return false;
    m_subjectPublicKeyInfo = keyInfo->GetEncoded();
    ASN1* algorithm = keyInfo->GetChildWithTag(0, 0x30);
    ASN1* algorithmOid = algorithm ? algorithm->GetChildWithTag(0, 0x06) : nullptr;
    if (!algorithmOid)
        return false;
    if (MatchesOidConstant(*algorithmOid, kEcPublicKey, sizeof kEcPublicKey))
    {
        // An EC key must name its curve by identifier. A curve other than the three below does not
        // fail the parse but leaves m_curve at kCurveNone.
        m_keyType = 2;
        ASN1* curve = algorithm->GetChildWithTag(1, 0x06);
        if (!curve)
            return false;
        if (MatchesOidConstant(*curve, kP256, sizeof kP256))
            m_curve = kCurveP256;
        else if (MatchesOidConstant(*curve, kP384, sizeof kP384))
            m_curve = kCurveP384;
        else if (MatchesOidConstant(*curve, kP521, sizeof kP521))
            m_curve = kCurveP521;
    }
    else if (MatchesOidConstant(*algorithmOid, kEd25519, sizeof kEd25519))
        m_keyType = 3;
    else if (MatchesOidConstant(*algorithmOid, kEd448, sizeof kEd448))
        m_keyType = 4;
    else if (IsMlDsaOid(*algorithmOid))
        m_keyType = 5;
    // The parameters are kept in encoded form with their tag. An algorithm that matched no branch
    // above reaches this point with m_keyType still at its initial 1.
    if (algorithm->GetChildCount() > 1)
        m_publicKeyParameters = algorithm->GetChild(1)->GetEncoded();

    ASN1* key = keyInfo->GetChildWithTag(1, 0x03);
    if (!key || key->GetContentView().IsEmpty())
        return false;
    // The first content octet of a BIT STRING counts the unused bits and is not key material, so
    // the view starts one octet later and is one shorter. The signature below is cut the same way.
    m_publicKey = ByteArray(key->GetContentView(), key->GetContentView().Offset() + 1,
                            key->GetContentView().Length() - 1);

    // Children 1 and 2, the signature algorithm and the signature value, are read next, so there
    // must be at least three.
    if (outer.GetChildCount() <= 2)
        return false;
    const ByteArray& signature = outer.GetChild(2)->GetContentView();
    if (signature.IsEmpty())
        return false;
    m_signature = ByteArray(signature, signature.Offset() + 1, signature.Length() - 1);

    m_signatureAlgorithm = AlgorithmIdentifier::Create(*outer.GetChild(1));
    if (!m_signatureAlgorithm)
        return false;

    // The element after the key has index 6 without a version and 7 with it. index moves on only
    // when an optional element is found: with a version and an issuer identifier but no subject
    // identifier, the extensions are looked for at 8.
    int64_t index = b | 6;
    if (ASN1* unique = tbs->GetChildWithTag(index, 0x81))
    {
        m_issuerUniqueId = unique->GetContentView();
        ++index;
    }
    if (ASN1* unique = tbs->GetChildWithTag(index, 0x82))
    {
        m_subjectUniqueId = unique->GetContentView();
        ++index;
    }
    ASN1* extensions = tbs->GetChildWithTag(index, 0xA3);
    // If no wrapper with exactly one child is found, the collection stays null, so users of
    // GetExtensions must expect that.
    if (extensions && extensions->GetChildCount() == 1)
    {
        m_extensions = X509ExtensionCollection::Create(*extensions->GetChild(0));
        if (!m_extensions)
            return false;
    }
    else
        m_extensions.Reset();

    // Set only after every check has passed, so a fresh certificate that fails to parse still
    // reports no encoding.
    m_encoded = input;
    m_tbsEncoded = tbs->GetEncoded();
    return true;
}

bool X509Certificate::GetRawData(ByteArray& output) const noexcept
{
    return !m_encoded.IsEmpty() && output.DeepCopy(m_encoded);
}

// Walks the relative names in encoding order and the attributes inside each, since one relative
// name may hold several. An attribute counts only if it has exactly two children, an identifier
// and a value.
ASN1* X509Certificate::GetSubjectCommonName() noexcept
{
    const int64_t rdns = m_subject.GetChildCount();
    for (int64_t i = 0; i < rdns; ++i)
    {
        ASN1* rdn = m_subject.GetChild(i);
        const int64_t attributes = rdn->GetChildCount();
        for (int64_t j = 0; j < attributes; ++j)
        {
            ASN1* attribute = rdn->GetChild(j);
            if (attribute->GetChildCount() == 2 && attribute->GetChild(0)->GetTag() == 0x06 &&
                attribute->GetChild(0)->ContentEquals(sizeof kCommonName, kCommonName))
                return attribute->GetChild(1);
        }
    }
    return nullptr;
}

// Must not be called again by the thread that holds the lock, because it would wait for itself;
// this includes the text getters, which take the lock on their own.
void X509Certificate::LockCaches() noexcept
{
    int pauses = 1;
    // An old value with bit 0 clear means this thread has just taken the lock. The inner loop
    // waits with plain loads, which avoids repeated writes to the shared cache line.
    while (m_lock.fetch_or(1u, std::memory_order_acquire) & 1u)
    {
        while (m_lock.load(std::memory_order_relaxed) & 1u)
        {
            // The wait doubles from 1 to 16 pauses, 31 in all, and from then on gives up the time
            // slice instead.
            if (pauses <= 16)
            {
                for (int i = 0; i < pauses; ++i)
                    CpuPause();
                pauses *= 2;
            }
            else
                std::this_thread::yield();
        }
    }
}

void X509Certificate::UnlockCaches() noexcept
{
    // The release order pairs with the acquire in LockCaches, so the next holder sees the caches
    // as they were filled here.
    m_lock.fetch_and(~1u, std::memory_order_release);
}

// The check and the fill happen under one lock, so two threads cannot both build the text. The
// pointer may be used after unlocking because a filled cache is kept until the destructor; a cache
// that is still null is tried again on the next call.
const wchar_t* X509Certificate::GetNameText(ASN1& name, wchar_t*& cache) noexcept
{
    LockCaches();
    if (!cache)
        NameToText(name, &cache, false);
    const wchar_t* text = cache;
    UnlockCaches();
    return text;
}

const wchar_t* X509Certificate::GetIssuerText() noexcept
{
    return GetNameText(m_issuer, m_issuerText);
}

const wchar_t* X509Certificate::GetSubjectText() noexcept
{
    return GetNameText(m_subject, m_subjectText);
}

// Hashes the complete encoding, signature included, and returns false for a certificate that was
// not parsed or when no hash object can be created for the identifier.
bool X509Certificate::ComputeThumbprint(int32_t hashId, ByteArray& output) const noexcept
{
    if (m_encoded.IsEmpty())
        return false;
    CountedPtr<IHashAlgorithm> hash = CreateHashAlgorithm(hashId);
    if (!hash)
        return false;
    ComputeHash(hash.Get(), m_encoded.Data(), 0, static_cast<size_t>(m_encoded.Length()));
    return GetHashBytes(hash.Get(), output);
}

bool X509Certificate::IsSameIssuerAndSerial(X509Certificate* other) noexcept
{
    if (!other || !m_serialNumber.Equals(other->m_serialNumber))
        return false;
    // The names are compared as encoded octets, so equal text in different string types does not
    // match.
    return m_issuer.GetEncoded().Equals(other->m_issuer.GetEncoded());
}

int64_t X509Certificate::CompareEncoded(const X509Certificate* first, const X509Certificate* second) noexcept
{
    // -2 is negative too, so callers that care about null must test for it before they test the
    // sign.
    if (!first || !second)
        return -2;
    return ByteArray::Compare(&first->m_encoded, &second->m_encoded);
}

// Creates the collection for a certificate that came without extensions. Only the collection
// changes: the stored encoding, and with it the thumbprint, stays as it was parsed.
bool X509Certificate::SetExtendedKeyUsage(const CountedPtr<X509Extension>& extension) noexcept
{
    if (!m_extensions)
    {
        m_extensions = MakeCounted<X509ExtensionCollection>();
        if (!m_extensions)
            return false;
    }
    return m_extensions->Set("2.5.29.37", extension);
}

}  // namespace Brix::Pki
