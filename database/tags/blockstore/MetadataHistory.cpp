/*
 * Reduces a metadata history to its newest record and hands the blocks that record does not need
 * to the recycler. The recycler carries the state between the steps: the newest record's blocks
 * are settled first, older records are passed on next, and the orphan step comes last because it
 * takes whatever is still in use.
 */
#include "database/tags/blockstore/MetadataHistory.h"

#include "database/tags/blockstore/BlockRecycler.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

using Brix::Common::DataDefinition::Tags::MetadataHeader;

void CollectBlockIds(const MetadataHeader& header, std::vector<std::int32_t>& ids)
{
    ids.reserve(ids.size() +
                static_cast<std::size_t>(header.blob_list_size() + header.dictionary_list_size()));
    ids.insert(ids.end(), header.blob_list().begin(), header.blob_list().end());
    ids.insert(ids.end(), header.dictionary_list().begin(), header.dictionary_list().end());
}

void RecycleMetadataHistory(CBlockRecycler& recycler, std::vector<MetadataHeader>& history)
{
    if (!history.empty())
    {
        // A copy, because the history is cleared before the record is put back. With epochs 5, 6,
        // 7 the record of 7 stays, and 6 then 5 are passed on.
        MetadataHeader newest = history.back();
        std::vector<std::int32_t> settled;
        CollectBlockIds(newest, settled);
        recycler.OverleapLastEpochBlocks(settled);
        // From the second newest back to the oldest. A block that an older
        // record shares with the newest one is drained all the same.
        for (auto older = history.rbegin() + 1; older != history.rend(); ++older)
        {
            std::vector<std::int32_t> aged;
            CollectBlockIds(*older, aged);
            recycler.PassOnAgedBlocks(aged);
            recycler.PassOnAgedMetadataBlocks({older->epoch()});
        }
        history.clear();
        history.push_back(std::move(newest));
    }
    // Also runs for an empty history, where no block has been settled beforehand.
    recycler.PassOnOrphanedBlocks();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
