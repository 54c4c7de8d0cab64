#pragma once

#include <cstdint>

#include "database/mappers/interfaces/ReplicationObjectLoading.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// The users store's reading of replication data: every staff user, every staff user to computer relation,
/// and single staff groups. Single loaders throw CReplicationNotFoundException when the object's record is
/// gone. Every operation runs inside the caller's transaction work.
class IUsersReplicationLoader
{
public:
    virtual ~IUsersReplicationLoader() = default;

    /// ReplicationStaffUserData per staff user.
    virtual void LoadAllStaffUsersForReplication(const ReplicationObjectCallback& callback,
                                                 CTransactionWork& work, ReplicationStatus& status) = 0;
    /// ReplicationStaffUserRelationData per relation.
    virtual void LoadAllStaffUserRelationsForReplication(const ReplicationObjectCallback& callback,
                                                         CTransactionWork& work,
                                                         ReplicationStatus& status) = 0;
    /// ReplicationStaffGroupData.
    virtual ReplicationData LoadStaffGroupReplicationData(CTransactionWork& work,
                                                          const ReplicationChange& change) = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
