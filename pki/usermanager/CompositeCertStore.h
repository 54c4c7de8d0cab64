/*
 * Declares two wrappers that are stores themselves, so they can be nested or passed wherever a
 * store is expected. One joins two stores and remembers how far each kind of enumeration has come;
 * the other forwards to its store but withholds the certificates. Both share ownership of what
 * they wrap, and both give fixed answers on key usage and revocation status instead of asking the
 * wrapped stores.
 */
#pragma once
// Two certificate stores seen as one: everything of the first, then
// everything of the second. Enumerations through one composite must not
// overlap.
#include "pki/stores/CertStoreInterface.h"

#include <memory>

namespace Brix::Common::Library::CertificateUserManager
{

class CCompositeCertStore : public Pki::CertStoreInterface
{
public:
    CCompositeCertStore(std::shared_ptr<Pki::CertStoreInterface> first,
                        std::shared_ptr<Pki::CertStoreInterface> second);

    bool Open() override;
    bool Close() override;
    bool IsOpen() override;
    Pki::CertContext* EnumCertificates(Pki::CertContext* previous) override;
    Pki::CrlContext* EnumCrls(Pki::CrlContext* previous) override;
    uint32_t SetCallback(int32_t kind, Pki::StoreChangeCallback function, void* context) override;
    bool GetCallback(int32_t kind, void** function) override;
    Pki::CountedPtr<Pki::X509Extension> GetExtendedKeyUsage(const Pki::CertContext*) override { return {}; }
    int32_t GetRevocationStatus(Pki::X509Certificate*, int64_t) override { return 1; }

private:
    // Neither pointer is null once the constructor has returned, so the methods dereference both
    // unchecked.
    std::shared_ptr<Pki::CertStoreInterface> m_first;
    std::shared_ptr<Pki::CertStoreInterface> m_second;
    // 1 while the first store is being walked, 2 once it has run out. Certificates and CRLs have a
    // number each, so a walk over one kind leaves the position of the other alone.
    int32_t m_certificatePhase = 1;
    int32_t m_crlPhase = 1;
};

/// A view of a store that hands out only its revocation lists.
class COnlyCRLCertStore : public Pki::CertStoreInterface
{
public:
    explicit COnlyCRLCertStore(std::shared_ptr<Pki::CertStoreInterface> store);

    bool Open() override { return m_store->Open(); }
    bool Close() override { return m_store->Close(); }
    bool IsOpen() override { return m_store->IsOpen(); }
    Pki::CertContext* EnumCertificates(Pki::CertContext* previous) override;
    Pki::CrlContext* EnumCrls(Pki::CrlContext* previous) override { return m_store->EnumCrls(previous); }
    uint32_t SetCallback(int32_t kind, Pki::StoreChangeCallback function, void* context) override
    {
        return m_store->SetCallback(kind, function, context);
    }
    bool GetCallback(int32_t kind, void** function) override { return m_store->GetCallback(kind, function); }
    Pki::CountedPtr<Pki::X509Extension> GetExtendedKeyUsage(const Pki::CertContext*) override { return {}; }
    int32_t GetRevocationStatus(Pki::X509Certificate*, int64_t) override { return 1; }

private:
    std::shared_ptr<Pki::CertStoreInterface> m_store;
};

}  // namespace Brix::Common::Library::CertificateUserManager
