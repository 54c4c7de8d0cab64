// Groups, computers and templates read for the replication cache, inside the
// cache's own work.

#include <boost/uuid/uuid_io.hpp>

#include "DataDefinition/StaticObject/staticobjectstatus_proto.pb.h"
#include "database/mappers/staticgroups/RecordReaders.h"
#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"
#include "database/replication/ReplicationNotFoundException.h"
#include "infrastructure/utilities/replication/ReplicationStaticObjectChange.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

// The caller's one status object goes to every callback with only its removed flag rewritten, so
// whatever else the caller set in it is passed along unchanged. A callback that needs the flag
// later must copy the status, because the next record overwrites it. An empty vector makes no call
// at all.
template <class Record>
void HandEach(const std::vector<std::shared_ptr<Record>>& records, const ReplicationObjectCallback& callback,
              ReplicationStatus& status)
{
    for (const auto& record : records)
    {
        status.set_is_removed(record->removed);
        callback(record->uuid, status, record->GetObjectData());
    }
}

}  // namespace

void CStaticGroupsManagementMapper::LoadAllGroupsForReplication(const ReplicationObjectCallback& callback,
                                                                CTransactionWork& work,
                                                                ReplicationStatus& status)
{
    // Both row sets are read before HandEach makes its first call, so no callback runs between the
    // two procedures. ListStaticGroupStatuses also gets its groups through here, with a status of
    // its own.
    Groups groups;
    ReadGroupRows(work, CGroup::kStaticGroup, "usp_static_groups_load_all", groups);
    ReadGroupRows(work, CGroup::kDynamicGroup, "usp_dynamic_groups_load_all", groups);
    HandEach(groups, callback, status);
}

void CStaticGroupsManagementMapper::LoadAllComputersForReplication(const ReplicationObjectCallback& callback,
                                                                   CTransactionWork& work,
                                                                   ReplicationStatus& status)
{
    Computers computers;
    // As with the groups, the rows are collected first and handed on afterwards; the work belongs
    // to the caller and is not committed here.
    ReadReplicatedComputerRows(work, computers);
    HandEach(computers, callback, status);
}

ReplicationData CStaticGroupsManagementMapper::LoadDynamicGroupTemplateReplicationData(
    CTransactionWork& work, const ReplicationChange& change)
{
    // The row alone: the replication's works carry no change log to read the
    // guard from, and agents get no guard.
    CDynamicGroupTemplate record;
    // A missing row and a row marked removed end in the same exception, so the caller has a single
    // not-found case and does not get the data of a removed template.
    if (!record.LoadRow(work, change.object_uuid) || record.removed)
        throw Brix::Common::Database::CReplicationNotFoundException(
            boost::uuids::to_string(change.object_uuid), "LoadDynamicGroupTemplate: Template does not exist");
    return record.GetObjectData();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
