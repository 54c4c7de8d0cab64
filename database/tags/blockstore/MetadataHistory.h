#pragma once

#include <cstdint>
#include <vector>

#include "DataDefinition/Tags/tags_proto.pb.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CBlockRecycler;

/// Appends the record's index blocks (blob_list) and then its dictionary
/// blocks (dictionary_list), each in stored order.
void CollectBlockIds(const Brix::Common::DataDefinition::Tags::MetadataHeader& header,
                     std::vector<std::int32_t>& ids);

/// Settles the metadata history (oldest first, newest last): the newest
/// record's blocks leave the in-use set, the blocks and epochs of every older
/// record (newest to oldest) go to the drains, the history keeps only the
/// newest record, and whatever is still in use is drained as orphaned.
void RecycleMetadataHistory(CBlockRecycler& recycler,
                            std::vector<Brix::Common::DataDefinition::Tags::MetadataHeader>& history);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
