/*
 * Ranks the cached blocks by the bytes they spend per item and names the costliest as the next to
 * empty. One index gives a source's last ratio, the other orders the ratios downwards; the stored
 * ratio is the key that leads back to the ranking entry, so both have to change together.
 * SelectVictim removes nothing: until the source is reported through BlockEvicted or BlockChanged,
 * asking again gives the same answer.
 */
#include "database/duplicity/RatioEvictionPolicy.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "database/duplicity/DiffCodecHelper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
{

std::uint64_t CRatioEvictionPolicy::Ratio(const CDiffCodecHelper& block)
{
    const double bytes = static_cast<double>(block.ByteSize());
    // The floor of 50 also covers an empty block, which would divide by zero. A 16-byte block with
    // one number rates about 320 (16 / 50 * 1000) instead of 16,000, so tiny blocks are not
    // emptied first.
    const double items = static_cast<double>(std::max<std::uint32_t>(block.itemCount, 50));
    return static_cast<std::uint64_t>(bytes / items * 1000.0);
}

CRatioEvictionPolicy::Ranking::iterator CRatioEvictionPolicy::FindRatioEntry(std::uint64_t ratio,
                                                                             std::int32_t sourceId)
{
    // Sources with equal ratios share a key, so the source ID has to be compared as well.
    auto [it, end] = m_ranking.equal_range(ratio);
    for (; it != end; ++it)
        if (it->second == sourceId)
            return it;
    return m_ranking.end();
}

void CRatioEvictionPolicy::BlockChanged(std::int32_t sourceId, const CDiffCodecHelper& block)
{
    const std::uint64_t ratio = Ratio(block);
    if (const auto tracked = m_ratios.find(sourceId); tracked != m_ratios.end())
    {
        const auto entry = FindRatioEntry(tracked->second, sourceId);
        if (entry == m_ranking.end())
            throw std::runtime_error(fmt::format(
                "CRatioEvictionPolicy::BlockChanged(): Cannot find source ID {} in ratio blocks.", sourceId));
        // The old entry goes before the stored ratio is overwritten, since that ratio is the key
        // it was found by.
        m_ranking.erase(entry);
        tracked->second = ratio;
    }
    else
    {
        m_ratios.emplace(sourceId, ratio);
    }
    // A multimap inserts behind equal keys, so a rewritten block whose ratio stayed the same moves
    // to the end of its group.
    m_ranking.emplace(ratio, sourceId);
}

void CRatioEvictionPolicy::BlockEvicted(std::int32_t sourceId)
{
    const auto tracked = m_ratios.find(sourceId);
    if (tracked == m_ratios.end())
        return;
    const auto entry = FindRatioEntry(tracked->second, sourceId);
    if (entry == m_ranking.end())
        throw std::runtime_error(fmt::format(
            "CRatioEvictionPolicy::BlockEvicted(): Cannot find source ID {} in ratio blocks.", sourceId));
    m_ranking.erase(entry);
    m_ratios.erase(tracked);
}

bool CRatioEvictionPolicy::SelectVictim(std::int32_t& sourceId) const
{
    if (m_ranking.empty())
        return false;
    sourceId = m_ranking.begin()->second;
    return true;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
