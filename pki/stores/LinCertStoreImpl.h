#pragma once
// The system certificate store: the certificates and revocation lists that lie
// as PEM files in a list of directories, kept in memory and handed out as
// records; the directories can be watched so that the store reloads when they
// change.
#include "pki/stores/CertStoreInterface.h"
#include "pki/stores/DirectoryWatcher.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Brix::Pki
{

class LinCertStoreImpl : public CertStoreInterface
{
public:
    LinCertStoreImpl(const char* const* certificateDirectories, int32_t certificateCount,
                     const char* const* crlDirectories, int32_t crlCount, int32_t watchInterval,
                     int32_t duplicateCheck);
    ~LinCertStoreImpl() override;

    bool Open() override;
    bool Close() override;
    bool IsOpen() override;
    CertContext* EnumCertificates(CertContext* previous) override;
    CrlContext* EnumCrls(CrlContext* previous) override;
    uint32_t SetCallback(int32_t kind, StoreChangeCallback function, void* context) override;
    bool GetCallback(int32_t kind, void** function) override;
    CountedPtr<X509Extension> GetExtendedKeyUsage(const CertContext* context) override;
    int32_t GetRevocationStatus(X509Certificate* certificate, int64_t reserved) override;

private:
    struct Cursor
    {
        uint32_t Position;
        void* Stored;
        void* Copy;
    };
    using DuplicateMap = std::map<std::string, std::set<std::string>>;

    bool LoadAll();
    bool LoadDirectory(const std::string& directory, int32_t kind, DuplicateMap& duplicates);
    void LoadFile(const std::string& path, int32_t kind, DuplicateMap& duplicates);
    void AddCertificateBlock(const std::string& block, DuplicateMap& duplicates);
    void AddCrlBlock(const std::string& block);
    void ClearQueues();
    void ClearCursors();
    static void OnDirectoryChanged(void* context);

    template <class Record>
    Record* Enumerate(std::deque<Record*>& queue, std::set<Cursor*>& cursors, Record* previous);

    bool m_loaded = false;
    std::recursive_mutex m_lock;
    std::vector<std::string> m_certificateDirectories;
    std::vector<std::string> m_crlDirectories;
    std::deque<CertContext*> m_certificates;
    std::deque<CrlContext*> m_crls;
    std::set<Cursor*> m_certificateCursors;
    std::set<Cursor*> m_crlCursors;
    DirectoryWatcher m_watcher;
    int32_t m_watchInterval;
    int32_t m_duplicateCheck;
    StoreChangeCallback m_callback = nullptr;
    void* m_callbackContext = nullptr;
    bool m_fresh = false;
};

/// The text blocks from each begin marker to its end marker (with the line
/// break after it), in file order; an unreadable file has none.
std::vector<std::string> SplitPemBlocks(const std::string& path, const char* beginMarker,
                                        const char* endMarker);

}  // namespace Brix::Pki
