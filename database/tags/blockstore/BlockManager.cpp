/*
 * Keeps the block records by id and gives out new ids by counting up from the highest known one.
 * Init seeds the counter and an empty record for each listed id; after that, blocks enter through
 * NewBinid or RegisterBlock. Freeing a block's memory keeps its record, whereas eviction removes
 * the record itself. No method takes a lock, so callers have to serialise access.
 */
#include "database/tags/blockstore/BlockManager.h"

#include <spdlog/spdlog.h>

#include <cstring>
#include <stdexcept>

#include "database/tags/blockstore/BlockRecycler.h"
#include "database/tags/blockstore/IdListText.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CBlockManager::CBlockManager(CBlockRecycler* recycler)
    : m_recycler(recycler),
      m_logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Database))
{
    m_blocks.max_load_factor(1.0f);
}

void CBlockManager::Init(std::int32_t maxBlockId, const std::vector<std::int32_t>& ids)
{
    m_logger->info("Tags::CBlockManager: Init maxBlockId={}, ids={}.", maxBlockId, IdListText(ids));
    // The counter must not lie below an id in use: from 9 the next id is 10, and NewBinid throws
    // if 10 is already present.
    m_lastBlockId = maxBlockId;
    for (const std::int32_t id : ids)
        m_blocks.try_emplace(id);
}

std::int32_t CBlockManager::NextBinid()
{
    // An id is used up even if the caller fails afterwards, so the sequence may have gaps.
    ++m_lastBlockId;
    m_logger->info("Tags::CBlockManager: NewBinid ret={}.", m_lastBlockId);
    return m_lastBlockId;
}

std::int32_t CBlockManager::NewBinid()
{
    const std::int32_t id = NextBinid();
    if (!m_blocks.try_emplace(id).second)
        throw std::runtime_error(fmt::format(
            "CBlockManager::NewBinid: generated binid={} already exists in storage as a created blob.", id));
    // The recycler hears of a block only once its record exists. The pointer is used unchecked, so
    // it must be set and still valid here.
    m_recycler->BlockCreated(id);
    return id;
}

BlockRecord CBlockManager::BlockHandle(std::int32_t blockId) const
{
    m_logger->info("Tags::CBlockManager: BlockHandle blockid={}.", blockId);
    const auto found = m_blocks.find(blockId);
    if (found == m_blocks.end())
        throw std::runtime_error(fmt::format("Cannot find block with blockid={}", blockId));
    // This is a copy: changing it does not alter the stored record, and its share of the memory
    // outlives a later free or eviction.
    return found->second;
}

bool CBlockManager::HasBlock(std::int32_t blockId) const
{
    return m_blocks.contains(blockId);
}

bool CBlockManager::RegisterBlock(std::int32_t blockId, BlockRecord record)
{
    // An id already present keeps its record, and the result is then false.
    return m_blocks.try_emplace(blockId, std::move(record)).second;
}

void CBlockManager::AllocateBlockMemory(BlockRecord& record) const
{
    // make_shared of an array value-initialises it: the block starts zero-filled.
    record.m_memory = std::make_shared<std::uint8_t[]>(kBlockSize);
    record.m_size = kBlockSize;
}

void CBlockManager::FreeMemoryFromBlock(std::int32_t blockId)
{
    m_logger->info("Tags::CBlockManager: FreeMemoryFromBlock blockID={}.", blockId);
    const auto found = m_blocks.find(blockId);
    if (found == m_blocks.end())
        return;
    // The entry stays in the map, so HasBlock still answers true; memory shared with a handed-out
    // copy lives until that copy goes.
    found->second.m_block.reset();
    found->second.m_memory.reset();
    found->second.m_size = 0;
}

void CBlockManager::EvictBlocks(const std::vector<std::int32_t>& blockIds)
{
    m_logger->info("Tags::CBlockManager: EvictBlocks blockIDs={}.", IdListText(blockIds));
    // Erasing an unknown id does nothing, so the list may name blocks that are already gone.
    for (const std::int32_t id : blockIds)
        m_blocks.erase(id);
    m_logger->info("Tags::CBlockManager: EvictBlocks done, m_blocks.size()={}.", m_blocks.size());
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
