/*
 * Builds certificate stores with built-in roots and verifies peers' chains that arrive as one
 * block of length-prefixed records. VerifyEncodedChainPlain calls VerifyEncodedChainForHost, which
 * wraps the host name in a TLS server policy and calls VerifyEncodedChain; that one parses the
 * block, lets X509Chain build the path and then applies the subject and host name checks. The
 * first record is taken as the leaf, so the order used with EncodeChainData matters. Verification
 * functions report failures, exceptions included, as trust-result codes.
 */
#include "pki/chain/VerificationStore.h"

#include "pki/certificates/GeneralName.h"
#include "pki/certificates/PemDecode.h"
#include "pki/certificates/X509CertificateCollection.h"
#include "pki/chain/TrustResult.h"
#include "pki/chain/X509Chain.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace Brix::Pki
{

namespace
{

constexpr uint32_t kMaxChainData = 0xFFFFFF;
constexpr const char* kSubjectAltName = "2.5.29.17";

// The blobs only point into the bytes of roots, which therefore must stay unchanged until the
// store call returns. An empty list is passed on with a count of 0.
bool SetRoots(CertificateStore& store, const std::vector<ByteArray>& roots, bool secondSet)
{
    std::vector<CertificateBlob> blobs;
    for (const ByteArray& root : roots)
        blobs.push_back(CertificateBlob{root.Data(), static_cast<uint32_t>(root.Length())});
    return store.SetBuiltInCertificates(blobs.data(), static_cast<int64_t>(blobs.size()), secondSet);
}

/// 0 when a DNS or IP alternative name matches, or (only without an
/// alternative-name extension) the common name does; 53 otherwise.
int32_t CheckHostName(X509Certificate& leaf, const char* hostName)
{
    CountedPtr<X509ExtensionCollection> extensions = leaf.GetExtensions();
    CountedPtr<X509Extension> entry =
        extensions ? extensions->Find(kSubjectAltName) : CountedPtr<X509Extension>();
    // Once the extension is present it decides alone: a value that cannot be decoded gives 24 and
    // a list without a match gives 53, and neither falls back to the common name.
    if (entry)
    {
        CountedPtr<ASN1> value = ASN1::Create(entry->GetValue(), true);
        GeneralNameArray names;
        const bool decoded = value && DecodeGeneralNames(names, *value);
        bool matched = false;
        for (int64_t i = 0; decoded && i < names.GetSize(); ++i)
        {
            const int32_t type = names[i]->GetType();
            if ((type == GeneralName::kDnsName || type == GeneralName::kIpAddress) &&
                names[i]->Matches(hostName))
                matched = true;
        }
        // Released before both returns below, so a failed decoding is cleaned up as well.
        DestroyGeneralNames(names);
        if (!decoded)
            return LVT_Unexpected;
        return matched ? LVT_Trusted : LVT_HostNameMismatch;
    }
    ASN1* commonName = leaf.GetSubjectCommonName();
    wchar_t wide[256] = {};
    if (!commonName || !FormatAttributeValue(*commonName, wide, 256, false))
        return LVT_HostNameMismatch;
    char narrow[256] = {};
    // Stops at index 254 at the latest, which leaves the zeroed last element of narrow as the
    // terminator.
    for (size_t i = 0; i < 255 && wide[i]; ++i)
    {
        if (wide[i] > 0x7F)
            return LVT_HostNameMismatch;  // host names are ASCII (IDNs travel as punycode)
        narrow[i] = static_cast<char>(wide[i]);
    }
    // An empty common name counts as a mismatch and is not handed to the pattern match.
    return narrow[0] && MatchDnsPattern(hostName, narrow) ? LVT_Trusted : LVT_HostNameMismatch;
}

}  // namespace

// Certificates are appended to roots as they are decoded, so after a false return the lists may
// hold the ones read before the failure. A readable file without any certificate gives true and
// adds nothing.
bool LoadBuiltInRoots(const std::string& path, BuiltInRoots& roots)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A certificate is sorted by whether its BEGIN marker lies behind the first occurrence of this
    // text. Without the divider line all certificates count as product roots.
    const size_t divider = text.find("# code-signing");
    static constexpr const char* kEnd = "-----END CERTIFICATE-----";
    size_t offset = 0;
    for (;;)
    {
        const size_t begin = text.find("-----BEGIN CERTIFICATE-----", offset);
        if (begin == std::string::npos)
            return true;
        const size_t end = text.find(kEnd, begin);
        if (end == std::string::npos)
            return false;
        // The offset moves past the END marker, so the PEM text cut out below has both markers and
        // the next search starts behind them.
        offset = end + std::strlen(kEnd);
        ByteArray pem;
        pem.Assign(static_cast<int64_t>(offset - begin), text.data() + begin);
        ByteArray der;
        if (!PemDecode("CERTIFICATE", pem, der))
            return false;
        (divider != std::string::npos && begin > divider ? roots.CodeSigningRoots : roots.ProductRoots)
            .push_back(der);
    }
}

