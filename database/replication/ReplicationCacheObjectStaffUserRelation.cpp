/*
 * Takes the target and the staff user from the relation message after the base has stored its
 * bytes, and adds the staff user as a dependency.
 */
#include "database/replication/ReplicationCacheObjectStaffUserRelation.h"

#include "DataDefinition/Replication/replicationstaticobject_staff.pb.h"
#include "database/dialect/SqlHelpers.h"

namespace Brix::Database::Common
{

CReplicationCacheObjectStaffUserRelation::CReplicationCacheObjectStaffUserRelation(
    Account* account, const RecordPtr& record, const google::protobuf::Message& data)
    : CReplicationCacheObjectTargeted(account, record, data)
{
    // The cast is to a reference, so a wrong message class throws here; a pointer cast would give
    // null.
    const auto& message =
        dynamic_cast<const Brix::Common::DataDefinition::Replication::ReplicationStaffUserRelationData&>(
            data);
    m_targetUuid = DAL::OdbcOtl::ParseUuid(message.target_uuid().uuid());
    m_staffUserUuid = DAL::OdbcOtl::ParseUuid(message.staff_user_uuid().uuid());
    m_dependencies.push_back(m_staffUserUuid);
}

}  // namespace Brix::Database::Common
