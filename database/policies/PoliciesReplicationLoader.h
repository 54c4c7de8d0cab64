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

/// The policies store's reading of replication data: single policies and the policies assigned to one target.
/// Single loaders throw CReplicationNotFoundException when the object's record is gone. Every operation runs
/// inside the caller's transaction work.
class IPoliciesReplicationLoader
{
public:
    using Change = Brix::Common::Replication::CReplicationStaticObjectChange;
    using Data = std::shared_ptr<const google::protobuf::Message>;
    using Status = Brix::Common::DataDefinition::StaticObject::StaticObjectStatus;

    virtual ~IPoliciesReplicationLoader() = default;

    /// ReplicationPolicyData.
    virtual Data LoadPolicyReplicationData(CTransactionWork& work, const Change& change) = 0;
    /// ReplicationPolicyRelationData of the target; `relationType` is 81 to 85.
    virtual Data LoadPolicyRelationReplicationData(CTransactionWork& work, const Change& change,
                                                   std::int32_t relationType) = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
