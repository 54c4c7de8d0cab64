#pragma once

#include <cstdint>

#include "database/mappers/interfaces/ReplicationObjectLoading.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// The security store's reading of replication data, one object at a time: console users and groups, their
/// relations, competences, certification authorities, peer and revoked certificates. Single loaders throw
/// CReplicationNotFoundException when the object's record is gone. Every
/// operation runs inside the caller's transaction work.
class ISecurityReplicationLoader
{
public:
    virtual ~ISecurityReplicationLoader() = default;

    virtual ReplicationData LoadSecurityUserReplicationData(CTransactionWork& work,
                                                            const ReplicationChange& change) = 0;
    virtual ReplicationData LoadSecurityGroupReplicationData(CTransactionWork& work,
                                                             const ReplicationChange& change) = 0;
    virtual ReplicationData LoadSecurityGroupToUserReplicationData(CTransactionWork& work,
                                                                   const ReplicationChange& change) = 0;
    virtual ReplicationData LoadCompetenceReplicationData(CTransactionWork& work,
                                                          const ReplicationChange& change) = 0;
    virtual ReplicationData LoadCompetenceToSecurityGroupReplicationData(CTransactionWork& work,
                                                                         const ReplicationChange& change) = 0;
    virtual ReplicationData LoadCertificationAuthorityReplicationData(CTransactionWork& work,
                                                                      const ReplicationChange& change) = 0;
    virtual ReplicationData LoadPeerCertificateReplicationData(CTransactionWork& work,
                                                               const ReplicationChange& change) = 0;
    virtual ReplicationData LoadRevokedCertificateReplicationData(CTransactionWork& work,
                                                                  const ReplicationChange& change) = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
