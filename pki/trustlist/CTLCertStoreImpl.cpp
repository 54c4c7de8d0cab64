/*
 * Fetches signed lists of certificates by hash and adds their certificates to an in-memory store.
 * A request enters through the callback handed out by GetCallback, is looked up in the cache
 * directory and, failing that, downloaded. Either way the octets go through ParseTrustList before
 * their certificates are merged, and EnumCertificates walks the merged collection. Init must come
 * first, since it supplies the locations and the verification settings that fetching uses.
 */
#include "pki/trustlist/CTLCertStoreImpl.h"

#include "pki/chain/TrustResult.h"
#include "pki/pkcs7/SignedData.h"
#include "pki/stores/DownloadClientInterface.h"
#include "pki/trustlist/CertificateTrustList.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace Brix::Pki
{

namespace
{

constexpr int64_t kMaxCachedSize = 1048576;
// Larger than the cache limit: a list of 2 MiB can be downloaded and used, but ReadCached turns
// its file down, so the next fetch downloads it again.
constexpr int64_t kMaxDownloadSize = 10485760;
constexpr int32_t kDownloadTimeout = 60;
constexpr int32_t kTrustListUserAgent = 2;

std::string WithSeparator(const std::string& path)
{
    return !path.empty() && path.back() == '/' ? path : path + "/";
}

bool ReadCached(const std::string& path, ByteArray& octets)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size == 0 || size > static_cast<uintmax_t>(kMaxCachedSize))
        return false;
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A count that differs from the earlier size means a failed read or a file that changed in
    // between.
    return bytes.size() == size && octets.Assign(static_cast<int64_t>(bytes.size()), bytes.data());
}

void WriteCached(const std::string& path, const ByteArray& octets)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(octets.Data()),
                  static_cast<std::streamsize>(octets.Length()));
        if (out.good())
            return;
    }
    // A failed or short write leaves no partial list behind.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace

// Requires equal counts and, for each certificate, a matching thumbprint among the subjects; order
// does not matter. Two empty sides match, since the loop does not run.
bool CheckTrustListSubjects(const CertificateTrustList& list, const X509CertificateCollection& certificates)
{
    const auto& subjects = list.GetSubjects();
    if (certificates.GetCount() != subjects.GetSize())
        return false;
    for (int64_t i = 0; i < certificates.GetCount(); ++i)
    {
        CountedPtr<X509Certificate> certificate = certificates.GetAt(i);
        if (!certificate || list.GetSubjectHash() == 0)
            return false;
        ByteArray hash;
        if (!certificate->ComputeThumbprint(list.GetSubjectHash(), hash))
            return false;
        bool listed = false;
        for (int64_t s = 0; s < subjects.GetSize() && !listed; ++s)
            listed = subjects[s].Equals(hash);
        if (!listed)
            return false;
    }
    return true;
}

bool CTLCertStoreImpl::Init(const char* baseAddress, const char* cacheDirectory,
                            CertificateStore* verificationStore, int64_t verificationTime,
                            uint32_t verificationFlags)
{
    m_mode = 2;
    m_verificationStore = verificationStore;
    m_verificationTime = verificationTime;
    m_verificationFlags = verificationFlags;
    if (!baseAddress || !cacheDirectory)
        return false;
    m_baseAddress = baseAddress;
    m_cacheDirectory = cacheDirectory;
    return true;
}

bool CTLCertStoreImpl::Open()
{
    return m_mode == 2;
}

bool CTLCertStoreImpl::Close()
{
    // Enumerated contexts point into these certificates, so their Encoded pointers must not be
    // used once the last reference is gone.
    m_certificates.Reset();
    return true;
}

bool CTLCertStoreImpl::IsOpen()
{
    // True once certificates are loaded; Open alone does not make it true, as fetching fills the
    // store.
    return m_certificates && m_certificates->GetCount() > 0;
}

CertContext* CTLCertStoreImpl::EnumCertificates(CertContext* previous)
{
    // The cursor holds the index of the next certificate. With two certificates, null gives index
    // 0 and cursor 1, the next call index 1 and cursor 2, and the third frees the context and
    // returns null. A caller that stops early still has the context to free.
    size_t position = 0;
    if (previous)
    {
        position = reinterpret_cast<size_t>(previous->Cursor);
        if (!m_certificates || static_cast<int64_t>(position) >= m_certificates->GetCount())
        {
            std::free(previous);
            return nullptr;
        }
    }
    else
    {
        if (!IsOpen())
            return nullptr;
        previous = static_cast<CertContext*>(std::calloc(1, sizeof(CertContext)));
        if (!previous)
            return nullptr;
    }
    // The context points into the certificate's own encoding; only the
    // context itself is allocated.
    CountedPtr<X509Certificate> certificate = m_certificates->GetAt(static_cast<int64_t>(position));
    previous->EncodingType = 1;
    previous->Cursor = reinterpret_cast<void*>(position + 1);
    // A missing or empty certificate yields an entry with null and length 0 rather than ending the
    // walk.
    const bool encoded = certificate && !certificate->GetEncoded().IsEmpty();
    previous->Encoded = encoded ? certificate->GetEncoded().Data() : nullptr;
    previous->EncodedLength = encoded ? static_cast<uint32_t>(certificate->GetEncoded().Length()) : 0;
    return previous;
}

