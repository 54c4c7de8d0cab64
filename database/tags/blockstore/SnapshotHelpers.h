#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "DataDefinition/Tags/tags_proto.pb.h"
#include "database/tags/blockstore/Attribute.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The (startOnColumnID, stopOnColumnID) pair of a stored index record.
using ColumnRange = std::pair<std::int32_t, std::int32_t>;

/// The attribute journal rows of the current and of the previous epoch.
struct SplitAttributes
{
    std::vector<AttributeRecord> current;
    std::vector<AttributeRecord> previous;
};

/// Packs records into bins of capacity bytes, largest first, each into the
/// open bin it leaves the least space in (the first opened on ties), and
/// returns the names per bin in the order the bins were opened. A record
/// larger than the capacity gets a bin of its own.
std::vector<std::vector<std::string>> GroupIntoBins(
    const std::vector<std::pair<std::uint64_t, std::string>>& records, std::uint64_t capacity);

/// Every range must start at column 0 ("pos.first != 0") and all must stop at
/// the same column ("pos.second: different postions"); true otherwise.
bool CheckColumnRanges(const std::vector<ColumnRange>& ranges);

std::vector<std::int32_t> GetIndexBlockIds(const Brix::Common::DataDefinition::Tags::MetadataHeader& header);
std::vector<std::int32_t> GetDictionaryBlockIds(
    const Brix::Common::DataDefinition::Tags::MetadataHeader& header);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
