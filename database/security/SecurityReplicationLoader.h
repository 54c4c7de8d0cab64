#pragma once

#include <cstdint>
#include <memory>

#include "database/mappers/interfaces/ReplicationObjectLoading.h"

namespace google::protobuf
{
class Message;
}

namespace Brix::Common::DataDefinition::StaticObject
{
class StaticObjectStatus;
}

namespace Brix::Common::Replication
{
struct CReplicationStaticObjectChange;
}

namespace Brix::Database::Common::DAL::OdbcOtl
{

class CTransactionWork;

/// The security store's reading of replication data, one object at a time: console users and groups, their
/// relations, competences, certification authorities, peer and revoked certificates. Single loaders throw
/// CReplicationNotFoundException when the object's record is gone. Every
/// operation runs inside the caller's transaction work.
class ISecurityReplicationLoader
{
public:
    using Change = Brix::Common::Replication::CReplicationStaticObjectChange;
    using Data = std::shared_ptr<const google::protobuf::Message>;
    using Status = Brix::Common::DataDefinition::StaticObject::StaticObjectStatus;

    virtual ~ISecurityReplicationLoader() = default;

    virtual Data LoadSecurityUserReplicationData(CTransactionWork& work, const Change& change) = 0;
    virtual Data LoadSecurityGroupReplicationData(CTransactionWork& work, const Change& change) = 0;
    virtual Data LoadSecurityGroupToUserReplicationData(CTransactionWork& work, const Change& change) = 0;
    virtual Data LoadCompetenceReplicationData(CTransactionWork& work, const Change& change) = 0;
    virtual Data LoadCompetenceToSecurityGroupReplicationData(CTransactionWork& work,
                                                              const Change& change) = 0;
    virtual Data LoadCertificationAuthorityReplicationData(CTransactionWork& work, const Change& change) = 0;
    virtual Data LoadPeerCertificateReplicationData(CTransactionWork& work, const Change& change) = 0;
    virtual Data LoadRevokedCertificateReplicationData(CTransactionWork& work, const Change& change) = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