bool CTLCertStoreImpl::GetCallback(int32_t kind, void** function)
{
    if (kind != kTrustListFetch)
        return false;
    if (function)
        *function = reinterpret_cast<void*>(&CTLCertStoreImpl::FetchTrustList);
    return true;
}

std::string CTLCertStoreImpl::TrustListName(const uint8_t* hash, uint32_t length)
{
    if (!hash || length != 20)
        return {};
    std::string name;
    char digits[3];
    for (uint32_t i = 0; i < length; ++i)
    {
        // Two digits and the terminator fill the buffer: 0x0a gives "0a", and 20 bytes give 40
        // characters before the suffix.
        std::snprintf(digits, sizeof digits, "%02x", hash[i]);
        name += digits;
    }
    return name + ".stl";
}

int32_t CTLCertStoreImpl::FetchTrustList(CertStoreInterface* store, const TrustListRequest* request)
{
    if (!store || !request || request->HashLength == 0 || !request->Hash)
        return LVT_InvalidParameter;
    try
    {
        // The cast is unchecked, so the callback must be given a store of this class.
        return static_cast<CTLCertStoreImpl*>(store)->Fetch(*request);
    }
    catch (const std::bad_alloc&)
    {
        return LVT_OutOfMemory;
    }
}

int32_t CTLCertStoreImpl::Fetch(const TrustListRequest& request)
{
    if (m_cacheDirectory.empty())
        return LVT_InvalidParameter;
    const std::string cache = WithSeparator(m_cacheDirectory);
    std::error_code error;
    for (const std::string& directory : {m_cacheDirectory, cache + "ctl", cache + "crl"})
    {
        std::filesystem::create_directories(directory, error);
        // An existing directory is no error; the second test refuses a path that is there but is
        // something else.
        if (error || !std::filesystem::is_directory(directory, error))
            return LVT_CannotCreateDirectory;
    }
    const std::string name = TrustListName(request.Hash, request.HashLength);
    if (name.empty())
        return LVT_OutOfMemory;
    const std::string path = cache + "ctl/" + name;

    ByteArray cached;
    if (ReadCached(path, cached))
    {
        // A cached file must pass the same signature and subject checks as a download; if it does,
        // the network is not used.
        CountedPtr<X509CertificateCollection> certificates = ParseTrustList(cached);
        if (certificates)
            return MergeCertificates(certificates);
    }
    // Reached when the file is absent, has an unusable size or fails the checks. An absent file is
    // no error here.
    std::filesystem::remove(path, error);

    if (m_baseAddress.size() < 2)
        return LVT_OutOfMemory;
    const std::string address = WithSeparator(m_baseAddress) + "ctl/" + name;
    if (!m_verificationStore || !m_verificationStore->GetHttpClient())
        return kNoHttpClient;
    ByteArray downloaded;
    const int32_t fetched = m_verificationStore->GetHttpClient()->Get(
        downloaded, address.c_str(), kDownloadTimeout, kMaxDownloadSize, request.ExtraHeaders,
        kTrustListUserAgent);
    if (fetched != 0)
        return fetched;
    CountedPtr<X509CertificateCollection> certificates = ParseTrustList(downloaded);
    if (!certificates)
        return LVT_NotTrustedCTL;
    // Written only after the checks, so refused octets do not reach the cache. A failed write does
    // not fail the fetch.
    WriteCached(path, downloaded);
    return MergeCertificates(certificates);
}

// A failed step gives a null pointer without a reason: for a cached file Fetch then turns to the
// download, for a download it answers LVT_NotTrustedCTL.
CountedPtr<X509CertificateCollection> CTLCertStoreImpl::ParseTrustList(const ByteArray& octets)
{
    CountedPtr<CPKCS7::ContentInfo> outer = CPKCS7::ContentInfo::Parse(octets, false);
    if (!outer || !outer->GetContentType().Equals(CPKCS7::SignedData::kSignedDataType))
        return {};
    CountedPtr<CPKCS7::SignedData> data = CPKCS7::SignedData::Parse(outer->GetContent(), false);
    if (!data || !data->GetContentInfo()->GetContentType().Equals(kTrustListType))
        return {};
    if (data->Verify(m_verificationStore, m_verificationFlags, m_verificationTime, kTrustListType) != 0)
        return {};
    CountedPtr<CertificateTrustList> list =
        CertificateTrustList::Create(data->GetContentInfo()->GetContent());
    CountedPtr<X509CertificateCollection> certificates = data->GetCertificates();
    if (!list || !certificates || !CheckTrustListSubjects(*list, *certificates))
        return {};
    return certificates;
}

int32_t CTLCertStoreImpl::MergeCertificates(const CountedPtr<X509CertificateCollection>& certificates)
{
    if (!certificates)
        return LVT_InvalidParameter;
    if (!m_certificates)
    {
        // The first list becomes the store's own collection; later lists are added into that same
        // object.
        m_certificates = certificates;
        return LVT_Trusted;
    }
    return m_certificates->AddAll(certificates, false) ? LVT_Trusted : LVT_OutOfMemory;
}

}  // namespace Brix::Pki
