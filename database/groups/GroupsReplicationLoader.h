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

/// The groups store's reading of replication data: every static and dynamic group, every computer, and single
/// dynamic group templates. Single loaders throw CReplicationNotFoundException when the object's record is
/// gone. Every operation runs inside the caller's transaction work.
class IGroupsReplicationLoader
{
public:
    using Change = Brix::Common::Replication::CReplicationStaticObjectChange;
    using Data = std::shared_ptr<const google::protobuf::Message>;
    using Status = Brix::Common::DataDefinition::StaticObject::StaticObjectStatus;

    virtual ~IGroupsReplicationLoader() = default;

    /// ReplicationStaticGroupData or ReplicationDynamicGroupData per group.
    virtual void LoadAllGroupsForReplication(const ReplicationObjectCallback& callback,
                                             CTransactionWork& work, Status& status) = 0;
    /// ReplicationComputerData per computer.
    virtual void LoadAllComputersForReplication(const ReplicationObjectCallback& callback,
                                                CTransactionWork& work, Status& status) = 0;
    /// ReplicationDynamicGroupTemplateData.
    virtual Data LoadDynamicGroupTemplateReplicationData(CTransactionWork& work, const Change& change) = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
