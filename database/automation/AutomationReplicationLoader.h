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

/// The automation store's reading of replication data: every client task assignment (removed ones too) and
/// single client tasks. Single loaders throw CReplicationNotFoundException when the object's record is gone.
/// Every operation runs inside the caller's transaction work.
class IAutomationReplicationLoader
{
public:
    using Change = Brix::Common::Replication::CReplicationStaticObjectChange;
    using Data = std::shared_ptr<const google::protobuf::Message>;
    using Status = Brix::Common::DataDefinition::StaticObject::StaticObjectStatus;

    virtual ~IAutomationReplicationLoader() = default;

    /// Calls back once per client task assignment with its
    /// ReplicationClientTriggerData; `status` is the callers' scratch.
    virtual void LoadAllClientTriggersForReplication(const ReplicationObjectCallback& callback,
                                                     CTransactionWork& work, Status& status) = 0;
    /// ReplicationClientTaskData.
    virtual Data LoadClientTaskReplicationData(CTransactionWork& work, const Change& change) = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
