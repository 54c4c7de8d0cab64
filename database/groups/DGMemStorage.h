#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "database/groups/DGTemplateEntry.h"

namespace spdlog
{
class logger;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
{

/// Times (whole milliseconds) and size of one merge of staged lists.
struct DGMergeStatistics
{
    std::int64_t applyMs = 0;
    std::int64_t totalMs = 0;
    std::uint64_t sizeTotal = 0;
};

/// The in-memory storage of which dynamic-group templates each computer
/// matches. Lists handed over are staged until the next merge; readers see
/// merged lists only. Every operation takes the storage's own mutex, so any
/// thread may call it.
class DGMemStorage
{
public:
    /// Takes the logger of the dynamic-group storage scope.
    DGMemStorage();

    /// Stages the computer's list, replacing one staged before for it; an
    /// empty list stages a computer without matches.
    void SetComputerTemplates(std::int32_t computerId, const std::vector<DGTemplateEntry>& templates);
    /// Computers staged and not yet merged.
    std::size_t GetPendingCount() const;
    /// Merges every staged list into the storage.
    DGMergeStatistics MergePending();

    /// The computer's merged matches, sorted; empty for an unknown computer.
    std::vector<DGTemplateEntry> GetComputerTemplates(std::int32_t computerId) const;
    /// Computers with merged lists (those without matches included).
    std::size_t GetComputerCount() const;

    const std::shared_ptr<spdlog::logger>& GetLogger() const { return m_logger; }

private:
    std::uint32_t PairNumber(const DGTemplateEntry& entry);

    mutable std::mutex m_mutex;
    std::vector<DGTemplateEntry> m_pairs;
    std::map<DGTemplateEntry, std::uint32_t> m_pairNumbers;
    std::unordered_map<std::int32_t, std::vector<std::uint32_t>> m_pending;
    std::unordered_map<std::int32_t, std::vector<std::uint32_t>> m_computers;
    std::shared_ptr<spdlog::logger> m_logger;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
