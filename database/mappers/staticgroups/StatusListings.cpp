// Every computer and every group with its status, for the replication's
// static-object cache, inside the caller's work.

#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>

#include "DataDefinition/StaticObject/staticobjectstatus_proto.pb.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

constexpr int kMaxLongSize = 32768;

/// Hands one object to the callback; an empty callback fails as the
/// replication store's callbacks always have.
void Hand(const ReplicationObjectCallback& callback, const boost::uuids::uuid& uuid,
          const ReplicationStatus& status, const ReplicationData& data)
{
    if (!callback)
        throw std::runtime_error("call to empty boost::function");
    callback(uuid, status, data);
}

}  // namespace

void CStaticGroupsManagementMapper::ListComputerStatuses(CTransactionWork& work,
                                                         const ReplicationObjectCallback& callback)
{
    const std::string sql = "select computer_uuid, parent_uuid from " +
                            GetDecoratedTableName(work.GetDatabaseType(), "tbl_computers") +
                            " where removed = 0";
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kMaxLongSize);
    ReplicationStatus status;
    status.set_is_removed(false);
    while (!stream.eof())
    {
        // The record makes the agents' form of its parent group.
        CComputer computer;
        stream >> computer.uuid >> computer.parent_uuid;
        Hand(callback, computer.uuid, status, computer.GetObjectData());
    }
}

void CStaticGroupsManagementMapper::ListStaticGroupStatuses(CTransactionWork& work,
                                                            const ReplicationObjectCallback& callback)
{
    ReplicationStatus status;
    LoadAllGroupsForReplication([&](const boost::uuids::uuid& uuid, const ReplicationStatus& groupStatus,
                                    const ReplicationData& data) { Hand(callback, uuid, groupStatus, data); },
                                work, status);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
