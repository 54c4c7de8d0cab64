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

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// What a store's batch loader of replication data reports for each object:
/// its UUID, its status and its replication data message.
using ReplicationObjectCallback =
    std::function<void(const boost::uuids::uuid& uuid,
                       const Brix::Common::DataDefinition::StaticObject::StaticObjectStatus& status,
                       const std::shared_ptr<const google::protobuf::Message>& data)>;

}  // namespace Brix::Database::Common::DAL::OdbcOtl
