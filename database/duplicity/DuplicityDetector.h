#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "database/duplicity/BasicBloomFilter.h"
#include "database/duplicity/DiffCodecHelper.h"
#include "database/duplicity/DuplicityItem.h"
#include "database/duplicity/EvictionPolicy.h"

namespace spdlog
{
class logger;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
{

/// Tells which received logs are not stored yet. Keeps, from run to run, a
/// Bloom filter of the stored (source, sequence number) keys per log type,
/// the largest sequence number seen per source, and per source a compressed
/// block of known sequence numbers within a byte budget; what memory cannot
/// settle is looked up in the log type's table. Used by one thread at a
/// time inside its caller's transaction; after any failed run the owner
/// drops it, since the state a failed run leaves is not to be trusted.
class CDuplicityDetector
{
public:
    using IndexList = std::vector<std::int32_t>;
    using IndexGroups = std::unordered_map<std::int32_t, IndexList>;
    using PairSet = std::set<std::pair<std::int32_t, std::int64_t>>;

    static constexpr std::size_t kSliceSize = 100000;
    static constexpr double kFalsePositiveRate = 0.03;
    static constexpr std::size_t kMaxBlockNumbers = 250000;
    static constexpr std::uint64_t kMaxBlockBytes = 262144;
    static constexpr std::uint64_t kMaxCachedBytes = 104857600;
    static constexpr std::size_t kHugeSourceItems = 25;
    static constexpr std::size_t kLittleStepPairs = 1000;
    static constexpr std::size_t kHugeStepSources = 500;

    /// Takes the logger of the database scope; fails when logging is down.
    CDuplicityDetector();

    /// Clears newItems and appends every item whose (source, sequence
    /// number) pair is not stored in its log type's table; from then on those
    /// pairs count as stored. Works in slices of 100,000 items.
    void ProcessItems(const DuplicityQueryContext& context, const std::vector<DuplicityItem>& items,
                      std::vector<DuplicityItem>& newItems);

    // Filter phase.
    static std::int32_t NewCapacity(std::uint64_t rows);
    std::int64_t CountStoredRows(const DuplicityQueryContext& context, std::int32_t logType);
    bool LoadFilter(const DuplicityQueryContext& context, CBasicBloomFilter& filter, std::int32_t logType);
    std::shared_ptr<CBasicBloomFilter> BuildFilter(const DuplicityQueryContext& context, std::int32_t logType,
                                                   std::uint64_t extra);
    std::shared_ptr<CBasicBloomFilter> GetFilter(const DuplicityQueryContext& context, std::int32_t logType);
    void FilterItems(const DuplicityQueryContext& context, const std::vector<DuplicityItem>& items,
                     std::vector<DuplicityItem>& newItems, IndexList& probablyExists, IndexList& newData);

    // Cache phase.
    void CheckCache(const std::vector<DuplicityItem>& items, IndexList& probablyExists,
                    const IndexList& newData, std::vector<DuplicityItem>& newItems);
    void EvictBlocks();
    /// min((blocks + 512) * 1024, 100 MiB).
    std::uint64_t CacheBudget() const;

    // Database phase.
    void CheckDatabase(const DuplicityQueryContext& context, const std::vector<DuplicityItem>& items,
                       const IndexList& probablyExists, std::vector<DuplicityItem>& newItems);
    void SplitHugeAndLittle(const std::vector<DuplicityItem>& items, const IndexList& indices,
                            IndexList& hugeIndices, IndexList& littleIndices);
    void QueryToDBLittle(const DuplicityQueryContext& context, PairSet& pairs, std::int32_t logType);
    int QueryToDBHuge(const DuplicityQueryContext& context, PairSet& pairs,
                      const std::set<std::int32_t>& sources, std::int32_t logType);
    /// The statement texts of the two look-ups.
    static std::string LittleQueryText(const DuplicityQueryContext& context, const PairSet& pairs,
                                       std::int32_t logType);
    static std::string HugeQueryText(const DuplicityQueryContext& context,
                                     const std::set<std::int32_t>& sources, std::int32_t logType);

    // Shared helpers.
    bool UpdateLastSequence(std::int32_t sourceId, std::int64_t sequenceNumber);
    static IndexGroups GroupByLogType(const std::vector<DuplicityItem>& items);
    static IndexGroups GroupIndicesByLogType(const std::vector<DuplicityItem>& items,
                                             const IndexList& indices);
    static IndexGroups GroupIndicesBySource(const std::vector<DuplicityItem>& items,
                                            const IndexList& indices);
    static void AppendItemsFromPairs(const PairSet& pairs, std::int32_t logType,
                                     std::vector<DuplicityItem>& newItems);

    // State, for inspection.
    std::uint64_t CachedBytes() const { return m_cachedBytes; }
    const std::unordered_map<std::int32_t, std::shared_ptr<CDiffCodecHelper>>& Blocks() const
    {
        return m_blocks;
    }
    const std::unordered_map<std::int32_t, std::shared_ptr<CBasicBloomFilter>>& Filters() const
    {
        return m_filters;
    }
    const std::unordered_map<std::int32_t, std::int64_t>& LastSequences() const { return m_lastSequences; }
    CEvictionPolicy& EvictionPolicy() { return *m_evictionPolicy; }

private:
    std::unordered_map<std::int32_t, std::shared_ptr<CBasicBloomFilter>> m_filters;
    std::unordered_map<std::int32_t, std::int64_t> m_lastSequences;
    std::unordered_map<std::int32_t, std::shared_ptr<CDiffCodecHelper>> m_blocks;
    std::uint64_t m_cachedBytes = 0;
    std::shared_ptr<CEvictionPolicy> m_evictionPolicy;
    std::shared_ptr<spdlog::logger> m_logger;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
