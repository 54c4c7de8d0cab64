#pragma once

#include "database/dialect/SqlHelpers.h"
#include "database/replication/ReplicationCacheObject.h"

namespace Brix::Database::Common
{

/// A group-like cache object (static, dynamic and staff groups, computers,
/// staff users) under its parent group, read from the `parent_group` of its
/// data message T. A message without a parent gives the nil UUID; a message
/// of another class throws std::bad_cast instead of being read as T.
template <class T>
class CReplicationCacheObjectGroup : public CReplicationCacheObjectTargeted
{
public:
    CReplicationCacheObjectGroup(Account* account, const RecordPtr& record,
                                 const google::protobuf::Message& data)
        : CReplicationCacheObjectTargeted(account, record, data)
    {
        m_targetUuid = DAL::OdbcOtl::ParseUuid(dynamic_cast<const T&>(data).parent_group().uuid());
    }

private:
};

}  // namespace Brix::Database::Common
