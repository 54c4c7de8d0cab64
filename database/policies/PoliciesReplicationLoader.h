#pragma once

#include <cstdint>

#include "database/mappers/interfaces/ReplicationObjectLoading.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// The policies store's reading of replication data: single policies and the policies assigned to one target.
class IPoliciesReplicationLoader
{
public:
    virtual ~IPoliciesReplicationLoader() = default;

    /// ReplicationPolicyData.
    virtual ReplicationData LoadPolicyReplicationData(CTransactionWork& work,
                                                      const ReplicationChange& change) = 0;
    /// ReplicationPolicyRelationData of the target; `relationType` is 81 to 85.
    virtual ReplicationData LoadPolicyRelationReplicationData(CTransactionWork& work,
                                                              const ReplicationChange& change,
                                                              std::int32_t relationType) = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
