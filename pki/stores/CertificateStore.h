#pragma once
// The trusted certificates and revocation data that chain building sees: a
// store interface with two built-in certificate sets in front of it, a cached
// and sorted list of everything the store provides (dropped when the store
// reports a change), the index of its revocation lists, and the HTTP client
// for downloads.
#include "pki/certificates/X509Certificate.h"
#include "pki/certificates/X509CertificateCollection.h"
#include "pki/crypto/CountedPtr.h"
#include "pki/stores/CertStoreInterface.h"
#include "pki/stores/RevocationIndex.h"

#include <cstdint>
#include <mutex>

namespace Brix::Pki
{

class DownloadClientInterface;

/// A DER (or PEM) certificate blob handed to SetBuiltInCertificates.
struct CertificateBlob
{
    const uint8_t* Data;
    uint32_t Length;
};

class CertificateStore
{
public:
    static constexpr uint32_t kRevoked = 0x4;
    static constexpr uint32_t kRevocationStatusUnknown = 0x40;

    CertificateStore() noexcept = default;
    CertificateStore(const CertificateStore&) = delete;
    CertificateStore& operator=(const CertificateStore&) = delete;
    ~CertificateStore();

    bool SetStore(CertStoreInterface* store) noexcept;
    CertStoreInterface* GetStore() const noexcept { return m_store; }
    /// Replaces set 1 (`secondSet` false) or set 2, all or nothing.
    bool SetBuiltInCertificates(const CertificateBlob* blobs, int64_t count, bool secondSet) noexcept;
    bool ClearBuiltInSet() noexcept;
    void SetHttpClient(DownloadClientInterface* client) noexcept { m_httpClient = client; }
    DownloadClientInterface* GetHttpClient() const noexcept { return m_httpClient; }

    /// Kind 1 and 2: the built-in sets; any other kind: the cached store list.
    CountedPtr<X509CertificateCollection> GetCertificates(int32_t kind) noexcept;
    bool Contains(const CountedPtr<X509Certificate>& certificate, int32_t kind) noexcept;
    CountedPtr<X509Certificate> Find(const CountedPtr<X509Certificate>& certificate, int32_t kind) noexcept;
    /// 0, kRevoked (with the revocation time) or kRevocationStatusUnknown.
    uint32_t CheckRevocation(const CountedPtr<X509Certificate>& certificate, int64_t* time,
                             bool online) noexcept;

    /// The change notification installed into the store.
    static void OnStoreChanged(void* context);

private:
    CountedPtr<X509CertificateCollection> LoadStoreList() noexcept;
    bool CloseStore() noexcept;

    CountedPtr<X509CertificateCollection> m_builtIn1;
    CountedPtr<X509CertificateCollection> m_builtIn2;
    CRLInfoList m_crls;
    CountedPtr<X509CertificateCollection> m_cached;
    CertStoreInterface* m_store = nullptr;
    std::recursive_mutex m_lock;
    DownloadClientInterface* m_httpClient = nullptr;
};

}  // namespace Brix::Pki
