#pragma once

#include <cstdint>
#include <string>

#include "infrastructure/utilities/replication/ReplicationLogFilterMapper.h"

namespace Brix::Common::Database
{

/// The server's replication identity and its replication log filter
/// (MapperType 4). Every database step runs in a transaction of its own under
/// the deadlock retry rule; everything but the transaction number is cached.
class IReplicationVersionManagerMapper : public IReplicationLogFilterMapper
{
public:
    /// The server's own peer UUID, lower-case text with dashes.
    virtual std::string GetLocalUuid() = 0;
    /// Stores the server's own peer UUID (lower-case text with dashes) and
    /// keeps it as the local UUID.
    virtual void SetLocalUuid(const std::string& uuid) = 0;
    /// The realm UUID as stored; the local UUID when none is stored.
    virtual std::string GetRealmUuid() = 0;
    virtual std::int64_t GetLastTransactionID() = 0;
};

}  // namespace Brix::Common::Database
