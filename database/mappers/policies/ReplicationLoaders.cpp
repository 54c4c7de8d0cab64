#include "database/mappers/policies/PoliciesManagementMapper.h"

#include "database/mappers/policies/NotBuilt.h"

// Policies and policy relations read for the replication cache.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

ReplicationData CPoliciesManagementMapper::LoadPolicyReplicationData(CTransactionWork&,
                                                                     const ReplicationChange&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::LoadPolicyReplicationData");
}

ReplicationData CPoliciesManagementMapper::LoadPolicyRelationReplicationData(CTransactionWork&,
                                                                             const ReplicationChange&,
                                                                             std::int32_t)
{
    ThrowNotBuilt("CPoliciesManagementMapper::LoadPolicyRelationReplicationData");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
