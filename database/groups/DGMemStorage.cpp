/*
 * Keeps a Roaring bitmap of computers for each template key and finds the computers that report
 * all keys of a list. New reports wait in a pending map, one sorted list per computer, with keys
 * replaced by small indices. Merging folds them into the bitmaps and starts the indices anew.
 * Matching reads both sides, so a report counts before it is merged, and a computer's pending
 * report hides its merged one. One mutex guards all of this state.
 */
#include "database/groups/DGMemStorage.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <roaring/roaring.hh>
#include <unordered_set>

#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
{

namespace
{

using Clock = std::chrono::steady_clock;

std::int64_t MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void Compact(Roaring& bitmap)
{
    bitmap.runOptimize();
    bitmap.shrinkToFit();
}

Roaring BitmapOf(const std::vector<std::uint32_t>& ids)
{
    return Roaring(ids.size(), ids.data());
}

}  // namespace

DGMemStorage::DGMemStorage()
    : m_logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::DGMemStorage))
{
}

DGMemStorage::~DGMemStorage() = default;

// The caller must hold the mutex. A new key gets the next index and is stored at that position in
// m_keys, so indices lead back to keys: the first key gets 0, the second 1, and the first one
// again 0.
std::uint32_t DGMemStorage::InternKey(const TemplateKey& key)
{
    const auto [found, inserted] = m_keyIndices.try_emplace(key, m_nextIndex);
    if (inserted)
    {
        m_keys.push_back(key);
        ++m_nextIndex;
    }
    return found->second;
}

void DGMemStorage::SetComputerData(std::int32_t computerId, const std::vector<TemplateKey>& keys)
{
    std::lock_guard lock(m_mutex);
    std::vector<std::uint32_t>& indices = m_pending[computerId];
    // A second report before the merge replaces the first. With no keys the computer stays pending
    // with an empty list, which takes it out of its old bitmaps at the merge.
    indices.clear();
    indices.reserve(keys.size());
    for (const TemplateKey& key : keys)
        indices.push_back(InternKey(key));
    // MatchComputers searches these lists with a binary search, which needs them sorted.
    std::sort(indices.begin(), indices.end());
}

std::size_t DGMemStorage::GetPendingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_pending.size();
}

DGMemStorage::MergeStats DGMemStorage::Merge()
{
    std::lock_guard lock(m_mutex);
    if (m_pending.empty())
        return {};
    const auto start = Clock::now();

    // Computers per key index, then per key; every pending computer changes.
    std::vector<std::vector<std::uint32_t>> computersByIndex(m_keys.size());
    std::vector<std::uint32_t> changedIds;
    changedIds.reserve(m_pending.size());
    for (const auto& [computerId, indices] : m_pending)
    {
        const auto id = static_cast<std::uint32_t>(computerId);
        changedIds.push_back(id);
        // A key given twice by one computer yields the same index twice. Computers are handled one
        // after another, so comparing with the last id is enough to add each of them once.
        for (const std::uint32_t index : indices)
            if (computersByIndex[index].empty() || computersByIndex[index].back() != id)
                computersByIndex[index].push_back(id);
    }
    Roaring changed = BitmapOf(changedIds);
    Compact(changed);

    std::unordered_set<TemplateKey, TemplateKeyHash> written;
    for (std::uint32_t index = 0; index < computersByIndex.size(); ++index)
    {
        if (computersByIndex[index].empty())
            continue;
        Roaring reported = BitmapOf(computersByIndex[index]);
        auto& bitmap = m_membership[m_keys[index]];
        // Pending computers are taken out before the reporting ones go in, or a computer that
        // dropped the key would stay. With {1,2,3} stored, 2 and 3 pending and only 3 reporting
        // the key, the result is {1,3}.
        if (bitmap)
        {
            *bitmap -= changed;
            *bitmap |= reported;
        }
        else
        {
            bitmap = std::make_unique<Roaring>(std::move(reported));
        }
        Compact(*bitmap);
        written.insert(m_keys[index]);
    }
    // Keys that no pending computer reported still have to lose those computers. A bitmap left
    // empty is erased, so the key counts as unknown in later matches.
    for (auto entry = m_membership.begin(); entry != m_membership.end();)
    {
        if (written.count(entry->first) == 0)
        {
            *entry->second -= changed;
            Compact(*entry->second);
        }
        if (entry->second->isEmpty())
            entry = m_membership.erase(entry);
        else
            ++entry;
    }

    // The index lists, the key table and the next index are reset together, because the indices
    // mean nothing without the table they were made with.
    m_pending.clear();
    m_keyIndices.clear();
    m_keys.clear();
    m_nextIndex = 0;
    return {MillisecondsSince(start)};
}

