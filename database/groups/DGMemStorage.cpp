#include "database/groups/DGMemStorage.h"

#include <algorithm>
#include <chrono>

#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
{

namespace
{

std::int64_t MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace

DGMemStorage::DGMemStorage()
    : m_logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::DGMemStorage))
{
}

std::uint32_t DGMemStorage::PairNumber(const DGTemplateEntry& entry)
{
    const auto [found, inserted] =
        m_pairNumbers.try_emplace(entry, static_cast<std::uint32_t>(m_pairs.size()));
    if (inserted)
        m_pairs.push_back(entry);
    return found->second;
}

void DGMemStorage::SetComputerTemplates(std::int32_t computerId,
                                        const std::vector<DGTemplateEntry>& templates)
{
    std::lock_guard lock(m_mutex);
    std::vector<std::uint32_t> numbers;
    numbers.reserve(templates.size());
    for (const DGTemplateEntry& entry : templates)
        numbers.push_back(PairNumber(entry));
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    m_pending[computerId] = std::move(numbers);
}

std::size_t DGMemStorage::GetPendingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_pending.size();
}

DGMergeStatistics DGMemStorage::MergePending()
{
    std::lock_guard lock(m_mutex);
    const auto start = std::chrono::steady_clock::now();
    DGMergeStatistics statistics;
    for (auto& [computer, numbers] : m_pending)
    {
        statistics.sizeTotal += numbers.size();
        m_computers[computer] = std::move(numbers);
    }
    statistics.applyMs = MillisecondsSince(start);
    m_pending.clear();
    statistics.totalMs = MillisecondsSince(start);
    return statistics;
}

std::vector<DGTemplateEntry> DGMemStorage::GetComputerTemplates(std::int32_t computerId) const
{
    std::lock_guard lock(m_mutex);
    std::vector<DGTemplateEntry> templates;
    if (const auto found = m_computers.find(computerId); found != m_computers.end())
        for (const std::uint32_t number : found->second)
            templates.push_back(m_pairs[number]);
    std::sort(templates.begin(), templates.end());
    return templates;
}

std::size_t DGMemStorage::GetComputerCount() const
{
    std::lock_guard lock(m_mutex);
    return m_computers.size();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
