#pragma once

#include <memory>

#include "infrastructure/utilities/replication/ReplicationStaticObjectChange.h"

namespace google::protobuf
{
class Message;
}

namespace Brix::Database::Common
{

/// One changed static object as the static objects mapper hands it to the
/// cache: the change row, the object's replication data (an empty message for
/// an object without data) and whether the change removed the object.
struct CStaticObjectChangeEntry
{
    std::shared_ptr<const Brix::Common::Replication::CReplicationStaticObjectChange> change;
    std::shared_ptr<const google::protobuf::Message> data;
    bool removed = false;
};

}  // namespace Brix::Database::Common