CertificateStore* CreateVerificationStore(CertStoreInterface* store, bool requireStore, int32_t mode,
                                          DownloadClientInterface* httpClient, const BuiltInRoots* roots)
{
    // Only the low three bits select the mode: 9 is treated as 1, while 3 is refused because it
    // combines two modes.
    mode &= 7;
    if (mode != 1 && mode != 2 && mode != 4)
        return nullptr;
    if (requireStore && !store)
        return nullptr;
    std::unique_ptr<CertificateStore> created(new (std::nothrow) CertificateStore);
    if (!created)
        return nullptr;
    created->SetStore(store);
    // Null roots act as two empty lists, so the steps below need no null check.
    static const BuiltInRoots kNone;
    const BuiltInRoots& builtIn = roots ? *roots : kNone;
    bool filled = true;
    // Each step runs only while the earlier ones succeeded. The last argument true fills the
    // second set and false the first, so mode 4 passes the product roots twice.
    if (mode == 2 || mode == 4)
        filled = SetRoots(*created, builtIn.ProductRoots, true);
    if (filled && mode == 4)
        filled = SetRoots(*created, builtIn.ProductRoots, false);
    if (filled && mode == 2)
        filled = SetRoots(*created, builtIn.CodeSigningRoots, false);
    if (filled && mode == 1)
        filled = created->ClearBuiltInSet();
    // The unique_ptr frees the half-filled store on this path.
    if (!filled)
        return nullptr;
    created->SetHttpClient(httpClient);
    // Ownership goes to the caller, who gives the store back through DestroyVerificationStore.
    return created.release();
}

void DestroyVerificationStore(CertificateStore* store) noexcept
{
    delete store;
}

int32_t ParseChainData(const uint8_t* chain, uint32_t length,
                       CountedPtr<X509CertificateCollection>& certificates) noexcept
{
    if (!chain)
        return LVT_InvalidPointer;
    try
    {
        // The output is replaced before the length is checked, so the caller's old collection is
        // gone even when the length is refused. After a malformed record it holds the certificates
        // parsed up to there.
        certificates = MakeCounted<X509CertificateCollection>();
        if (!certificates)
            return LVT_OutOfMemory;
        if (length == 0 || length > kMaxChainData)
            return LVT_InvalidParameter;
        uint32_t offset = 0;
        while (offset < length)
        {
            if (length - offset < 4)
                return LVT_InvalidChainData;
            uint32_t recordLength = 0;
            // Copied instead of read through a cast, because records follow each other without
            // padding and a prefix may start at any address.
            std::memcpy(&recordLength, chain + offset, 4);
            offset += 4;
            // Compares with the bytes that remain rather than adding to offset, which could
            // overflow. With length 10 and offset 4 after the prefix, a record of 6 fits and one
            // of 7 gives 22.
            if (recordLength == 0 || recordLength > length - offset)
                return LVT_InvalidChainData;
            ByteArray bytes;
            if (!bytes.Assign(recordLength, chain + offset))
                return LVT_OutOfMemory;
            offset += recordLength;
            CountedPtr<X509Certificate> certificate = X509Certificate::Create(bytes);
            if (!certificate)
                return LVT_InvalidChainData;
            if (!certificates->Add(certificate))
                return LVT_OutOfMemory;
        }
        return certificates->IsEmpty() ? LVT_InvalidChainData : LVT_Trusted;
    }
    catch (...)
    {
        // Whatever was thrown is reported as 12, since no exception may leave a noexcept function.
        return LVT_OutOfMemory;
    }
}

