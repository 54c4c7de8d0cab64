// The cache phase of CDuplicityDetector: per source a compressed block of the
// sequence numbers seen, within a byte budget enforced after every update.

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "database/duplicity/DiffCodec.h"
#include "database/duplicity/DuplicityDetector.h"
#include "database/duplicity/WallClock.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
{

// Emptied blocks stay in the map and count too. One block gives 513 * 1024 = 525,312 bytes; the
// upper limit is reached at 101,888 blocks.
std::uint64_t CDuplicityDetector::CacheBudget() const
{
    return std::min<std::uint64_t>((m_blocks.size() + 512) * 1024, kMaxCachedBytes);
}

// A probable item whose number is in its source's block is dropped as a duplicate, one above the
// source's last sequence is new, and the others go back into probablyExists for CheckDatabase. The
// block then takes in the numbers it lacked.
void CDuplicityDetector::CheckCache(const std::vector<DuplicityItem>& items, IndexList& probablyExists,
                                    const IndexList& newData, std::vector<DuplicityItem>& newItems)
{
    const auto start = WallClock::now();
    IndexGroups probable = GroupIndicesBySource(items, probablyExists);
    const IndexGroups fresh = GroupIndicesBySource(items, newData);
    // Sources with only fresh items get an empty index list, so the loop below still visits them
    // and records their numbers. Existing lists stay as they are.
    for (const auto& entry : fresh)
        probable.try_emplace(entry.first);
    // The groups hold their own copies of the indices, so the list can now be refilled as output.
    probablyExists.clear();
    probablyExists.reserve(items.size());

    std::uint64_t foundInCache = 0;
    std::uint64_t lsnFound = 0;
    std::vector<std::int64_t> numbers;
    for (const auto& [source, indices] : probable)
    {
        CDiffCodec codec;
        std::shared_ptr<CDiffCodecHelper>& slot = m_blocks[source];
        if (!slot)
            slot = std::make_shared<CDiffCodecHelper>();
        const std::shared_ptr<CDiffCodecHelper> block = slot;
        const std::uint64_t oldSize = block->ByteSize();
        numbers.clear();
        codec.Decompress(*block, numbers);

        std::unordered_set<std::int64_t> seen;
        seen.reserve(10000);
        if (const auto freshOfSource = fresh.find(source); freshOfSource != fresh.end())
            for (const std::int32_t index : freshOfSource->second)
            {
                const std::int64_t sequence = items[static_cast<std::size_t>(index)].sequenceNumber;
                seen.insert(sequence);
                // Fresh numbers raise the last sequence before the probable ones are tested. If it
                // stood at 10 and a fresh 20 arrives, a probable 15 goes to the database instead
                // of passing as new.
                UpdateLastSequence(source, sequence);
            }
        for (const std::int32_t index : indices)
        {
            const DuplicityItem& item = items[static_cast<std::size_t>(index)];
            if (std::binary_search(numbers.begin(), numbers.end(), item.sequenceNumber))
            {
                ++foundInCache;
                continue;
            }
            if (UpdateLastSequence(source, item.sequenceNumber))
            {
                ++lsnFound;
                newItems.push_back(item);
            }
            else
            {
                probablyExists.push_back(index);
            }
            // Numbers still bound for the database are remembered as well: whether the look-up
            // finds them or not, they count as stored afterwards.
            seen.insert(item.sequenceNumber);
        }

        if (!seen.empty())
        {
            const auto middle = static_cast<std::ptrdiff_t>(numbers.size());
            // The set has no order, so the appended tail is sorted and then merged with the sorted
            // front. Compress and the next run's binary search both need ascending numbers.
            numbers.insert(numbers.end(), seen.begin(), seen.end());
            std::sort(numbers.begin() + middle, numbers.end());
            std::inplace_merge(numbers.begin(), numbers.begin() + middle, numbers.end());
        }
        if (numbers.size() > kMaxBlockNumbers)
        {
            // Keeps the largest numbers: of 250,010, the 10 smallest go. A dropped number that
            // comes again is not above the last sequence, so it is left to the database.
            numbers.erase(numbers.begin(), numbers.end() - static_cast<std::ptrdiff_t>(kMaxBlockNumbers));
            numbers.shrink_to_fit();
        }
        block->Clear();
        codec.Compress(numbers, *block);
        numbers.clear();

        if (block->ByteSize() > kMaxBlockBytes)
        {
            m_logger->info(
                "Evicted compressed block for source ID: {} exceeded allowed size in bytes. RealSize: {}",
                source, block->ByteSize());
            block->Clear();
            m_evictionPolicy->BlockEvicted(source);
        }
        else
        {
            m_evictionPolicy->BlockChanged(source, *block);
        }
        // Keeps the counter equal to the summed ByteSize of all blocks: at 1,000 bytes, a block
        // going from 300 to 100 leaves 800.
        m_cachedBytes = m_cachedBytes + block->ByteSize() - oldSize;
        EvictBlocks();
    }
    m_logger->info("Cache: found-in-cache:{}, LSN-found:{}, sources:{}, duration:{}ms.", foundInCache,
                   lsnFound, probable.size(), ElapsedMs(start));
}

void CDuplicityDetector::EvictBlocks()
{
    // One calculation is enough, as eviction empties blocks without removing them from the map.
    const std::uint64_t budget = CacheBudget();
    std::int32_t victim = 0;
    // The policy tracks every non-empty block, so while the counter is above
    // the budget it always names one; stop should it ever not.
    while (m_cachedBytes > budget && m_evictionPolicy->SelectVictim(victim))
    {
        const auto found = m_blocks.find(victim);
        if (found == m_blocks.end())
            throw std::runtime_error(fmt::format("Cache doesn't contains source ID {}", victim));
        CDiffCodecHelper& block = *found->second;
        // Size and count are read before Clear resets them; the counter must lose exactly what the
        // block held.
        const std::uint64_t size = block.ByteSize();
        const std::uint32_t count = block.itemCount;
        m_cachedBytes -= size;
        block.Clear();
        m_evictionPolicy->BlockEvicted(victim);
        m_logger->info("evicted block for source ID: {} with size {} and {} items.", victim, size, count);
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
