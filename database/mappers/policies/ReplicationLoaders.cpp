#include <boost/uuid/uuid_io.hpp>

#include "database/mappers/policies/PoliciesManagementMapper.h"
#include "database/mappers/policies/PolicyRecord.h"
#include "database/mappers/policies/PolicyRelation.h"
#include "database/replication/ReplicationNotFoundException.h"
#include "infrastructure/utilities/replication/ReplicationStaticObjectChange.h"

// Policies and policy relations read for the replication cache, inside the
// cache's own work. A removed or missing object is reported as not found,
// which the cache takes to mean that the object no longer exists.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

/// The replication message of the record's row; a missing or removed one
/// throws with the loader's text. The row alone is read: agents get no guard,
/// and the cache's works need not carry a change log to read it from.
ReplicationData LoadForReplication(CTransactionWork& work, CDatabaseRecord& record,
                                   const ReplicationChange& change, const char* missing)
{
    if (!record.LoadRow(work, change.object_uuid) || record.removed)
        throw Brix::Common::Database::CReplicationNotFoundException(
            boost::uuids::to_string(change.object_uuid), missing);
    return record.GetObjectData();
}

}  // namespace

ReplicationData CPoliciesManagementMapper::LoadPolicyReplicationData(CTransactionWork& work,
                                                                     const ReplicationChange& change)
{
    CPolicyRecord record;
    return LoadForReplication(work, record, change, "LoadPolicy: Policy does not exist");
}

ReplicationData CPoliciesManagementMapper::LoadPolicyRelationReplicationData(CTransactionWork& work,
                                                                             const ReplicationChange& change,
                                                                             std::int32_t relationType)
{
    // The typed load finds only a relation of this type: one stored under
    // another type is as missing as one that never existed.
    const auto relation = CreatePolicyRecord(relationType);
    return LoadForReplication(work, *relation, change,
                              "LoadGenericPolicyRelation: Policy relation does not exist");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
