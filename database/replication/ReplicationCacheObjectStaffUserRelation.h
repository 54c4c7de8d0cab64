#pragma once

#include "database/replication/ReplicationCacheObject.h"

namespace Brix::Database::Common
{

/// The cache object of the staff user to computer relation under its computer; the staff user travels with
/// it. A data message of another class throws std::bad_cast.
class CReplicationCacheObjectStaffUserRelation : public CReplicationCacheObjectTargeted
{
public:
    CReplicationCacheObjectStaffUserRelation(Account* account, const RecordPtr& record,
                                             const google::protobuf::Message& data);

private:
    boost::uuids::uuid m_staffUserUuid{};
};

}  // namespace Brix::Database::Common
