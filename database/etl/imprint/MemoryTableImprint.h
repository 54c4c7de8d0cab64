#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/unordered_map.hpp>
#include <boost/unordered_set.hpp>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// One stored row of a dimension table: its key and the fingerprint of its
/// other columns.
struct ImprintPair
{
    std::int32_t key = 0;
    std::int32_t value = 0;

    bool operator==(const ImprintPair&) const = default;
};

/// What a merge found: pairs the imprint lacked, pairs it already held,
/// pairs whose value disagreed, and whether it filled an empty imprint.
struct ImprintMergeResult
{
    std::uint64_t newCount = 0;
    std::uint64_t equivalentCount = 0;
    std::uint64_t failureCount = 0;
    bool initial = false;

    bool operator==(const ImprintMergeResult&) const = default;
};

/// "new; {}, equivalent: {}, failures: {}, initial: {}".
std::string ToText(const ImprintMergeResult& result);

/// The in-memory image of a dimension table: its pairs sorted by key. A
/// merge whose value disagrees with a stored pair empties the image, which
/// the next scan fills again. Every operation holds the lock it was made
/// with (the manager's, shared by all its imprints).
class CMemoryTableInprint
{
public:
    /// An imprint with its own lock.
    explicit CMemoryTableInprint(std::string tableName);
    CMemoryTableInprint(std::string tableName, std::shared_ptr<std::mutex> lock);

    /// Merges the pairs a scan read; may take over or reorder the vector.
    ImprintMergeResult MergeScanned(std::vector<ImprintPair>& scanned);
    /// Merges the pairs of rows just inserted.
    ImprintMergeResult MergeInserted(const boost::unordered_map<std::int32_t, std::int32_t>& inserted);
    /// The general merge of both.
    ImprintMergeResult Merge(std::vector<ImprintPair>& pairs);
    /// The keys of the pairs whose value is in the set, in key order, then
    /// the largest key unless the list already ends with it; empty for an
    /// empty imprint.
    std::vector<std::int32_t> SelectKeys(const boost::unordered_set<std::int32_t>& values) const;

    /// A copy of the pairs and their count, taken under the lock.
    std::vector<ImprintPair> Pairs() const;
    std::size_t PairCount() const;

    const std::string name;

private:
    friend class CMemoryTableImprintManager;

    ImprintMergeResult MergeLocked(std::vector<ImprintPair>& pairs);

    std::shared_ptr<std::mutex> m_lock;
    std::vector<ImprintPair> m_pairs;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
