/*
 * Loads PEM certificates and revocation lists from directories into two queues of records and
 * hands out copies one at a time. Open fills the queues through LoadAll, LoadDirectory and
 * LoadFile; Enumerate then walks a queue with a cursor attached to each copy. A directory change
 * either reloads the queues at once or, while cursors exist, clears m_fresh so that the next new
 * enumeration reloads. The recursive m_lock guards the queues, cursors, flags and callback.
 */
#include "pki/stores/LinCertStoreImpl.h"

#include "pki/certificates/PemDecode.h"
#include "pki/certificates/X509Certificate.h"
#include "pki/stores/CrlRecord.h"
#include "pki/stores/X509Crl.h"

#include <dirent.h>
#include <sys/stat.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace Brix::Pki
{

namespace
{

constexpr const char* kCertificateBegin = "-----BEGIN CERTIFICATE-----";
constexpr const char* kCertificateEnd = "-----END CERTIFICATE-----";
constexpr const char* kCrlBegin = "-----BEGIN X509 CRL-----";
constexpr const char* kCrlEnd = "-----END X509 CRL-----";

// These overloads let the Enumerate template free and copy either record type by argument type
// alone.
void FreeRecord(CertContext* record) noexcept
{
    FreeCertContext(record);
}
void FreeRecord(CrlContext* record) noexcept
{
    FreeCrlContext(record);
}
CertContext* CopyRecord(const CertContext* record) noexcept
{
    return CopyCertContext(*record);
}
CrlContext* CopyRecord(const CrlContext* record) noexcept
{
    return CopyCrlContext(*record);
}

bool DecodePem(const std::string& block, const char* label, ByteArray& der)
{
    ByteArray text;
    return text.Assign(static_cast<int64_t>(block.size()), block.data()) && PemDecode(label, text, der);
}

// The length is passed explicitly because the bytes are binary and may contain zeros. The result
// serves as a map key, not as text.
std::string ToString(const ByteArray& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.Data()), static_cast<size_t>(bytes.Length()));
}

}  // namespace

std::vector<std::string> SplitPemBlocks(const std::string& path, const char* beginMarker,
                                        const char* endMarker)
{
    std::vector<std::string> blocks;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return blocks;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t offset = 0;
    for (;;)
    {
        // Text outside the markers is ignored. A begin marker without an end marker stops the
        // search, and the blocks found before it are kept.
        const size_t begin = text.find(beginMarker, offset);
        if (begin == std::string::npos)
            break;
        const size_t end = text.find(endMarker, begin);
        if (end == std::string::npos)
            break;
        // With a begin at 10, a 25-character end marker at 100 and a line feed at 125, blockEnd
        // becomes 126 and the block is 116 characters long. In a file with CR LF line ends only
        // the CR is taken; the LF that remains is passed over by the next search.
        size_t blockEnd = end + std::strlen(endMarker);
        if (blockEnd < text.size() && text[blockEnd] == '\n')
        {
            ++blockEnd;
            if (blockEnd < text.size() && text[blockEnd] == '\r')
                ++blockEnd;
        }
        else if (blockEnd < text.size() && text[blockEnd] == '\r')
            ++blockEnd;
        blocks.push_back(text.substr(begin, blockEnd - begin));
        offset = blockEnd;
    }
    return blocks;
}

LinCertStoreImpl::LinCertStoreImpl(const char* const* certificateDirectories, int32_t certificateCount,
                                   const char* const* crlDirectories, int32_t crlCount, int32_t watchInterval,
                                   int32_t duplicateCheck)
    : m_watchInterval(watchInterval), m_duplicateCheck(duplicateCheck)
{
    // A null array counts as empty and null entries are skipped. The paths are copied into
    // strings, so the caller's arrays need not outlive the constructor.
    for (int32_t i = 0; certificateDirectories && i < certificateCount; ++i)
        if (certificateDirectories[i])
            m_certificateDirectories.emplace_back(certificateDirectories[i]);
    for (int32_t i = 0; crlDirectories && i < crlCount; ++i)
        if (crlDirectories[i])
            m_crlDirectories.emplace_back(crlDirectories[i]);
}

LinCertStoreImpl::~LinCertStoreImpl()
{
    // The watcher thread uses this object as its context, so it has to be stopped before the
    // queues are freed and the members destroyed.
    SetCallback(kChangeCallback, nullptr, nullptr);
    Close();
}

bool LinCertStoreImpl::Open()
{
    std::lock_guard guard(m_lock);
    if (m_loaded)
        return true;
    try
    {
        ClearQueues();
        ClearCursors();
        // A directory that cannot be opened fails the whole load, and the queues are emptied again
        // so that no partial content stays behind.
        m_loaded = LoadAll();
        if (!m_loaded)
        {
            ClearQueues();
            return false;
        }
        m_fresh = true;
        return true;
    }
    catch (...)
    {
        m_loaded = false;
        return false;
    }
}

