#pragma once
// A certificate store over the database's certificates and revocation lists,
// read through the certificate data mapper into two caches and handed out as
// private record copies.
#include "pki/stores/CertStoreInterface.h"
#include "pki/usermanager/CertStoreReadMapper.h"

#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace Brix::Common::Library::CertificateUserManager
{

using ErrorReporter = std::function<void(const std::string&)>;

class CCertStoreReadMapperAdapter : public Pki::CertStoreInterface
{
public:
    CCertStoreReadMapperAdapter(ICertStoreReadMapperPtr mapper, ErrorReporter reporter);
    ~CCertStoreReadMapperAdapter() override;

    bool Open() override;
    bool Close() override;
    bool IsOpen() override;
    Pki::CertContext* EnumCertificates(Pki::CertContext* previous) override;
    Pki::CrlContext* EnumCrls(Pki::CrlContext* previous) override;
    uint32_t SetCallback(int32_t kind, Pki::StoreChangeCallback function, void* context) override;
    bool GetCallback(int32_t kind, void** function) override;
    Pki::CountedPtr<Pki::X509Extension> GetExtendedKeyUsage(const Pki::CertContext*) override { return {}; }
    int32_t GetRevocationStatus(Pki::X509Certificate*, int64_t) override { return 1; }

    /// Marks the caches stale (or reloads them now), then calls the change
    /// callback.
    bool Refresh(bool reloadNow);

private:
    bool FillCache();
    void ClearCaches();
    void Report(const std::string& text) const;

    Pki::StoreChangeCallback m_callback = nullptr;
    void* m_callbackContext = nullptr;
    std::mutex m_lock;
    std::deque<Pki::CertContext*> m_certificates;
    std::deque<Pki::CrlContext*> m_crls;
    bool m_open = false;
    bool m_cacheValid = false;
    int32_t m_certificateCursor = -1;
    int32_t m_crlCursor = -1;
    ICertStoreReadMapperPtr m_mapper;
    ErrorReporter m_reporter;
};

}  // namespace Brix::Common::Library::CertificateUserManager
