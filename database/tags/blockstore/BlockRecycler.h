#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/thread/mutex.hpp>

namespace spdlog
{
class logger;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Decides which stored blocks and which metadata epochs have become garbage.
/// Every operation holds the recycler's mutex for its whole run, its log lines
/// included, so any thread may call it.
class CBlockRecycler
{
public:
    CBlockRecycler(const CBlockRecycler&) = delete;
    CBlockRecycler& operator=(const CBlockRecycler&) = delete;
    virtual ~CBlockRecycler() = default;

    /// A block was created and is in use until a snapshot accounts for it.
    virtual void BlockCreated(std::int32_t blockId) = 0;
    /// Moves every block still in use to the drain: no stored snapshot lists it.
    virtual void PassOnOrphanedBlocks() = 0;
    /// The blocks of the newest snapshot are settled: they stop being in use.
    virtual void OverleapLastEpochBlocks(const std::vector<std::int32_t>& lastEpochBlocks) = 0;
    /// Blocks of older snapshots go to the drain.
    virtual void PassOnAgedBlocks(const std::vector<std::int32_t>& agedBlocks) = 0;
    /// Metadata epochs of older snapshots go to the metadata drain.
    virtual void PassOnAgedMetadataBlocks(const std::vector<std::uint64_t>& agedEpochs) = 0;
    /// The drained block ids, in the set's order.
    virtual std::vector<std::int32_t> GetDrainBlocks() = 0;
    /// The drained metadata epochs, in the set's order.
    virtual std::vector<std::uint64_t> GetMetadataDrainBlocks() = 0;
    /// The listed blocks were deleted from the database.
    virtual void EraseEvictedBlocks(const std::vector<std::int32_t>& evictedBlocks) = 0;
    /// The metadata records of the listed epochs were deleted from the database.
    virtual void EraseEvictedMetadataBlocks(const std::vector<std::uint64_t>& evictedEpochs) = 0;

protected:
    /// Takes the logger of the database scope.
    CBlockRecycler();

    boost::mutex m_mutex;
    std::shared_ptr<spdlog::logger> m_logger;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
