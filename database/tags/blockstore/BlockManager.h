#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/unordered/unordered_map.hpp>

#include "database/tags/blockstore/BlockRecord.h"

namespace spdlog
{
class logger;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CBlockRecycler;

/// Issues block ids (never reused: each is one above the last) and keeps, per
/// id, the block object and its memory while the block is written or read.
/// It has no lock: the store phase, the load and the eviction of recycled
/// blocks call it one after the other.
class CBlockManager
{
public:
    /// The recycler is not owned; it must outlive the manager.
    explicit CBlockManager(CBlockRecycler* recycler);
    CBlockManager(const CBlockManager&) = delete;
    CBlockManager& operator=(const CBlockManager&) = delete;

    /// Issued ids continue above maxBlockId; every listed id not known yet is
    /// registered without memory. The recycler is not told: loaded blocks
    /// were not created.
    void Init(std::int32_t maxBlockId, const std::vector<std::int32_t>& ids);
    /// Issues the next id, registers it without memory and tells the recycler
    /// BlockCreated. An id that is registered already throws (the counter
    /// stays raised, so the next call tries the following id).
    std::int32_t NewBinid();
    /// Issues the next id without registering it; the caller registers it
    /// (RegisterBlock) and tells the recycler.
    std::int32_t NextBinid();
    /// A copy of the id's record; an unknown id throws "Cannot find block
    /// with blockid=<id>".
    BlockRecord BlockHandle(std::int32_t blockId) const;
    bool HasBlock(std::int32_t blockId) const;
    /// Registers a record under the id unless the id is known; answers
    /// whether it was registered.
    bool RegisterBlock(std::int32_t blockId, BlockRecord record);
    /// Gives the record new zero-filled memory of kBlockSize bytes.
    void AllocateBlockMemory(BlockRecord& record) const;
    /// Drops the block object and memory of the id and keeps the id known;
    /// an unknown id changes nothing.
    void FreeMemoryFromBlock(std::int32_t blockId);
    /// Forgets the ids and their records; unknown ids are skipped.
    void EvictBlocks(const std::vector<std::int32_t>& blockIds);

    std::int32_t GetLastBlockId() const { return m_lastBlockId; }
    std::size_t GetBlockCount() const { return m_blocks.size(); }

private:
    CBlockRecycler* m_recycler;
    std::int32_t m_lastBlockId = 0;
    boost::unordered_map<std::int32_t, BlockRecord> m_blocks;
    std::shared_ptr<spdlog::logger> m_logger;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
