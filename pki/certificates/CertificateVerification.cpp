/*
 * Decides whether one certificate issued another and checks the signature that links them.
 * IsIssuedBy pairs them by key identifier or by name and, on request, calls VerifySignedBy. That
 * builds a deformatter from the issuer's public key, then takes the algorithm, signature value and
 * signed data from the child certificate. The to-be-signed digest and the self-issued answer are
 * cached in the certificate object, the first under its cache lock and the second through an
 * atomic.
 */
#include "pki/certificates/CertificateVerification.h"

#include "pki/certificates/KeyIdentifierExtensions.h"
#include "pki/crypto/HashFactory.h"
#include "pki/signature/ECCSignatureDeformatter.h"
#include "pki/signature/ED25519SignatureDeformatter.h"
#include "pki/signature/ED448SignatureDeformatter.h"
#include "pki/signature/MLDSASignatureDeformatter.h"
#include "pki/signature/RSAPKCS1SignatureDeformatter.h"

#include <cstring>

namespace Brix::Pki
{

namespace
{

/// Signature OIDs whose value goes to the deformatter unchanged.
const char* const kDirectSignatureOids[] = {
    "1.2.840.113549.1.1.2",
    "1.2.840.113549.1.1.4",
    "1.2.840.113549.1.1.5",
    "1.3.14.3.2.29",
    "1.2.840.113549.1.1.14",
    "1.2.840.113549.1.1.11",
    "1.2.840.113549.1.1.12",
    "1.2.840.113549.1.1.13",
    "1.2.840.10045.4.3.2",
    "1.2.840.10045.4.3.3",
    "1.2.840.10045.4.3.4",
    "2.16.840.1.101.3.4.3.9",
    "2.16.840.1.101.3.4.3.10",
    "2.16.840.1.101.3.4.3.11",
    "2.16.840.1.101.3.4.3.12",
    "2.16.840.1.101.3.4.3.13",
    "2.16.840.1.101.3.4.3.14",
    "2.16.840.1.101.3.4.3.15",
    "2.16.840.1.101.3.4.3.16",
    "1.2.840.113549.1.1.10",
    "1.3.101.112",
    "1.3.101.113",
    "2.16.840.1.101.3.4.3.17",
    "2.16.840.1.101.3.4.3.18",
    "2.16.840.1.101.3.4.3.19",
};

/// Schemes that sign the message itself rather than its digest.
const char* const kMessageSignatureOids[] = {
    "1.3.101.112",
    "1.3.101.113",
    "2.16.840.1.101.3.4.3.17",
    "2.16.840.1.101.3.4.3.18",
    "2.16.840.1.101.3.4.3.19",
};

constexpr const char* kDsaWithSha1 = "1.2.840.10040.4.3";

template <size_t N>
bool IsListed(const CTextBuffer& oid, const char* const (&list)[N]) noexcept
{
    for (const char* entry : list)
    {
        if (oid.Equals(entry))
            return true;
    }
    return false;
}

/// Copies the last min(length, 20) octets of an integer right-aligned into
/// the 20 octets at `position`.
bool CopyDsaInteger(const ByteArray& integer, ByteArray& value, int64_t position) noexcept
{
    // Longer integers lose leading octets and shorter ones are right-aligned. With 21 octets,
    // copying starts at source index 1 and fills all 20; with 19, it starts at `position` + 1 and
    // leaves the first octet as the caller set it, so the caller must zero the buffer beforehand.
    const int64_t length = integer.Length() < 20 ? integer.Length() : 20;
    if (length == 0)
        return true;
    return ByteArray::CopyRange(integer, integer.Length() - length, value, position + 20 - length, length);
}

/// A deformatter holding `key`; empty without a key.
template <class Deformatter, class Key>
CountedPtr<AsymmetricSignatureDeformatter> MakeDeformatter(const CountedPtr<Key>& key) noexcept
{
    // An empty key gives an empty deformatter, so a key that could not be made reaches
    // VerifySignedBy as a plain failure.
    if (!key)
        return {};
    return MakeCounted<Deformatter>(CountedPtr<AsymmetricAlgorithm>(key));
}

/// An Edwards-curve key from a public key of exactly `Length` octets.
template <class Algorithm, int64_t Length>
CountedPtr<Algorithm> CreateEdwardsKey(X509Certificate& certificate) noexcept
{
    CountedPtr<Algorithm> key = MakeCounted<Algorithm>();
    if (!key || certificate.GetPublicKey().Length() != Length ||
        !key->ImportPublicKey(certificate.GetPublicKey()))
        return {};
    return key;
}

// Returns the identifier held by the extension of the given type. A missing extension and one
// whose identifier cannot be read both give an empty array, which IsIssuedBy treats as having no
// identifier.
template <class Extension>
ByteArray GetKeyIdentifier(X509Certificate& certificate) noexcept
{
    ByteArray identifier;
    CountedPtr<X509ExtensionCollection> extensions = certificate.GetExtensions();
    CountedPtr<X509Extension> entry =
        extensions ? extensions->Find(Extension::kOid) : CountedPtr<X509Extension>();
    if (entry)
    {
        Extension typed(*entry);
        if (!typed.GetKeyIdentifier(identifier))
            identifier.Release();
    }
    return identifier;
}

}  // namespace

CountedPtr<RSAImpl> CreateRsaKey(X509Certificate& certificate) noexcept
{
    CountedPtr<ASN1> key = ASN1::Create(certificate.GetPublicKey(), false);
    // The key must hold at least two children, the first two being INTEGERs: modulus, then public
    // exponent.
    if (!key || key->GetChildCount() <= 1 || key->GetChild(0)->GetTag() != 0x02 ||
        key->GetChild(1)->GetTag() != 0x02)
        return {};
    ByteArray parameters[2] = {key->GetChild(0)->GetContentView(), key->GetChild(1)->GetContentView()};
    // DER puts a zero octet before a modulus whose top bit is set. It has to go before the key
    // size is computed: 257 octets become 256, giving 2048 bits rather than 2056.
    if (!parameters[0].IsEmpty() && parameters[0].At(0) == 0)
        parameters[0] = ByteArray(parameters[0], parameters[0].Offset() + 1, parameters[0].Length() - 1);
    CountedPtr<RSAImpl> rsa = CreateRSAImpl();
    // The length limit keeps the multiplication by 8 within the range of int, so the cast cannot
    // change the value.
    if (!rsa || parameters[0].Length() > INT32_MAX / 8 ||
        !rsa->SetKeySize(static_cast<int>(parameters[0].Length() * 8)) || !rsa->ImportPublicKey(parameters))
        return {};
    return rsa;
}

CountedPtr<ECCDSA> CreateEcdsaKey(X509Certificate& certificate) noexcept
{
    CountedPtr<ECCDSA> ecdsa = MakeCounted<ECCDSA>(certificate.GetCurve());
    if (!ecdsa || !ecdsa->ImportPublicKey(certificate.GetPublicKey()))
        return {};
    return ecdsa;
}

CountedPtr<Ed25519Algorithm> CreateEd25519Key(X509Certificate& certificate) noexcept
{
    return CreateEdwardsKey<Ed25519Algorithm, 32>(certificate);
}

CountedPtr<Ed448Algorithm> CreateEd448Key(X509Certificate& certificate) noexcept
{
    return CreateEdwardsKey<Ed448Algorithm, 57>(certificate);
}

CountedPtr<MLDSAAlgorithm> CreateMLDSAKey(X509Certificate& certificate) noexcept
{
    // The path is SubjectPublicKeyInfo, its first child as the algorithm SEQUENCE, then that one's
    // first child as the OID. Each step passes null on, so a single test of `oid` covers a failure
    // at any level.
    CountedPtr<ASN1> keyInfo = ASN1::Create(certificate.GetSubjectPublicKeyInfo(), false);
    ASN1* algorithm = keyInfo ? keyInfo->GetChildWithTag(0, 0x30) : nullptr;
    ASN1* oid = algorithm ? algorithm->GetChildWithTag(0, 0x06) : nullptr;
    CTextBuffer text;
    if (!oid || !oid->GetObjectIdentifierText(text))
        return {};
    // Stays -1 when none of the three parameter sets has the key's OID, and the key is then
    // refused.
    int parameterSet = -1;
    for (int i = 0; i < 3; ++i)
    {
        const MlDsaParameterSet* set = GetMlDsaParameterSet(i);
        if (set && text.Equals(set->Oid))
            parameterSet = i;
    }
    if (parameterSet < 0)
        return {};
    CountedPtr<MLDSAAlgorithm> key = MakeCounted<MLDSAAlgorithm>(parameterSet);
    if (!key || !key->ImportPublicKey(certificate.GetPublicKey()))
        return {};
    return key;
}

CountedPtr<AsymmetricSignatureDeformatter> CreateDeformatter(X509Certificate& issuer) noexcept
{
    switch (issuer.GetKeyType())
    {
        case 1:
            return MakeDeformatter<RSAPKCS1SignatureDeformatter>(CreateRsaKey(issuer));
        case 2:
            return MakeDeformatter<ECCSignatureDeformatter>(CreateEcdsaKey(issuer));
        case 3:
            return MakeDeformatter<ED25519SignatureDeformatter>(CreateEd25519Key(issuer));
        case 4:
            return MakeDeformatter<ED448SignatureDeformatter>(CreateEd448Key(issuer));
        case 5:
            return MakeDeformatter<MLDSASignatureDeformatter>(CreateMLDSAKey(issuer));
        default:
            return {};
    }
}

bool GetSignatureValue(X509Certificate& certificate, ByteArray& value) noexcept
{
    const ByteArray& signature = certificate.GetSignature();
    const CountedPtr<AlgorithmIdentifier>& algorithm = certificate.GetSignatureAlgorithm();
    if (signature.IsEmpty() || !algorithm)
        return false;
    // Listed algorithms pass their signature through as it stands. DSA with SHA-1 is the only
    // other one accepted, and its DER pair must be repacked into fixed-width halves.
    if (IsListed(algorithm->Oid, kDirectSignatureOids))
    {
        value = signature;
        return true;
    }
    if (!algorithm->Oid.Equals(kDsaWithSha1))
        return false;
    CountedPtr<ASN1> pair = ASN1::Create(signature, false);
    if (!pair || pair->GetChildCount() != 2 || !value.SetLength(40))
        return false;
    // CopyDsaInteger writes only the octets an integer has, so the padding in front of a short r
    // or s comes from this zeroing. r ends at octet 19 and s at octet 39.
    std::memset(value.Data(), 0, 40);
    return CopyDsaInteger(pair->GetChild(0)->GetContentView(), value, 0) &&
           CopyDsaInteger(pair->GetChild(1)->GetContentView(), value, 20);
}

bool GetTbsHash(X509Certificate& certificate, ByteArray& digest) noexcept
{
    const CountedPtr<AlgorithmIdentifier>& algorithm = certificate.GetSignatureAlgorithm();
    // The lock covers the cache test, the hashing and the copy to `digest`, so concurrent callers
    // do not fill the cache at the same time. Every path below has to reach UnlockCaches, which is
    // why failures are carried in `result` instead of returning early.
    certificate.LockCaches();
    bool result = false;
    ByteArray& cache = certificate.TbsHashCache();
    if (!cache.IsEmpty())
        result = true;
    else if (algorithm && !certificate.GetTbsEncoded().IsEmpty())
    {
        CountedPtr<IHashAlgorithm> hash = CreateHashAlgorithm(algorithm->HashAlgorithmId);
        const ByteArray& tbs = certificate.GetTbsEncoded();
        result = hash && ComputeHash(hash.Get(), tbs.Data(), 0, static_cast<size_t>(tbs.Length())) &&
                 GetHashBytes(hash.Get(), cache);
    }
    if (result)
        digest = cache;
    certificate.UnlockCaches();
    return result;
}

// The key comes from `issuer`, while the hash, the PSS parameters, the signature and the signed
// data come from `certificate`. Any piece that cannot be obtained makes the result false, the same
// as a signature that does not verify.
bool VerifySignedBy(X509Certificate& certificate, X509Certificate* issuer) noexcept
{
    if (!issuer)
        return false;
    CountedPtr<AsymmetricSignatureDeformatter> deformatter = CreateDeformatter(*issuer);
    const CountedPtr<AlgorithmIdentifier>& algorithm = certificate.GetSignatureAlgorithm();
    if (!deformatter || !algorithm)
        return false;
    deformatter->SetHashAlgorithm(algorithm->HashAlgorithmId);
    if (algorithm->PssParameters)
        deformatter->SetParameters(algorithm->PssParameters);
    ByteArray value;
    if (!GetSignatureValue(certificate, value))
        return false;
    ByteArray data;
    // The Edwards-curve and ML-DSA schemes take the whole to-be-signed encoding, because they
    // process the message themselves; the others get its digest.
    if (IsListed(algorithm->Oid, kMessageSignatureOids))
        data = certificate.GetTbsEncoded();
    else if (!GetTbsHash(certificate, data))
        return false;
    return deformatter->VerifySignature(data, value);
}

IssuerMatch IsIssuedBy(X509Certificate* child, X509Certificate* parent, bool verify) noexcept
{
    IssuerMatch match;
    if (!child || !parent)
        return match;
    const ByteArray authorityKey = GetKeyIdentifier<AuthorityKeyIdentifierExtension>(*child);
    const ByteArray subjectKey = GetKeyIdentifier<SubjectKeyIdentifierExtension>(*parent);
    // A certificate tested against itself is rejected when its authority key identifier differs
    // from its subject key identifier, including when the latter is absent. Without this test, the
    // absent case would fall through to the name comparison and could match on equal names.
    if (child == parent && !authorityKey.IsEmpty() && !authorityKey.Equals(subjectKey))
        return match;
    // Key identifiers decide alone when both are present, so equal names do not rescue a mismatch.
    // If either is missing, the encoded issuer and subject names must be equal and not empty.
    if (!authorityKey.IsEmpty() && !subjectKey.IsEmpty())
        match.Matched = authorityKey.Equals(subjectKey);
    else
    {
        const ByteArray& issuer = child->GetIssuer().GetEncoded();
        const ByteArray& subject = parent->GetSubject().GetEncoded();
        match.Matched = !issuer.IsEmpty() && !subject.IsEmpty() && issuer.Equals(subject);
    }
    // Status becomes 0 only if verification was requested and succeeded; a match with `verify`
    // false therefore reports 0x8.
    if (match.Matched)
        match.Status = verify && VerifySignedBy(*child, parent) ? 0u : 0x8u;
    return match;
}

bool IsSelfIssued(X509Certificate& certificate) noexcept
{
    // A negative value means not computed yet. Threads that see it together may each run the test,
    // which is harmless because they store the same answer, 1 or 0.
    int32_t cached = certificate.SelfIssuedCache().load(std::memory_order_acquire);
    if (cached < 0)
    {
        cached = IsIssuedBy(&certificate, &certificate, false).Matched ? 1 : 0;
        certificate.SelfIssuedCache().store(cached, std::memory_order_release);
    }
    return cached == 1;
}

}  // namespace Brix::Pki