// The status is written only once Build has returned, also when Build failed; the earlier returns
// leave the caller's value as it was. A non-zero result from one stage skips the later ones, so
// the first failure is the one reported.
int32_t VerifyEncodedChain(CertificateStore* store, const uint8_t* chain, uint32_t length, int64_t time,
                           uint32_t flags, const SubjectRequirement* requirement, uint32_t* status,
                           const ChainPolicy* policy) noexcept
{
    if (!chain || !status || !store)
        return LVT_InvalidPointer;
    try
    {
        CountedPtr<X509CertificateCollection> certificates;
        if (const int32_t parsed = ParseChainData(chain, length, certificates); parsed != LVT_Trusted)
            return parsed;

        X509Chain built(store);
        // Has to precede Build, which searches these certificates for issuers. The whole
        // collection goes in, the leaf included.
        built.SetExtraCertificates(certificates);
        CountedPtr<X509Certificate> leaf = certificates->GetAt(0);
        int32_t result = built.Build(leaf, flags, time, policy);
        *status = built.GetStatus();

        if (result == 0 && requirement)
        {
            // An answer of 2 keeps the chain trusted, 1 becomes 13 and any other value becomes 21.
            const int32_t subject = CheckSubjectRequirement(*leaf, requirement);
            result =
                subject == 2 ? LVT_Trusted : (subject == 1 ? LVT_DifferentSubject : LVT_InvalidParameter);
        }
        if (result == 0 && policy && policy->GetKind() == ChainPolicy::kTlsServer &&
            policy->GetParameters() && policy->GetParameters()->HostName)
            result = CheckHostName(*leaf, policy->GetParameters()->HostName);
        return result;
    }
    catch (...)
    {
        return LVT_OutOfMemory;
    }
}

int32_t VerifyEncodedChainForHost(CertificateStore* store, const uint8_t* chain, uint32_t length,
                                  int64_t time, uint32_t flags, const SubjectRequirement* requirement,
                                  uint32_t* status, const char* hostName) noexcept
{
    static constexpr uint32_t kServerOrClient[] = {0, 1};
    // The policy is given the addresses of these locals, which stay alive until VerifyEncodedChain
    // returns.
    const ExtendedKeyUsageRequest usages{1, 2, kServerOrClient};
    const ChainPolicyParameters parameters{3, &usages, hostName};
    const ChainPolicy policy(ChainPolicy::kTlsServer, &parameters);
    return VerifyEncodedChain(store, chain, length, time, flags, requirement, status, &policy);
}

int32_t VerifyEncodedChainPlain(CertificateStore* store, const uint8_t* chain, uint32_t length, int64_t time,
                                uint32_t flags, uint32_t* status) noexcept
{
    // The null host name skips CheckHostName, but the chain is still judged under the TLS server
    // policy with its usages.
    return VerifyEncodedChainForHost(store, chain, length, time, flags, nullptr, status, nullptr);
}

// Writes the form ParseChainData reads, so both sides need the same byte order. A certificate of 3
// bytes takes 7 bytes here; an empty one yields a zero length, which ParseChainData rejects with
// 22. The caller puts the leaf first.
std::vector<uint8_t> EncodeChainData(const std::vector<ByteArray>& certificates)
{
    std::vector<uint8_t> data;
    for (const ByteArray& certificate : certificates)
    {
        const auto length = static_cast<uint32_t>(certificate.Length());
        const auto* prefix = reinterpret_cast<const uint8_t*>(&length);
        data.insert(data.end(), prefix, prefix + 4);
        data.insert(data.end(), certificate.Data(), certificate.Data() + length);
    }
    return data;
}

}  // namespace Brix::Pki
