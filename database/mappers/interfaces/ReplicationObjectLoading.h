#pragma once

#include <functional>
#include <memory>

namespace boost::uuids
{
struct uuid;
}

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

/// The types of the stores' loaders of replication data. Single loaders
/// take the object's change row and answer its replication data message;
/// they throw CReplicationNotFoundException when the object's record is
/// gone. Every loader runs inside the caller's transaction work.
using ReplicationChange = Brix::Common::Replication::CReplicationStaticObjectChange;
using ReplicationData = std::shared_ptr<const google::protobuf::Message>;
using ReplicationStatus = Brix::Common::DataDefinition::StaticObject::StaticObjectStatus;

/// What a store's batch loader of replication data reports for each object:
/// its UUID, its status and its replication data message.
using ReplicationObjectCallback =
    std::function<void(const boost::uuids::uuid& uuid,
                       const Brix::Common::DataDefinition::StaticObject::StaticObjectStatus& status,
                       const std::shared_ptr<const google::protobuf::Message>& data)>;

}  // namespace Brix::Database::Common::DAL::OdbcOtl
