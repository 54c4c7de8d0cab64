#pragma once

#include "database/replication/ReplicationCacheObject.h"

namespace Brix::Database::Common
{

/// The cache object of the policies assigned to one target; every assigned
/// policy travels with it, in the message's order. A data message of another
/// class throws std::bad_cast.
class CReplicationCacheObjectPolicyRelation : public CReplicationCacheObjectTargeted
{
public:
    CReplicationCacheObjectPolicyRelation(Account* account, const RecordPtr& record,
                                          const google::protobuf::Message& data);

private:
    Uuids m_policyUuids;
};

}  // namespace Brix::Database::Common
