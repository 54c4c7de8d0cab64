#pragma once

#include "database/replication/ReplicationCacheObject.h"

namespace Brix::Database::Common
{

/// The cache object of the client task assignment under its target; the assigned task travels with it. A data
/// message of another class throws std::bad_cast.
class CReplicationCacheObjectTrigger : public CReplicationCacheObject
{
public:
    CReplicationCacheObjectTrigger(Account* account, const RecordPtr& record,
                                   const google::protobuf::Message& data);

    bool GetTargetUuid(boost::uuids::uuid& uuid) const override
    {
        uuid = m_targetUuid;
        return true;
    }

private:
    boost::uuids::uuid m_targetUuid{};
    boost::uuids::uuid m_taskUuid{};
};

}  // namespace Brix::Database::Common
