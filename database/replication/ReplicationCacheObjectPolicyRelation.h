#pragma once

#include "database/replication/ReplicationCacheObject.h"

namespace Brix::Database::Common
{

/// The cache object of the policies assigned to one target; every assigned
/// policy travels with it, in the message's order. A data message of another
/// class throws std::bad_cast.
class CReplicationCacheObjectPolicyRelation : public CReplicationCacheObject
{
public:
    CReplicationCacheObjectPolicyRelation(Account* account, const RecordPtr& record,
                                          const google::protobuf::Message& data);

    bool GetTargetUuid(boost::uuids::uuid& uuid) const override
    {
        uuid = m_targetUuid;
        return true;
    }

private:
    boost::uuids::uuid m_targetUuid{};
    Uuids m_policyUuids;
};

}  // namespace Brix::Database::Common
