#pragma once

#include <cstdint>

#include "database/mappers/interfaces/ReplicationObjectLoading.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// The groups store's reading of replication data: every static and dynamic group, every computer, and single
/// dynamic group templates. Single loaders throw CReplicationNotFoundException when the object's record is
/// gone. Every operation runs inside the caller's transaction work.
class IGroupsReplicationLoader
{
public:
    virtual ~IGroupsReplicationLoader() = default;

    /// ReplicationStaticGroupData or ReplicationDynamicGroupData per group.
    virtual void LoadAllGroupsForReplication(const ReplicationObjectCallback& callback,
                                             CTransactionWork& work, ReplicationStatus& status) = 0;
    /// ReplicationComputerData per computer.
    virtual void LoadAllComputersForReplication(const ReplicationObjectCallback& callback,
                                                CTransactionWork& work, ReplicationStatus& status) = 0;
    /// ReplicationDynamicGroupTemplateData.
    virtual ReplicationData LoadDynamicGroupTemplateReplicationData(CTransactionWork& work,
                                                                    const ReplicationChange& change) = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
