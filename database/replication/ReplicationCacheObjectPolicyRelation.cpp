/*
 * Reads the target and the assigned policies out of a policy relation message and lists those
 * policies as dependencies.
 */
#include "database/replication/ReplicationCacheObjectPolicyRelation.h"

#include "DataDefinition/Replication/replicationstaticobject_policies.pb.h"
#include "database/dialect/SqlHelpers.h"

namespace Brix::Database::Common
{

CReplicationCacheObjectPolicyRelation::CReplicationCacheObjectPolicyRelation(
    Account* account, const RecordPtr& record, const google::protobuf::Message& data)
    : CReplicationCacheObjectTargeted(account, record, data)
{
    // The base has already serialized the message; the cast only gives typed access to its fields.
    const auto& message =
        dynamic_cast<const Brix::Common::DataDefinition::Replication::ReplicationPolicyRelationData&>(data);
    m_targetUuid = DAL::OdbcOtl::ParseUuid(message.target_uuid().uuid());
    m_policyUuids.reserve(message.policies_size());
    for (const auto& policy : message.policies())
        m_policyUuids.push_back(DAL::OdbcOtl::ParseUuid(policy.policy_uuid().uuid()));
    // Appending keeps entries already present, and a policy named twice stays listed twice.
    m_dependencies.insert(m_dependencies.end(), m_policyUuids.begin(), m_policyUuids.end());
}

}  // namespace Brix::Database::Common
