/*
 * Answers which certificates the library knows and whether one is revoked, from two built-in sets
 * and one external store. A lookup runs from Contains through Find to GetCertificates, which loads
 * the store on first use and caches the list until OnStoreChanged drops it. The same load fills
 * the revocation index that CheckRevocation searches, so that index stays empty until a store list
 * has been requested. The recursive m_lock guards the cached list and the index.
 */
#include "pki/stores/CertificateStore.h"

namespace Brix::Pki
{

namespace
{

CountedPtr<X509CertificateCollection> NewCollection() noexcept
{
    try
    {
        return MakeCounted<X509CertificateCollection>();
    }
    catch (...)
    {
        return {};
    }
}

}  // namespace

// The store is closed first because closing also removes the change callback, whose context is
// this object. The store is not deleted here.
CertificateStore::~CertificateStore()
{
    CloseStore();
    m_cached.Reset();
    DestroyCrlInfos(m_crls);
    m_builtIn1.Reset();
    m_builtIn2.Reset();
}

bool CertificateStore::SetStore(CertStoreInterface* store) noexcept
{
    m_store = store;
    return true;
}

bool CertificateStore::SetBuiltInCertificates(const CertificateBlob* blobs, int64_t count,
                                              bool secondSet) noexcept
{
    CountedPtr<X509CertificateCollection>& target = secondSet ? m_builtIn2 : m_builtIn1;
    if (count == 0)
    {
        target.Reset();
        return true;
    }
    if (!blobs)
        return false;
    // The new set is built aside and assigned only after the last blob parsed, so one bad blob
    // leaves the previous set in place.
    CountedPtr<X509CertificateCollection> collection = NewCollection();
    if (!collection)
        return false;
    for (int64_t i = 0; i < count; ++i)
    {
        if (!blobs[i].Data || blobs[i].Length == 0)
            return false;
        ByteArray bytes;
        if (!bytes.Assign(blobs[i].Length, blobs[i].Data))
            return false;
        CountedPtr<X509Certificate> certificate = X509Certificate::Create(bytes);
        if (!certificate || !collection->Add(certificate))
            return false;
    }
    target = collection;
    return true;
}

bool CertificateStore::ClearBuiltInSet() noexcept
{
    // Set 1 becomes an empty collection here, whereas a count of 0 in SetBuiltInCertificates
    // leaves a null one. Find treats both as having no match.
    CountedPtr<X509CertificateCollection> collection = NewCollection();
    if (!collection)
        return false;
    m_builtIn1 = collection;
    return true;
}

CountedPtr<X509CertificateCollection> CertificateStore::GetCertificates(int32_t kind) noexcept
{
    if (kind == 1)
        return m_builtIn1;
    if (kind == 2)
        return m_builtIn2;
    std::lock_guard guard(m_lock);
    if (!m_cached)
        m_cached = LoadStoreList();
    return m_cached;
}

CountedPtr<X509CertificateCollection> CertificateStore::LoadStoreList() noexcept
{
    CountedPtr<X509CertificateCollection> list = NewCollection();
    if (!list || !list->ResizeUnsorted(0, 200))
        return {};
    // Only set 1 is merged into the store list; set 2 is reachable through kind 2 alone.
    if (m_builtIn1 && !list->AddAll(m_builtIn1, false))
        return {};
    if (!m_store)
        return list;

    if (!m_store->IsOpen() && !m_store->Open())
        return {};
    // After a change the callback is still installed when the list is loaded again, so it is not
    // installed a second time.
    void* installed = nullptr;
    bool watched = m_store->GetCallback(CertStoreInterface::kChangeCallback, &installed) && installed;
    if (!watched)
        watched = m_store->SetCallback(CertStoreInterface::kChangeCallback, &OnStoreChanged, this) == 0;

    // Passing a record back releases it, so its bytes are copied first. A skipped record still
    // goes through the loop step and is released there.
    for (CertContext* context = m_store->EnumCertificates(nullptr); context;
         context = m_store->EnumCertificates(context))
    {
        ByteArray bytes;
        if (!context->Encoded || context->EncodedLength == 0 ||
            !bytes.Assign(context->EncodedLength, context->Encoded))
            continue;
        CountedPtr<X509Certificate> certificate = X509Certificate::Create(bytes);
        if (!certificate)
            continue;
        certificate->SetExtendedKeyUsage(m_store->GetExtendedKeyUsage(context));
        list->Add(certificate);
    }
    list->Sort();

    for (CrlContext* context = m_store->EnumCrls(nullptr); context; context = m_store->EnumCrls(context))
    {
        if (context->Info)
            AddCrlInfo(m_crls, *context->Info);
    }
    // Without a change notification there is no reason to keep the store open, as the list holds
    // certificates built from copied bytes.
    if (!watched)
        CloseStore();
    return list;
}

bool CertificateStore::CloseStore() noexcept
{
    if (!m_store)
        return true;
    m_store->SetCallback(CertStoreInterface::kChangeCallback, nullptr, nullptr);
    return m_store->Close();
}

void CertificateStore::OnStoreChanged(void* context)
{
    if (!context)
        return;
    auto* self = static_cast<CertificateStore*>(context);
    std::lock_guard guard(self->m_lock);
    self->m_cached.Reset();
}

bool CertificateStore::Contains(const CountedPtr<X509Certificate>& certificate, int32_t kind) noexcept
{
    return static_cast<bool>(Find(certificate, kind));
}

CountedPtr<X509Certificate> CertificateStore::Find(const CountedPtr<X509Certificate>& certificate,
                                                   int32_t kind) noexcept
{
    if (!certificate)
        return {};
    CountedPtr<X509CertificateCollection> collection = GetCertificates(kind);
    if (!collection || collection->IsEmpty())
        return {};
    return collection->Find(certificate);
}

uint32_t CertificateStore::CheckRevocation(const CountedPtr<X509Certificate>& certificate, int64_t* time,
                                           bool online) noexcept
{
    if (!certificate)
        return 0;
    {
        // The lock covers only the index search and is released before the store is asked.
        std::lock_guard guard(m_lock);
        if (FindRevocation(m_crls, certificate->GetIssuer().GetEncoded(), certificate->GetSerialNumber(),
                           time))
            return kRevoked;
    }
    if (!online || !m_store)
        return 0;
    const int32_t answer = m_store->GetRevocationStatus(certificate.Get(), -1);
    if (answer == 1)
        return 0;
    // Membership in a built-in set overrides every store answer other than 1, but not a hit in the
    // revocation index above. For other certificates, an answer of 0 gives 0x40 and an answer of 5
    // gives 0x4.
    if (Contains(certificate, 1) || Contains(certificate, 2))
        return 0;
    return answer != 0 ? kRevoked : kRevocationStatusUnknown;
}

}  // namespace Brix::Pki
