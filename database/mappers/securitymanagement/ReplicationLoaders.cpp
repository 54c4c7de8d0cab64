/*
 * Turns a replication change into the message of the object it names. Users, groups, permission
 * sets and their relations share one template, which loads the record by uuid and asks it for its
 * message; the overrides only choose the record type and the text for a missing object.
 * Authorities, certificates and revocations go to reader functions instead. All reads run on the
 * caller's work, and no transaction is opened or committed here.
 */
#include <boost/uuid/uuid_io.hpp>

#include "DataDefinition/Replication/replicationstaticobject_certificates.pb.h"
#include "database/mappers/certificates/CertificateReplicationReaders.h"
#include "database/mappers/security/CompetenceRecord.h"
#include "database/mappers/security/SecurityGroupRecord.h"
#include "database/mappers/security/SecurityRelationRecord.h"
#include "database/mappers/security/SecurityUserRecord.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/replication/ReplicationNotFoundException.h"
#include "infrastructure/utilities/replication/ReplicationStaticObjectChange.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

/// The replication message of the object's record; a missing or removed
/// object throws with the loader's text.
template <class Record>
ReplicationData LoadRecord(CTransactionWork& work, const ReplicationChange& change, const char* missing)
{
    // A record type used here needs a default constructor, a Load that takes the work and the uuid
    // and returns false for no object, and GetObjectData.
    Record record;
    // Only a false return becomes the not-found exception, which carries the uuid as text beside
    // the loader's message. An exception thrown by Load itself passes through unchanged.
    if (!record.Load(work, change.object_uuid))
        throw Brix::Common::Database::CReplicationNotFoundException(
            boost::uuids::to_string(change.object_uuid), missing);
    return record.GetObjectData();
}

}  // namespace

ReplicationData CSecurityManagementMapper::LoadSecurityUserReplicationData(CTransactionWork& work,
                                                                           const ReplicationChange& change)
{
    return LoadRecord<CSecurityUserRecord>(work, change, "LoadUser: User does not exist");
}

ReplicationData CSecurityManagementMapper::LoadSecurityGroupReplicationData(CTransactionWork& work,
                                                                            const ReplicationChange& change)
{
    return LoadRecord<CSecurityGroupRecord>(work, change, "LoadGroup: Group does not exist");
}

// The relation is a record of its own: object_uuid names the relation, not the group or the user
// it joins.
ReplicationData CSecurityManagementMapper::LoadSecurityGroupToUserReplicationData(
    CTransactionWork& work, const ReplicationChange& change)
{
    return LoadRecord<CSecurityGroupToUserRecord>(work, change, "LoadGroupToUser: Relation does not exist");
}

ReplicationData CSecurityManagementMapper::LoadCompetenceReplicationData(CTransactionWork& work,
                                                                         const ReplicationChange& change)
{
    return LoadRecord<CCompetenceRecord>(work, change, "LoadCompetence: Competence does not exist");
}

ReplicationData CSecurityManagementMapper::LoadCompetenceToSecurityGroupReplicationData(
    CTransactionWork& work, const ReplicationChange& change)
{
    return LoadRecord<CCompetenceToSecurityGroupRecord>(work, change,
                                                        "LoadCompetenceToGroup: Relation does not exist");
}

// No text for a missing object is passed on this path, so that case is left to the reader
// function, unlike in the record loaders above.
ReplicationData CSecurityManagementMapper::LoadCertificationAuthorityReplicationData(
    CTransactionWork& work, const ReplicationChange& change)
{
    return LoadCertificationAuthority(work, change.object_uuid);
}

ReplicationData CSecurityManagementMapper::LoadPeerCertificateReplicationData(CTransactionWork& work,
                                                                              const ReplicationChange& change)
{
    return LoadCertificate(work, change.object_uuid);
}

// Revocations have a reader separate from that of the certificates, though both are given just the
// work and the uuid.
ReplicationData CSecurityManagementMapper::LoadRevokedCertificateReplicationData(
    CTransactionWork& work, const ReplicationChange& change)
{
    return LoadCertificateRevocation(work, change.object_uuid);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
