#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "database/groups/TemplateKey.h"

class Roaring;

namespace spdlog
{
class logger;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
{

/// Which computers match which dynamic-group templates, as the agents
/// report it. A computer's report waits in the pending map until the next
/// merge folds it into one compressed bitmap of computer ids per template key;
/// matching reads the merged bitmaps overlaid with the pending reports. Every
/// operation holds the storage's one mutex for its whole run, so any thread
/// may call it. Nothing is persisted.
class DGMemStorage
{
public:
    /// What a merge took, in whole milliseconds (truncated).
    struct MergeStats
    {
        std::int64_t totalMs = 0;
    };

    /// Takes the logger of the dynamic-group storage scope.
    DGMemStorage();
    ~DGMemStorage();
    DGMemStorage(const DGMemStorage&) = delete;
    DGMemStorage& operator=(const DGMemStorage&) = delete;

    /// Replaces the computer's pending report with these keys (none: the
    /// computer matches no template). The merged index is left alone.
    void SetComputerData(std::int32_t computerId, const std::vector<TemplateKey>& keys);
    /// Computers whose report waits for the next merge.
    std::size_t GetPendingCount() const;
    /// Folds the pending reports into the membership index, so that every
    /// pending computer belongs exactly to the keys of its latest report, and
    /// empties the pending map and the key dictionary. Nothing pending: does
    /// nothing and reports zero.
    MergeStats Merge();
    /// The computers that match every key, pending reports counting over
    /// merged ones, ascending; no key gives no computer.
    std::vector<std::int32_t> MatchComputers(const std::vector<TemplateKey>& keys) const;

    const std::shared_ptr<spdlog::logger>& GetLogger() const { return m_logger; }

private:
    /// The key's dictionary index, added with the next free one when new.
    /// The caller holds the mutex.
    std::uint32_t InternKey(const TemplateKey& key);

    std::shared_ptr<spdlog::logger> m_logger;
    /// Computer id to the sorted dictionary indices of its latest report.
    std::unordered_map<std::int32_t, std::vector<std::uint32_t>> m_pending;
    /// The key dictionary of the pending lists; emptied at every merge.
    std::uint32_t m_nextIndex = 0;
    std::unordered_map<TemplateKey, std::uint32_t, TemplateKeyHash> m_keyIndices;
    std::vector<TemplateKey> m_keys;
    /// Merged membership: the computers whose merged report holds the key.
    /// No key keeps an empty bitmap.
    std::unordered_map<TemplateKey, std::unique_ptr<Roaring>, TemplateKeyHash> m_membership;
    mutable std::mutex m_mutex;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
