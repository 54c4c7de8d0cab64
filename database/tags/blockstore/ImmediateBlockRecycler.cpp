/*
 * Tracks which block ids and metadata epochs may be deleted, in three sets guarded by one mutex. A
 * new block id enters the in-use set; OverleapLastEpochBlocks takes out the ids it is given, and
 * PassOnOrphanedBlocks then moves the rest to the drain. That order matters, because nothing here
 * moves an id back from the drain. Callers read the drain and report deleted blocks through the
 * erase methods; the code here does not touch the database itself.
 */
#include "database/tags/blockstore/ImmediateBlockRecycler.h"

#include <spdlog/spdlog.h>

#include "database/tags/blockstore/IdListText.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{
template <class Set>
void EmptyWithLoadFactorOne(Set& set)
{
    set.max_load_factor(1.0f);
}

template <class Set>
std::vector<typename Set::value_type> ToList(const Set& set)
{
    // The set's iterators do not convert to its integer elements, so the braces select the
    // vector's range constructor. The order is that of the hash set.
    return {set.begin(), set.end()};
}
}  // namespace

CImmediateBlockRecycler::CImmediateBlockRecycler()
{
    EmptyWithLoadFactorOne(m_inUseBlocks);
    EmptyWithLoadFactorOne(m_drainBlocks);
    EmptyWithLoadFactorOne(m_metadataDrainBlocks);
}

void CImmediateBlockRecycler::BlockCreated(std::int32_t blockId)
{
    boost::mutex::scoped_lock lock(m_mutex);
    m_logger->info("Tags::CBlockRecycler: BlockCreated blockid={}.", blockId);
    m_inUseBlocks.insert(blockId);
    m_logger->info("Tags::CBlockRecycler: BlockCreated done, in-use-blocks={}.", IdListText(m_inUseBlocks));
}

void CImmediateBlockRecycler::PassOnOrphanedBlocks()
{
    boost::mutex::scoped_lock lock(m_mutex);
    m_logger->info("Tags::CBlockRecycler: PassOnOrphanedBlocks in-use-blocks={}.", IdListText(m_inUseBlocks));
    // Inserts before clearing, so an insertion that throws leaves the ids in the in-use set.
    m_drainBlocks.insert(m_inUseBlocks.begin(), m_inUseBlocks.end());
    m_inUseBlocks.clear();
    m_logger->info("Tags::CBlockRecycler: PassOnOrphanedBlocks done, drain-blocks={}.",
                   IdListText(m_drainBlocks));
}

void CImmediateBlockRecycler::OverleapLastEpochBlocks(const std::vector<std::int32_t>& lastEpochBlocks)
{
    boost::mutex::scoped_lock lock(m_mutex);
    m_logger->info("Tags::CBlockRecycler: OverleapLastEpochBlocks lastEpochBlocks={}.",
                   IdListText(lastEpochBlocks));
    // Ids that are not in use are ignored. With 4, 5 and 6 in use and 5 and 6 in the last epoch,
    // only 4 stays for PassOnOrphanedBlocks.
    for (const std::int32_t id : lastEpochBlocks)
        m_inUseBlocks.erase(id);
}

void CImmediateBlockRecycler::PassOnAgedBlocks(const std::vector<std::int32_t>& agedBlocks)
{
    boost::mutex::scoped_lock lock(m_mutex);
    m_logger->info("Tags::CBlockRecycler: PassOnAgedBlocks agedBlocks={}.", IdListText(agedBlocks));
    m_drainBlocks.insert(agedBlocks.begin(), agedBlocks.end());
    m_logger->info("Tags::CBlockRecycler: PassOnAgedBlocks done, drain-blocks={}.",
                   IdListText(m_drainBlocks));
}

void CImmediateBlockRecycler::PassOnAgedMetadataBlocks(const std::vector<std::uint64_t>& agedEpochs)
{
    boost::mutex::scoped_lock lock(m_mutex);
    m_logger->info("Tags::CBlockRecycler: PassOnAgedMetadataBlocks agedBlocks={}.", IdListText(agedEpochs));
    // Epochs have a set of their own, so epoch 7 and block 7 can wait side by side.
    m_metadataDrainBlocks.insert(agedEpochs.begin(), agedEpochs.end());
    m_logger->info("Tags::CBlockRecycler: PassOnAgedMetadataBlocks done, drain-blocks={}.",
                   IdListText(m_metadataDrainBlocks));
}

// Copies the drain without emptying it: an id is offered again on each call until
// EraseEvictedBlocks names it, so a deletion that fails can be retried.
std::vector<std::int32_t> CImmediateBlockRecycler::GetDrainBlocks()
{
    boost::mutex::scoped_lock lock(m_mutex);
    return ToList(m_drainBlocks);
}

std::vector<std::uint64_t> CImmediateBlockRecycler::GetMetadataDrainBlocks()
{
    boost::mutex::scoped_lock lock(m_mutex);
    return ToList(m_metadataDrainBlocks);
}

std::vector<std::int32_t> CImmediateBlockRecycler::GetInUseBlocks()
{
    boost::mutex::scoped_lock lock(m_mutex);
    return ToList(m_inUseBlocks);
}

void CImmediateBlockRecycler::EraseEvictedBlocks(const std::vector<std::int32_t>& evictedBlocks)
{
    boost::mutex::scoped_lock lock(m_mutex);
    m_logger->info("Tags::CBlockRecycler: EraseEvictedBlocks evicted-blocks={}.", IdListText(evictedBlocks));
    // Erases the listed ids alone; blocks that joined the drain after the caller read it stay for
    // the next round.
    for (const std::int32_t id : evictedBlocks)
        m_drainBlocks.erase(id);
    m_logger->info("Tags::CBlockRecycler: EraseEvictedBlocks done. drain-blocks={}.",
                   IdListText(m_drainBlocks));
}

void CImmediateBlockRecycler::EraseEvictedMetadataBlocks(const std::vector<std::uint64_t>& evictedEpochs)
{
    boost::mutex::scoped_lock lock(m_mutex);
    m_logger->info("Tags::CBlockRecycler: EraseEvictedMetadataBlocks evicted-blocks={}.",
                   IdListText(evictedEpochs));
    for (const std::uint64_t epoch : evictedEpochs)
        m_metadataDrainBlocks.erase(epoch);
    m_logger->info("Tags::CBlockRecycler: EraseEvictedMetadataBlocks done. metadata-blocks={}.",
                   IdListText(m_metadataDrainBlocks));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
