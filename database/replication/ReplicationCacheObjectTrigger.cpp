/*
 * Reads the target and the task from the trigger relation nested in the message.
 */
#include "database/replication/ReplicationCacheObjectTrigger.h"

#include "DataDefinition/Replication/replicationstaticobject_automation.pb.h"
#include "database/dialect/SqlHelpers.h"

namespace Brix::Database::Common
{

CReplicationCacheObjectTrigger::CReplicationCacheObjectTrigger(Account* account, const RecordPtr& record,
                                                               const google::protobuf::Message& data)
    : CReplicationCacheObjectTargeted(account, record, data)
{
    const auto& message =
        dynamic_cast<const Brix::Common::DataDefinition::Replication::ReplicationClientTriggerData&>(data);
    // An unset trigger relation reads as protobuf's default instance, so both lookups work without
    // a presence check.
    m_targetUuid = DAL::OdbcOtl::ParseUuid(message.trigger_relation().targetuuid().uuid());
    m_taskUuid = DAL::OdbcOtl::ParseUuid(message.trigger_relation().taskuuid().uuid());
    // Only the task becomes a dependency; the target is reported through GetTargetUuid instead.
    m_dependencies.push_back(m_taskUuid);
}

}  // namespace Brix::Database::Common
