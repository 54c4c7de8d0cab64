#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>

#include "database/duplicity/EvictionPolicy.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
{

/// Empties first the block that spends the most bytes per sequence number
/// (thousandths of a byte, at least 50 items counted), so that the room goes
/// to the sources whose numbers compress well. Of equal ratios the source
/// recorded first goes first.
class CRatioEvictionPolicy : public CEvictionPolicy
{
public:
    std::uint64_t TrackedCount() const override { return m_ratios.size(); }
    /// Throws "CRatioEvictionPolicy::BlockChanged(): Cannot find source ID {}
    /// in ratio blocks." when the two indexes disagree.
    void BlockChanged(std::int32_t sourceId, const CDiffCodecHelper& block) override;
    /// Throws "CRatioEvictionPolicy::BlockEvicted(): Cannot find source ID {}
    /// in ratio blocks." when the two indexes disagree.
    void BlockEvicted(std::int32_t sourceId) override;
    bool SelectVictim(std::int32_t& sourceId) const override;

    static std::uint64_t Ratio(const CDiffCodecHelper& block);

private:
    using Ranking = std::multimap<std::uint64_t, std::int32_t, std::greater<>>;
    Ranking::iterator FindRatioEntry(std::uint64_t ratio, std::int32_t sourceId);

    std::unordered_map<std::int32_t, std::uint64_t> m_ratios;
    Ranking m_ranking;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
