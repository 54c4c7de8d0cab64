#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace Brix::Common::Database
{

/// Finds the compact numeric id that belongs to an object's uuid, through one
/// stored procedure, with a bounded cache of the answers. Any thread may call
/// it; one mapper serialises its callers.
class IUuidToIdMapper
{
public:
    virtual ~IUuidToIdMapper() = default;

    /// Count of cached entries; throws "Inconsistent state" when the index
    /// and the recency list disagree.
    virtual std::uint64_t GetCacheSize() = 0;
    virtual std::int32_t GetCacheCapacity() = 0;
    /// The id of one uuid text ("" is the all-zero uuid); 0 for a uuid the
    /// procedure does not know. Throws the uuid parser's error for a bad text.
    virtual std::int32_t GetId(const std::string& uuid) = 0;
    /// The ids of many uuid texts; the misses share one transaction. Keys are
    /// the caller's texts for cached uuids and canonical texts for the rest.
    virtual std::map<std::string, int> GetIds(const std::set<std::string>& uuids) = 0;
};

}  // namespace Brix::Common::Database
