/*
 * Keeps key and fingerprint pairs sorted by key and merges new pairs into them. Scans enter
 * through MergeScanned and inserted rows through MergeInserted; both try a cheap path first and
 * fall back to MergeLocked, which compares pair by pair. The sorted order is what the binary
 * search, the append path and the largest key in SelectKeys rest on, so a change to m_pairs has to
 * restore it before the lock is released.
 */
#include "database/etl/imprint/MemoryTableImprint.h"

#include <algorithm>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

namespace
{

void SortByKey(std::vector<ImprintPair>& pairs)
{
    std::sort(pairs.begin(), pairs.end(),
              [](const ImprintPair& a, const ImprintPair& b) { return a.key < b.key; });
}

}  // namespace

std::string ToText(const ImprintMergeResult& result)
{
    return "new; " + std::to_string(result.newCount) +
           ", equivalent: " + std::to_string(result.equivalentCount) +
           ", failures: " + std::to_string(result.failureCount) +
           ", initial: " + (result.initial ? "true" : "false");
}

CMemoryTableInprint::CMemoryTableInprint(std::string tableName)
    : CMemoryTableInprint(std::move(tableName), std::make_shared<std::mutex>())
{
}

// The lock must not be null, as each operation dereferences it unchecked.
CMemoryTableInprint::CMemoryTableInprint(std::string tableName, std::shared_ptr<std::mutex> lock)
    : name(std::move(tableName)), m_lock(std::move(lock))
{
}

ImprintMergeResult CMemoryTableInprint::MergeScanned(std::vector<ImprintPair>& scanned)
{
    const std::lock_guard guard(*m_lock);
    if (scanned.empty())
        return {};
    if (m_pairs.empty())
    {
        // Takes over the caller's buffer without copying and leaves the caller an empty vector.
        // Repeated keys are kept here: {5,1}, {3,2}, {5,1} gives three pairs and a newCount of 3.
        m_pairs.swap(scanned);
        scanned.clear();
        SortByKey(m_pairs);
        return {m_pairs.size(), 0, 0, true};
    }
    SortByKey(scanned);
    // With both sides sorted, each search can start where the last one ended. Nothing is changed
    // in this loop, so the first unknown or differing pair can hand the whole scan to the general
    // merge.
    auto from = m_pairs.begin();
    for (const ImprintPair& pair : scanned)
    {
        from = std::lower_bound(from, m_pairs.end(), pair.key,
                                [](const ImprintPair& stored, std::int32_t key) { return stored.key < key; });
        if (from == m_pairs.end() || from->key != pair.key || from->value != pair.value)
            return MergeLocked(scanned);
    }
    return {0, scanned.size(), 0, false};
}

ImprintMergeResult CMemoryTableInprint::MergeInserted(
    const boost::unordered_map<std::int32_t, std::int32_t>& inserted)
{
    const std::lock_guard guard(*m_lock);
    if (inserted.empty())
        return {};
    std::vector<ImprintPair> pairs;
    pairs.reserve(inserted.size());
    for (const auto& [key, value] : inserted)
        pairs.push_back({key, value});
    SortByKey(pairs);
    if (m_pairs.empty())
    {
        m_pairs = std::move(pairs);
        return {m_pairs.size(), 0, 0, true};
    }
    // All incoming keys lie above the stored ones, so they are new and can be appended without a
    // lookup or another sort: after key 6, keys 7 and 8 take this path.
    if (m_pairs.back().key < pairs.front().key)
    {
        m_pairs.insert(m_pairs.end(), pairs.begin(), pairs.end());
        return {pairs.size(), 0, 0, false};
    }
    return MergeLocked(pairs);
}

ImprintMergeResult CMemoryTableInprint::Merge(std::vector<ImprintPair>& pairs)
{
    const std::lock_guard guard(*m_lock);
    return MergeLocked(pairs);
}

// The caller must hold the lock. The mutex is not recursive, so the public methods call this and
// not Merge.
ImprintMergeResult CMemoryTableInprint::MergeLocked(std::vector<ImprintPair>& pairs)
{
    boost::unordered_map<std::int32_t, std::int32_t> incoming;
    // emplace keeps the first value of a repeated key; the repeats are later counted as
    // equivalent.
    for (const ImprintPair& pair : pairs)
        incoming.emplace(pair.key, pair.value);
    ImprintMergeResult result;
    if (m_pairs.empty())
    {
        result.newCount = incoming.size();
        result.equivalentCount = pairs.size() - incoming.size();
        for (const auto& [key, value] : incoming)
            m_pairs.push_back({key, value});
        SortByKey(m_pairs);
        return result;
    }
    for (auto stored = m_pairs.begin(); stored != m_pairs.end() && !incoming.empty(); ++stored)
    {
        const auto found = incoming.find(stored->key);
        if (found == incoming.end())
            continue;
        if (found->second != stored->value)
            ++result.failureCount;
        // Matched keys leave the map, so what remains after the loop is new, and the loop can stop
        // early once the map is empty.
        incoming.erase(found);
    }
    result.newCount = incoming.size();
    // Counts disagreeing pairs too: {2,21} and {3,30} against a stored {2,20} give 1 new, 1
    // equivalent and 1 failure.
    result.equivalentCount = pairs.size() - result.newCount;
    if (result.failureCount != 0)
    {
        m_pairs.clear();
        return result;
    }
    if (!incoming.empty())
    {
        for (const auto& [key, value] : incoming)
            m_pairs.push_back({key, value});
        SortByKey(m_pairs);
    }
    return result;
}

std::vector<std::int32_t> CMemoryTableInprint::SelectKeys(
    const boost::unordered_set<std::int32_t>& values) const
{
    const std::lock_guard guard(*m_lock);
    std::vector<std::int32_t> keys;
    if (m_pairs.empty())
        return keys;
    if (!values.empty())
        for (const ImprintPair& pair : m_pairs)
            if (values.count(pair.value) != 0)
                keys.push_back(pair.key);
    // The pairs are sorted, so the last one has the largest key. It is added even when no value
    // matched.
    if (keys.empty() || keys.back() != m_pairs.back().key)
        keys.push_back(m_pairs.back().key);
    return keys;
}

std::vector<ImprintPair> CMemoryTableInprint::Pairs() const
{
    const std::lock_guard guard(*m_lock);
    return m_pairs;
}

std::size_t CMemoryTableInprint::PairCount() const
{
    const std::lock_guard guard(*m_lock);
    return m_pairs.size();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