std::vector<std::int32_t> DGMemStorage::MatchComputers(const std::vector<TemplateKey>& keys) const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::uint32_t> foundIndices;
    std::vector<const TemplateKey*> unindexed;
    for (const TemplateKey& key : keys)
    {
        // A key without an index is reported by no pending computer, so its merged bitmap minus
        // the pending computers is already its current set.
        if (const auto found = m_keyIndices.find(key); found != m_keyIndices.end())
            foundIndices.push_back(found->second);
        else
            unindexed.push_back(&key);
    }
    const auto start = Clock::now();

    std::vector<std::uint32_t> pendingIds;
    pendingIds.reserve(m_pending.size());
    std::vector<std::vector<std::uint32_t>> reportedBy(foundIndices.size());
    for (const auto& [computerId, indices] : m_pending)
    {
        pendingIds.push_back(static_cast<std::uint32_t>(computerId));
        for (std::size_t i = 0; i < foundIndices.size(); ++i)
            if (std::binary_search(indices.begin(), indices.end(), foundIndices[i]))
                reportedBy[i].push_back(static_cast<std::uint32_t>(computerId));
    }
    const Roaring pending = BitmapOf(pendingIds);

    // Each key's current set: merged minus pending, plus the pending
    // computers that report it. A key known to neither side empties the result.
    std::vector<Roaring> sets;
    // An empty list of keys matches no computer, rather than all of them.
    bool empty = keys.empty();
    for (std::size_t i = 0; i < foundIndices.size(); ++i)
    {
        Roaring current = BitmapOf(reportedBy[i]);
        // With {1,2} merged, 2 and 3 pending and 3 reporting the key, the current set is {1,3}.
        if (const auto merged = m_membership.find(m_keys[foundIndices[i]]); merged != m_membership.end())
            current |= *merged->second - pending;
        sets.push_back(std::move(current));
    }
    for (const TemplateKey* key : unindexed)
    {
        const auto merged = m_membership.find(*key);
        if (merged == m_membership.end())
        {
            // A computer has to report every key, so one unknown key settles the result and the
            // remaining keys need no look.
            empty = true;
            break;
        }
        sets.push_back(*merged->second - pending);
    }
    Roaring result;
    if (!empty && !sets.empty())
    {
        // Starts with the first key's set and intersects it with the others, leaving the computers
        // present in all of them.
        result = std::move(sets.front());
        for (std::size_t i = 1; i < sets.size(); ++i)
            result &= sets[i];
    }
    const std::int64_t matchMs = MillisecondsSince(start);

    // Sized beforehand, because toUint32Array writes one value per member into the array it is
    // given.
    std::vector<std::uint32_t> ids(result.cardinality());
    result.toUint32Array(ids.data());
    std::size_t footprint = 0;
    for (const auto& entry : m_membership)
        footprint += entry.second->getSizeInBytes(true);
    m_logger->info(
        "match took: {}ms, matched computers count: {}, dgMemStorage memory footprint: {}KB, stored "
        "template count in dgMemStorage: {}",
        matchMs, ids.size(), footprint / 1024, m_membership.size());
    return {ids.begin(), ids.end()};
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
