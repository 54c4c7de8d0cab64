/*
 * Free functions without shared state that pack named records into bins of limited size, validate
 * column ranges and copy block ids out of a metadata record.
 */
#include "database/tags/blockstore/SnapshotHelpers.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::vector<std::vector<std::string>> GroupIntoBins(
    const std::vector<std::pair<std::uint64_t, std::string>>& records, std::uint64_t capacity)
{
    auto sorted = records;
    // std::sort is not stable, so records of equal size may land in either order. With capacity 10
    // and sizes 7, 5, 3, 3 the bins become 7+3 and 5+3: the first 3 fills the first bin exactly,
    // the second finds room only in the other.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::vector<std::string>> bins;
    // Free space per bin; a record larger than the capacity leaves its bin
    // with none at all.
    std::vector<std::uint64_t> free;
    free.reserve(sorted.size());
    for (const auto& [size, name] : sorted)
    {
        // One past the last bin means that no open bin fits.
        std::size_t best = bins.size();
        std::uint64_t bestLeft = std::numeric_limits<std::uint64_t>::max();
        for (std::size_t k = 0; k < bins.size(); ++k)
        {
            // The size test comes first because the unsigned subtraction would wrap. The strict
            // comparison keeps the earliest bin on ties.
            if (free[k] >= size && free[k] - size < bestLeft)
            {
                best = k;
                bestLeft = free[k] - size;
            }
        }
        if (best == bins.size())
        {
            bins.emplace_back();
            free.push_back(size > capacity ? 0 : capacity - size);
        }
        else
        {
            free[best] = bestLeft;
        }
        bins[best].push_back(name);
    }
    return bins;
}

// Failure is reported only by exception, never by false. An empty list returns true, and front()
// is not reached for it.
bool CheckColumnRanges(const std::vector<ColumnRange>& ranges)
{
    for (const auto& range : ranges)
    {
        if (range.first != 0)
        {
            throw std::runtime_error("pos.first != 0");
        }
        if (range.second != ranges.front().second)
        {
            throw std::runtime_error("pos.second: different postions");
        }
    }
    return true;
}

std::vector<std::int32_t> GetIndexBlockIds(const Brix::Common::DataDefinition::Tags::MetadataHeader& header)
{
    return {header.blob_list().begin(), header.blob_list().end()};
}

std::vector<std::int32_t> GetDictionaryBlockIds(
    const Brix::Common::DataDefinition::Tags::MetadataHeader& header)
{
    return {header.dictionary_list().begin(), header.dictionary_list().end()};
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
