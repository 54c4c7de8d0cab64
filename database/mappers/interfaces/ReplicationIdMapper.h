#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "database/mappers/types/Mapper.h"

namespace Brix::Common::Database
{

/// The last replication identifier of every agent (MapperType 322), kept in
/// memory and written to tbl_replication_id_list by Flush. Agents are named
/// by their UUID in lower-case text with dashes. Any thread; one lock
/// serialises every operation, database work included.
class IReplicationIdMapper : public virtual IMapper
{
public:
    /// What one Flush wrote, each list ascending by UUID text.
    struct FlushResult
    {
        std::vector<std::pair<std::string, std::int64_t>> inserted;
        std::vector<std::pair<std::string, std::int64_t>> updated;
        std::vector<std::string> deleted;
    };

    virtual void SetReplicationId(const std::string& agentUuid, std::int64_t id) = 0;
    /// -1 for an agent without an identifier.
    virtual std::int64_t GetReplicationId(const std::string& agentUuid) = 0;
    virtual void RemoveReplicationId(const std::string& agentUuid) = 0;
    /// Writes the changes since the last successful flush in one transaction.
    /// A database failure is not passed on: the result is then empty and the
    /// next operation reloads the table.
    virtual FlushResult Flush() = 0;
    /// Drops the memory state; the next operation reads the table again.
    virtual void Invalidate() = 0;
};

}  // namespace Brix::Common::Database
