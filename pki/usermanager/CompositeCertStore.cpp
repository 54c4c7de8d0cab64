/*
 * Chains two certificate stores into one and, in a second class, hides the certificates of a
 * wrapped store. Certificates and CRLs go through one template that keeps a phase number between
 * calls, so a walk that runs out of the first store goes on into the second within the same call.
 * State and callback calls go to both stores, and their answers are merged.
 */
#include "pki/usermanager/CompositeCertStore.h"

#include <stdexcept>

namespace Brix::Common::Library::CertificateUserManager
{

namespace
{

// Phase 1 walks `first`, phase 2 walks `second`, and a null `previous` restarts at phase 1. With
// {A} and {B, C} the calls give A, B, C, null: passing A exhausts `first`, sets phase 2 and
// returns B at once.
template <class Record, class Enumerate>
Record* EnumerateBoth(int32_t& phase, Record* previous, Pki::CertStoreInterface& first,
                      Pki::CertStoreInterface& second, Enumerate enumerate)
{
    if (!previous)
        phase = 1;
    if (phase == 1)
    {
        if (Record* next = enumerate(first, previous))
            return next;
        phase = 2;
        // `previous` came from the first store, so the second one starts from null.
        return enumerate(second, nullptr);
    }
    if (phase == 2)
        return enumerate(second, previous);
    return nullptr;
}

}  // namespace

CCompositeCertStore::CCompositeCertStore(std::shared_ptr<Pki::CertStoreInterface> first,
                                         std::shared_ptr<Pki::CertStoreInterface> second)
    : m_first(std::move(first)), m_second(std::move(second))
{
    // Tests the members because the parameters have already been moved from.
    if (!m_first)
        throw std::runtime_error("Store pointer 1 must not be NULL.");
    if (!m_second)
        throw std::runtime_error("Store pointer 2 must not be NULL.");
}

bool CCompositeCertStore::Open()
{
    return m_first->Open() && m_second->Open();
}

bool CCompositeCertStore::Close()
{
    // Both calls run before the results are combined, so a failure of the first store doesn't stop
    // the second from being closed.
    const bool first = m_first->Close();
    const bool second = m_second->Close();
    return first && second;
}

bool CCompositeCertStore::IsOpen()
{
    const bool first = m_first->IsOpen();
    const bool second = m_second->IsOpen();
    return first && second;
}

Pki::CertContext* CCompositeCertStore::EnumCertificates(Pki::CertContext* previous)
{
    return EnumerateBoth(m_certificatePhase, previous, *m_first, *m_second,
                         [](Pki::CertStoreInterface& store, Pki::CertContext* p)
                         { return store.EnumCertificates(p); });
}

Pki::CrlContext* CCompositeCertStore::EnumCrls(Pki::CrlContext* previous)
{
    return EnumerateBoth(m_crlPhase, previous, *m_first, *m_second,
                         [](Pki::CertStoreInterface& store, Pki::CrlContext* p)
                         { return store.EnumCrls(p); });
}

uint32_t CCompositeCertStore::SetCallback(int32_t kind, Pki::StoreChangeCallback function, void* context)
{
    const uint32_t first = m_first->SetCallback(kind, function, context);
    return first != 0 ? first : m_second->SetCallback(kind, function, context);
}

bool CCompositeCertStore::GetCallback(int32_t kind, void** function)
{
    void* first = nullptr;
    void* second = nullptr;
    // Succeeds only when both stores name the same callback; otherwise `*function` stays
    // unwritten. A null `function` just asks whether they agree.
    if (!m_first->GetCallback(kind, &first) || !m_second->GetCallback(kind, &second) || first != second)
        return false;
    if (function)
        *function = first;
    return true;
}

COnlyCRLCertStore::COnlyCRLCertStore(std::shared_ptr<Pki::CertStoreInterface> store)
    : m_store(std::move(store))
{
    if (!m_store)
        throw std::runtime_error("Store pointer must not be NULL.");
}

Pki::CertContext* COnlyCRLCertStore::EnumCertificates(Pki::CertContext* previous)
{
    // Releases the context passed in, since no further step will take it over.
    Pki::FreeCertContext(previous);
    return nullptr;
}

}  // namespace Brix::Common::Library::CertificateUserManager
