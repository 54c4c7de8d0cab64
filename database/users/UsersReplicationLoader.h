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

/// The users store's reading of replication data: every staff user, every staff user to computer relation,
/// and single staff groups. Single loaders throw CReplicationNotFoundException when the object's record is
/// gone. Every operation runs inside the caller's transaction work.
class IUsersReplicationLoader
{
public:
    using Change = Brix::Common::Replication::CReplicationStaticObjectChange;
    using Data = std::shared_ptr<const google::protobuf::Message>;
    using Status = Brix::Common::DataDefinition::StaticObject::StaticObjectStatus;

    virtual ~IUsersReplicationLoader() = default;

    /// ReplicationStaffUserData per staff user.
    virtual void LoadAllStaffUsersForReplication(const ReplicationObjectCallback& callback,
                                                 CTransactionWork& work, Status& status) = 0;
    /// ReplicationStaffUserRelationData per relation.
    virtual void LoadAllStaffUserRelationsForReplication(const ReplicationObjectCallback& callback,
                                                         CTransactionWork& work, Status& status) = 0;
    /// ReplicationStaffGroupData.
    virtual Data LoadStaffGroupReplicationData(CTransactionWork& work, const Change& change) = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
