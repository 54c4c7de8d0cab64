#pragma once

#include <boost/unordered/unordered_set.hpp>

#include "database/tags/blockstore/BlockRecycler.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The block recycler without a grace period: a block that leaves the newest
/// snapshot goes straight to the drain.
class CImmediateBlockRecycler : public CBlockRecycler
{
public:
    CImmediateBlockRecycler();

    void BlockCreated(std::int32_t blockId) override;
    void PassOnOrphanedBlocks() override;
    void OverleapLastEpochBlocks(const std::vector<std::int32_t>& lastEpochBlocks) override;
    void PassOnAgedBlocks(const std::vector<std::int32_t>& agedBlocks) override;
    void PassOnAgedMetadataBlocks(const std::vector<std::uint64_t>& agedEpochs) override;
    std::vector<std::int32_t> GetDrainBlocks() override;
    std::vector<std::uint64_t> GetMetadataDrainBlocks() override;
    void EraseEvictedBlocks(const std::vector<std::int32_t>& evictedBlocks) override;
    void EraseEvictedMetadataBlocks(const std::vector<std::uint64_t>& evictedEpochs) override;

    /// The blocks created and not yet accounted to a stored snapshot.
    std::vector<std::int32_t> GetInUseBlocks();

private:
    /// "in-use-blocks": created, not yet passed on.
    boost::unordered_set<std::int32_t> m_inUseBlocks;
    /// "drain-blocks": waiting to be deleted from the database.
    boost::unordered_set<std::int32_t> m_drainBlocks;
    /// "metadata-blocks": epochs whose metadata records wait to be deleted.
    boost::unordered_set<std::uint64_t> m_metadataDrainBlocks;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
