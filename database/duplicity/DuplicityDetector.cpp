/*
 * Runs each slice of the received items through three phases and holds the helpers they share. The
 * filter phase splits a slice into items its Bloom filters lack, which are new, and probable
 * duplicates. The cache phase settles part of the probable ones from known numbers and the last
 * sequence per source, and the database phase looks up the rest. Index lists carry positions from
 * phase to phase, while newItems gathers the results of the whole run. The order matters, since
 * the cache phase reads both lists of the filter phase and rewrites probablyExists for the
 * database phase.
 */
#include "database/duplicity/DuplicityDetector.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "database/duplicity/RatioEvictionPolicy.h"
#include "database/duplicity/WallClock.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
{

using Brix::Common::TraceLog::LoggerScope;
using Brix::Common::TraceLog::LoggersModuleState;

CDuplicityDetector::CDuplicityDetector()
    : m_evictionPolicy(std::make_shared<CRatioEvictionPolicy>()),
      m_logger(LoggersModuleState::GetLoggerForScope(LoggerScope::Database))
{
}

void CDuplicityDetector::ProcessItems(const DuplicityQueryContext& context,
                                      const std::vector<DuplicityItem>& items,
                                      std::vector<DuplicityItem>& newItems)
{
    newItems.clear();
    const auto start = WallClock::now();
    IndexList probablyExists;
    IndexList newData;
    // Both index lists hold positions within the given slice, so they start empty each time.
    // newItems keeps growing, because the filter phase reads the run's earlier results from it
    // after rebuilding a filter.
    const auto runPhases = [&](const std::vector<DuplicityItem>& slice)
    {
        probablyExists.clear();
        newData.clear();
        FilterItems(context, slice, newItems, probablyExists, newData);
        CheckCache(slice, probablyExists, newData, newItems);
        CheckDatabase(context, slice, probablyExists, newItems);
    };
    if (items.size() < kSliceSize)
    {
        runPhases(items);
    }
    else
    {
        std::size_t fullSlices = 0;
        std::size_t begin = 0;
        std::vector<DuplicityItem> slice;
        // With 250,000 items, two full slices run and begin stops at 200,000, leaving a rest of
        // 50,000. Exactly 100,000 items make one full slice and no rest.
        for (; begin + kSliceSize <= items.size(); begin += kSliceSize, ++fullSlices)
        {
            slice.assign(items.begin() + static_cast<std::ptrdiff_t>(begin),
                         items.begin() + static_cast<std::ptrdiff_t>(begin + kSliceSize));
            runPhases(slice);
        }
        const std::size_t rest = items.size() - begin;
        if (rest > 0)
        {
            slice.assign(items.begin() + static_cast<std::ptrdiff_t>(begin), items.end());
            runPhases(slice);
        }
        m_logger->info("#full-blocks: {} #items-in-full-blocks: {} #rest-items: {}", fullSlices,
                       fullSlices * kSliceSize, rest);
    }
    m_logger->info("Processing of {} items (new: {}) takes {} ms.", items.size(), newItems.size(),
                   ElapsedMs(start));
}

// Returns true for a source's first number or a strictly larger one: after 7, a 9 gives true, then
// another 9 or a 5 gives false. The cache phase takes true to mean not stored, which relies on
// LoadFilter passing the stored rows through here too.
bool CDuplicityDetector::UpdateLastSequence(std::int32_t sourceId, std::int64_t sequenceNumber)
{
    const auto [entry, inserted] = m_lastSequences.try_emplace(sourceId, sequenceNumber);
    if (inserted)
        return true;
    if (entry->second < sequenceNumber)
    {
        entry->second = sequenceNumber;
        return true;
    }
    return false;
}

CDuplicityDetector::IndexGroups CDuplicityDetector::GroupByLogType(const std::vector<DuplicityItem>& items)
{
    IndexGroups groups;
    for (std::size_t i = 0; i < items.size(); ++i)
        groups[items[i].logType].push_back(static_cast<std::int32_t>(i));
    return groups;
}

namespace
{

// The groups keep the original positions in items, in the order of indices, so callers can index
// items with them directly.
template <class Key>
CDuplicityDetector::IndexGroups GroupIndices(const std::vector<DuplicityItem>& items,
                                             const CDuplicityDetector::IndexList& indices, Key key)
{
    CDuplicityDetector::IndexGroups groups;
    for (const std::int32_t index : indices)
        groups[key(items[static_cast<std::size_t>(index)])].push_back(index);
    return groups;
}

}  // namespace

CDuplicityDetector::IndexGroups CDuplicityDetector::GroupIndicesByLogType(
    const std::vector<DuplicityItem>& items, const IndexList& indices)
{
    return GroupIndices(items, indices, [](const DuplicityItem& item) { return item.logType; });
}

CDuplicityDetector::IndexGroups CDuplicityDetector::GroupIndicesBySource(
    const std::vector<DuplicityItem>& items, const IndexList& indices)
{
    return GroupIndices(items, indices, [](const DuplicityItem& item) { return item.sourceId; });
}

// Pairs carry no log type, so a set may hold keys of one log type only.
void CDuplicityDetector::AppendItemsFromPairs(const PairSet& pairs, std::int32_t logType,
                                              std::vector<DuplicityItem>& newItems)
{
    for (const auto& [source, sequence] : pairs)
        newItems.push_back({logType, source, sequence});
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
