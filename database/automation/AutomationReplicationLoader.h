#pragma once

#include <cstdint>

#include "database/mappers/interfaces/ReplicationObjectLoading.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// The automation store's reading of replication data: every client task assignment (removed ones too) and
/// single client tasks. Single loaders throw CReplicationNotFoundException when the object's record is gone.
/// Every operation runs inside the caller's transaction work.
class IAutomationReplicationLoader
{
public:
    virtual ~IAutomationReplicationLoader() = default;

    /// Calls back once per client task assignment with its
    /// ReplicationClientTriggerData; `status` is the callers' scratch.
    virtual void LoadAllClientTriggersForReplication(const ReplicationObjectCallback& callback,
                                                     CTransactionWork& work, ReplicationStatus& status) = 0;
    /// ReplicationClientTaskData.
    virtual ReplicationData LoadClientTaskReplicationData(CTransactionWork& work,
                                                          const ReplicationChange& change) = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
