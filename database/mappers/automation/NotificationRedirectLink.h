#pragma once

#include <boost/date_time/posix_time/ptime.hpp>
#include <optional>
#include <string>

#include "DataDefinition/Common/uuid_protobuf.pb.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{
class CTransactionWork;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// One redirect link of a notification: an opaque object key that leads to
/// a stored notification object and the static object it belongs to. The
/// notification object store loads and stores links inside a work of its
/// own; nothing here commits or catches.
class NotificationRedirectLink
{
public:
    using Uuid = Brix::Common::DataDefinition::Common::Uuid;

    /// Fills the link from the row of the key; true when there is one, and
    /// with none the link stays as it was. The creation time comes back to
    /// the whole second; a stored date that is no calendar date throws the
    /// date library's range error.
    bool Load(CTransactionWork& work, const Uuid& key);
    /// Writes the link under its object key, replacing the row of that key.
    /// A creation time that is not a real time (not-a-date-time or infinite)
    /// is refused with a runtime error before anything is written.
    void Store(CTransactionWork& work) const;

    Uuid objectKey;
    /// Stored to the whole second.
    boost::posix_time::ptime creationTime;
    /// The serialised notification object.
    std::string notificationObjectData;
    /// The uuid text of the static object the notification belongs to.
    std::string staticObjectUuid;
};

/// Deletes the link of the key.
void NotificationRedirectLinksRemove(CTransactionWork& work, const NotificationRedirectLink::Uuid& key);
/// The key of a link of the static object (the last one read when it has
/// several); empty when it has none.
std::optional<NotificationRedirectLink::Uuid> NotificationRedirectLinksGetByStaticObject(
    CTransactionWork& work, const std::string& staticObject);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
