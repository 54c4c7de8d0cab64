#pragma once
// A certificate store whose certificates are those of trust lists fetched on
// demand: before a chain is built, chain building asks it for the trust list
// named after the certificate's SHA-1 hash; the list comes from the cache
// directory or from the configured HTTP base address, is verified against a
// second store, saved in the cache, and its certificates are added.
#include "pki/certificates/X509CertificateCollection.h"
#include "pki/stores/CertStoreInterface.h"
#include "pki/stores/CertificateStore.h"

#include <cstdint>
#include <string>

namespace Brix::Pki
{

class CTLCertStoreImpl : public CertStoreInterface
{
public:
    static constexpr const char* kTrustListType = "1.3.6.1.4.1.311.10.1";
    /// 57: the verification store has no HTTP client.
    static constexpr int32_t kNoHttpClient = 57;

    CTLCertStoreImpl() = default;

    bool Init(const char* baseAddress, const char* cacheDirectory, CertificateStore* verificationStore,
              int64_t verificationTime, uint32_t verificationFlags);
    static int32_t FetchTrustList(CertStoreInterface* store, const TrustListRequest* request);

    bool Open() override;
    bool Close() override;
    bool IsOpen() override;
    CertContext* EnumCertificates(CertContext* previous) override;
    CrlContext* EnumCrls(CrlContext*) override { return nullptr; }
    uint32_t SetCallback(int32_t, StoreChangeCallback, void*) override { return 0; }
    bool GetCallback(int32_t kind, void** function) override;
    CountedPtr<X509Extension> GetExtendedKeyUsage(const CertContext*) override { return {}; }
    int32_t GetRevocationStatus(X509Certificate*, int64_t) override { return 1; }

    /// The name of a trust list for a 20-octet hash; empty for another length.
    static std::string TrustListName(const uint8_t* hash, uint32_t length);

private:
    int32_t Fetch(const TrustListRequest& request);
    CountedPtr<X509CertificateCollection> ParseTrustList(const ByteArray& octets);
    int32_t MergeCertificates(const CountedPtr<X509CertificateCollection>& certificates);

    int32_t m_mode = 0;
    CertificateStore* m_verificationStore = nullptr;
    int64_t m_verificationTime = 0;
    uint32_t m_verificationFlags = 0;
    std::string m_baseAddress;
    std::string m_cacheDirectory;
    CountedPtr<X509CertificateCollection> m_certificates;
};

/// Every carried certificate's hash is listed, one subject per certificate.
class CertificateTrustList;
bool CheckTrustListSubjects(const CertificateTrustList& list, const X509CertificateCollection& certificates);

}  // namespace Brix::Pki