bool LinCertStoreImpl::Close()
{
    std::lock_guard guard(m_lock);
    ClearQueues();
    ClearCursors();
    m_loaded = false;
    m_fresh = false;
    return true;
}

bool LinCertStoreImpl::IsOpen()
{
    std::lock_guard guard(m_lock);
    return m_loaded;
}

void LinCertStoreImpl::ClearQueues()
{
    for (CertContext* record : m_certificates)
        FreeCertContext(record);
    m_certificates.clear();
    for (CrlContext* record : m_crls)
        FreeCrlContext(record);
    m_crls.clear();
}

// An enumeration that was given up before its end leaves its cursor in the set, and this is where
// such cursors are freed. They come from calloc, hence free.
void LinCertStoreImpl::ClearCursors()
{
    for (Cursor* cursor : m_certificateCursors)
        std::free(cursor);
    m_certificateCursors.clear();
    for (Cursor* cursor : m_crlCursors)
        std::free(cursor);
    m_crlCursors.clear();
}

bool LinCertStoreImpl::LoadAll()
{
    // One map serves all directories of a load, so a certificate found in two of them is kept
    // once. LoadAll appends to the queues, so callers clear them first.
    DuplicateMap duplicates;
    for (const std::string& directory : m_certificateDirectories)
        if (!LoadDirectory(directory, 1, duplicates))
            return false;
    for (const std::string& directory : m_crlDirectories)
        if (!LoadDirectory(directory, 2, duplicates))
            return false;
    return true;
}

