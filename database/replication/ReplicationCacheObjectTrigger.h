#pragma once

#include "database/replication/ReplicationCacheObject.h"

namespace Brix::Database::Common
{

/// The cache object of the client task assignment under its target; the assigned task travels with it. A data
/// message of another class throws std::bad_cast.
class CReplicationCacheObjectTrigger : public CReplicationCacheObjectTargeted
{
public:
    CReplicationCacheObjectTrigger(Account* account, const RecordPtr& record,
                                   const google::protobuf::Message& data);

private:
    boost::uuids::uuid m_taskUuid{};
};

}  // namespace Brix::Database::Common
