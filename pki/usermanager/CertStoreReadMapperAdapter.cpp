/*
 * Serves the database's certificates and revocation lists through the store interface, out of two
 * caches that are filled and dropped together. The caller walks a cache by handing each record
 * back to get the next; a cursor per cache remembers the position and is -1 when no walk is under
 * way. An enumeration reloads stale caches only at its start and only when the other cursor is -1,
 * because a reload empties both. One mutex guards caches, cursors, flags and callback, and the
 * store must be opened before it yields a record.
 */
#include "pki/usermanager/CertStoreReadMapperAdapter.h"

#include <stdexcept>

namespace Brix::Common::Library::CertificateUserManager
{

namespace
{

/// The enumeration step shared by certificates and revocation lists.
template <class Record, class Copy, class Free>
Record* Step(std::deque<Record*>& cache, int32_t& cursor, Record* previous, Copy copy, Free release)
{
    if (!previous)
    {
        if (cache.empty())
            return nullptr;
        Record* first = copy(*cache.front());
        if (!first)
            return nullptr;
        // The cursor moves to 0 only once the copy exists, so a failed copy starts no walk.
        cursor = 0;
        // The record carries the address of this adapter's cursor, by which the next call tells
        // its own records from foreign ones.
        first->Cursor = &cursor;
        return first;
    }
    // Read before release, which ends the life of the record. The caller gives up previous in each
    // case, even when nothing follows.
    const bool ours = previous->Cursor == &cursor;
    release(previous);
    if (cache.empty() || !ours)
        return nullptr;
    // With 3 records the cursor goes 0, 1, 2; at 2 the test fails, the cursor returns to -1 and a
    // pending reload becomes possible again.
    if (cursor < static_cast<int32_t>(cache.size()) - 1)
    {
        ++cursor;
        Record* next = copy(*cache[static_cast<size_t>(cursor)]);
        if (next)
            next->Cursor = &cursor;
        return next;
    }
    cursor = -1;
    return nullptr;
}

}  // namespace

CCertStoreReadMapperAdapter::CCertStoreReadMapperAdapter(ICertStoreReadMapperPtr mapper,
                                                         ErrorReporter reporter)
    : m_mapper(std::move(mapper)), m_reporter(std::move(reporter))
{
    // Tests the member, because the argument has been moved from.
    if (!m_mapper)
        throw std::runtime_error("The underlying certificate store mapper may not be NULL.");
}

CCertStoreReadMapperAdapter::~CCertStoreReadMapperAdapter()
{
    m_mapper.reset();
    ClearCaches();
}

void CCertStoreReadMapperAdapter::Report(const std::string& text) const
{
    if (m_reporter)
        m_reporter(text);
}

// The caller holds m_lock, except in the destructor. The cursors stay as they are.
void CCertStoreReadMapperAdapter::ClearCaches()
{
    while (!m_certificates.empty())
    {
        Pki::FreeCertContext(m_certificates.back());
        m_certificates.pop_back();
    }
    while (!m_crls.empty())
    {
        Pki::FreeCrlContext(m_crls.back());
        m_crls.pop_back();
    }
}

// Expects empty caches, since records are appended. Both lists are read before the first record is
// cached, so a mapper failure adds nothing; a failed copy clears both caches.
bool CCertStoreReadMapperAdapter::FillCache()
{
    std::vector<std::vector<uint8_t>> certificates;
    std::vector<CRL_ITEM> crls;
    try
    {
        m_mapper->GetCertificates(certificates);
        m_mapper->GetCRLs(crls);
    }
    catch (const std::exception& error)
    {
        Report(
            std::string("CertStoreReadMapperAdapter: Failed to fill the certificate and CRL cache. Error: ") +
            error.what());
        return false;
    }
    for (const std::vector<uint8_t>& der : certificates)
    {
        Pki::CertContext source;
        // The source only borrows the bytes: the vectors die with this function, so the cache has
        // to keep the copy.
        source.Encoded = const_cast<uint8_t*>(der.data());
        source.EncodedLength = static_cast<uint32_t>(der.size());
        Pki::CertContext* record = Pki::CopyCertContext(source);
        if (!record)
        {
            ClearCaches();
            return false;
        }
        m_certificates.push_back(record);
    }
    for (const CRL_ITEM& item : crls)
    {
        // These entries, and the info that points to them, must stay alive until CopyCrlContext
        // has returned.
        std::vector<Pki::CrlEntry> entries(item.Entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
        {
            entries[i].SerialNumber =
                Pki::StoreBlob{static_cast<uint32_t>(item.Entries[i].SerialNumber.size()),
                               const_cast<uint8_t*>(item.Entries[i].SerialNumber.data())};
            entries[i].RevocationDate = Pki::UnixSecondsToFileTime(item.Entries[i].RevocationTime);
        }
        Pki::CrlInfo info;
        info.Issuer = Pki::StoreBlob{static_cast<uint32_t>(item.Issuer.size()),
                                     const_cast<uint8_t*>(item.Issuer.data())};
        info.EntryCount = static_cast<uint32_t>(entries.size());
        info.Entries = entries.empty() ? nullptr : entries.data();
        Pki::CrlContext source;
        source.Info = &info;
        Pki::CrlContext* record = Pki::CopyCrlContext(source);
        if (!record)
        {
            ClearCaches();
            return false;
        }
        m_crls.push_back(record);
    }
    return true;
}

bool CCertStoreReadMapperAdapter::Open()
{
    std::lock_guard guard(m_lock);
    if (m_open)
        return true;
    ClearCaches();
    try
    {
        m_open = FillCache();
    }
    catch (const std::exception& error)
    {
        Report(std::string("CertStoreReadMapperAdapter: Failed to open the store. Error: ") + error.what());
        m_open = false;
    }
    if (!m_open)
    {
        // Also reached after an exception half way through FillCache, when some of the records may
        // already be cached.
        ClearCaches();
        return false;
    }
    m_cacheValid = true;
    return true;
}

bool CCertStoreReadMapperAdapter::Close()
{
    std::lock_guard guard(m_lock);
    ClearCaches();
    m_open = false;
    m_cacheValid = false;
    return true;
}

bool CCertStoreReadMapperAdapter::IsOpen()
{
    std::lock_guard guard(m_lock);
    return m_open;
}

Pki::CertContext* CCertStoreReadMapperAdapter::EnumCertificates(Pki::CertContext* previous)
{
    std::lock_guard guard(m_lock);
    try
    {
        if (!m_open)
        {
            Pki::FreeCertContext(previous);
            return nullptr;
        }
        // When the reload fails, m_cacheValid stays false and the caches are empty: this walk ends
        // at once and a later one tries again.
        if (!previous && !m_cacheValid && m_crlCursor == -1)
        {
            ClearCaches();
            m_cacheValid = FillCache();
        }
        return Step(m_certificates, m_certificateCursor, previous, Pki::CopyCertContext,
                    Pki::FreeCertContext);
    }
    catch (const std::exception& error)
    {
        Report(std::string(
                   "CertStoreReadMapperAdapter: Failed to enumerate the certificates in the store. Error: ") +
               error.what());
        return nullptr;
    }
}

Pki::CrlContext* CCertStoreReadMapperAdapter::EnumCrls(Pki::CrlContext* previous)
{
    std::lock_guard guard(m_lock);
    try
    {
        if (!m_open)
        {
            Pki::FreeCrlContext(previous);
            return nullptr;
        }
        if (!previous && !m_cacheValid && m_certificateCursor == -1)
        {
            ClearCaches();
            m_cacheValid = FillCache();
        }
        return Step(m_crls, m_crlCursor, previous, Pki::CopyCrlContext, Pki::FreeCrlContext);
    }
    catch (const std::exception& error)
    {
        Report(std::string("CertStoreReadMapperAdapter: Failed to enumerate the CRL in the store. Error: ") +
               error.what());
        return nullptr;
    }
}

uint32_t CCertStoreReadMapperAdapter::SetCallback(int32_t kind, Pki::StoreChangeCallback function,
                                                  void* context)
{
    if (kind != kChangeCallback)
        return kFailure;
    std::lock_guard guard(m_lock);
    m_callback = function;
    m_callbackContext = context;
    return 0;
}

bool CCertStoreReadMapperAdapter::GetCallback(int32_t kind, void** function)
{
    if (kind != kChangeCallback)
        return false;
    std::lock_guard guard(m_lock);
    // A null function only asks whether the kind is known.
    if (function)
        *function = reinterpret_cast<void*>(m_callback);
    return true;
}

bool CCertStoreReadMapperAdapter::Refresh(bool reloadNow)
{
    bool result = true;
    Pki::StoreChangeCallback callback = nullptr;
    void* context = nullptr;
    {
        std::lock_guard guard(m_lock);
        // With a walk under way the reload is put off: the caches are only marked stale and the
        // result stays true.
        if (reloadNow && m_certificateCursor == -1 && m_crlCursor == -1)
        {
            ClearCaches();
            m_cacheValid = result = FillCache();
        }
        else
            m_cacheValid = false;
        callback = m_callback;
        context = m_callbackContext;
    }
    // Called after the lock is released, since the callback may enter this store again and
    // std::mutex is not recursive.
    if (callback)
        callback(context);
    return result;
}

}  // namespace Brix::Common::Library::CertificateUserManager