bool LinCertStoreImpl::LoadDirectory(const std::string& directory, int32_t kind, DuplicateMap& duplicates)
{
    DIR* listing = opendir(directory.c_str());
    if (!listing)
        return false;
    std::string base = directory.substr(0, 4096);
    if (base.empty() || base.back() != '/')
        base += '/';
    while (dirent* entry = readdir(listing))
    {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const std::string path = (base + entry->d_name).substr(0, 4095);
        struct stat status
        {
        };
        // Subdirectories are not searched, and files are tried whatever their name. Because stat
        // follows links, a link to a certificate file is loaded like the file itself.
        if (stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
            continue;
        LoadFile(path, kind, duplicates);
    }
    closedir(listing);
    return true;
}

void LinCertStoreImpl::LoadFile(const std::string& path, int32_t kind, DuplicateMap& duplicates)
{
    if (kind == 1)
    {
        for (const std::string& block : SplitPemBlocks(path, kCertificateBegin, kCertificateEnd))
            AddCertificateBlock(block, duplicates);
    }
    else if (kind == 2)
    {
        for (const std::string& block : SplitPemBlocks(path, kCrlBegin, kCrlEnd))
            AddCrlBlock(block);
    }
}

void LinCertStoreImpl::AddCertificateBlock(const std::string& block, DuplicateMap& duplicates)
{
    ByteArray der;
    if (!DecodePem(block, "CERTIFICATE", der))
        return;
    CountedPtr<X509Certificate> certificate = X509Certificate::Create(der);
    if (!certificate)
        return;
    // Issuer and serial number together identify a certificate, so the first one loaded wins and
    // later ones are dropped. With a duplicate check of 0, every block that parses is offered to
    // the queue.
    if (m_duplicateCheck)
    {
        const std::string issuer = ToString(certificate->GetIssuer().GetEncoded());
        if (!duplicates[issuer].insert(ToString(certificate->GetSerialNumber())).second)
            return;
    }
    // Parsing only validated the block and supplied the duplicate key; the record is made from the
    // DER bytes.
    CertContext source;
    source.Encoded = der.Data();
    source.EncodedLength = static_cast<uint32_t>(der.Length());
    CertContext* record = CopyCertContext(source);
    if (record)
        m_certificates.push_back(record);
}

void LinCertStoreImpl::AddCrlBlock(const std::string& block)
{
    ByteArray der;
    if (!DecodePem(block, "X509 CRL", der))
        return;
    CountedPtr<X509Crl> crl = X509Crl::Parse(der);
    if (!crl)
        return;
    CrlContext* record = MakeCrlRecord(*crl);
    if (record)
        m_crls.push_back(record);
}

template <class Record>
Record* LinCertStoreImpl::Enumerate(std::deque<Record*>& queue, std::set<Cursor*>& cursors, Record* previous)
{
    std::lock_guard guard(m_lock);
    if (!m_loaded)
        return nullptr;
    // Stale content is reloaded only when an enumeration starts, so that the steps of a running
    // one do not trigger a reload.
    if (!previous && !m_fresh)
    {
        ClearQueues();
        m_fresh = LoadAll();
    }
    if (!previous)
    {
        if (queue.empty())
            return nullptr;
        // The caller gets a copy, so the queue's own record stays with the store when the caller's
        // is freed.
        Record* copy = CopyRecord(queue.front());
        auto* cursor = static_cast<Cursor*>(std::calloc(1, sizeof(Cursor)));
        if (!copy || !cursor)
        {
            FreeRecord(copy);
            std::free(cursor);
            return nullptr;
        }
        *cursor = Cursor{0, queue.front(), copy};
        cursors.insert(cursor);
        copy->Cursor = cursor;
        return copy;
    }
    // The cursor pointer is read before its record is freed. It is looked up in the set before it
    // is dereferenced, since Close may have freed it in the meantime; an unknown cursor ends the
    // enumeration.
    auto* cursor = static_cast<Cursor*>(previous->Cursor);
    FreeRecord(previous);
    auto found = cursors.find(cursor);
    if (found == cursors.end())
        return nullptr;
    // With three records, Position 1 advances to 2, and Position 2 ends the enumeration because 2
    // + 1 reaches the size. The cursor is removed there, which lets a later directory change
    // reload at once.
    if (cursor->Position + 1 >= queue.size())
    {
        cursors.erase(found);
        std::free(cursor);
        return nullptr;
    }
    ++cursor->Position;
    Record* copy = CopyRecord(queue[cursor->Position]);
    if (!copy)
    {
        cursors.erase(found);
        std::free(cursor);
        return nullptr;
    }
    cursor->Stored = queue[cursor->Position];
    cursor->Copy = copy;
    copy->Cursor = cursor;
    return copy;
}

CertContext* LinCertStoreImpl::EnumCertificates(CertContext* previous)
{
    return Enumerate(m_certificates, m_certificateCursors, previous);
}

CrlContext* LinCertStoreImpl::EnumCrls(CrlContext* previous)
{
    return Enumerate(m_crls, m_crlCursors, previous);
}

// Runs on the watcher's thread.
void LinCertStoreImpl::OnDirectoryChanged(void* context)
{
    auto* self = static_cast<LinCertStoreImpl*>(context);
    StoreChangeCallback callback = nullptr;
    void* callbackContext = nullptr;
    {
        std::lock_guard guard(self->m_lock);
        // Reloading now would shift the records under the positions of open cursors, so the
        // content is only marked stale.
        if (!self->m_certificateCursors.empty() || !self->m_crlCursors.empty())
            self->m_fresh = false;
        else
        {
            self->ClearQueues();
            self->m_fresh = self->LoadAll();
        }
        callback = self->m_callback;
        callbackContext = self->m_callbackContext;
    }
    // The callback was copied under the lock and is called after its release, so the store's lock
    // is not held while the callback takes locks of its own.
    if (callback)
        callback(callbackContext);
}

uint32_t LinCertStoreImpl::SetCallback(int32_t kind, StoreChangeCallback function, void* context)
{
    if (kind != kChangeCallback)
        return kFailure;
    try
    {
        {
            // The lock is released before the watcher is touched: Stop waits for the watcher
            // thread, which may itself be waiting for m_lock in OnDirectoryChanged.
            std::lock_guard guard(m_lock);
            m_callback = function;
            m_callbackContext = context;
        }
        if (!function)
        {
            // Stopping comes first because the watcher refuses to clear anything while it runs.
            m_watcher.Stop();
            const bool cleared = m_watcher.ClearCallbacks();
            m_watcher.ClearDirectories();
            return cleared ? 0 : kFailure;
        }
        // Start comes last because directories and callbacks can be added only before the thread
        // exists. For the same reason, an installed callback has to be removed before another can
        // be set.
        const bool started = m_watcher.AddDirectories(m_certificateDirectories) &&
                             m_watcher.AddDirectories(m_crlDirectories) &&
                             m_watcher.AddCallback(&OnDirectoryChanged, this) &&
                             m_watcher.Start(m_watchInterval);
        return started ? 0 : kFailure;
    }
    catch (...)
    {
        return kFailure;
    }
}

bool LinCertStoreImpl::GetCallback(int32_t kind, void** function)
{
    if (kind != kChangeCallback)
        return false;
    // A known kind yields true even when no callback is set, so callers must also test the
    // returned pointer.
    std::lock_guard guard(m_lock);
    if (function)
        *function = reinterpret_cast<void*>(m_callback);
    return true;
}

CountedPtr<X509Extension> LinCertStoreImpl::GetExtendedKeyUsage(const CertContext*)
{
    return {};
}

int32_t LinCertStoreImpl::GetRevocationStatus(X509Certificate*, int64_t)
{
    // The answer 1 means not revoked. This store contributes revocation data only through the
    // lists that EnumCrls returns.
    return 1;
}

}  // namespace Brix::Pki
