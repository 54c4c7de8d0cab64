/*
 * Reads a single authority, peer certificate or revocation inside the caller's transaction and
 * hands back its replication message. Three thin functions each pair a record class with its
 * message type and an error text, and one shared template does the load, the removed check and the
 * cast. Nothing is kept between calls.
 */
#include "database/mappers/certificates/CertificateReplicationReaders.h"

#include <boost/uuid/uuid_io.hpp>

#include "DataDefinition/Replication/replicationstaticobject_certificates.pb.h"
#include "database/mappers/certificates/Certificate.h"
#include "database/mappers/certificates/CertificateRevocation.h"
#include "database/mappers/certificates/CertificationAuthority.h"
#include "database/replication/ReplicationNotFoundException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

/// The live record's replication message as `Message`; a missing or removed
/// record throws with `reason`.
template <class Record, class Message>
std::shared_ptr<const Message> LoadLive(CTransactionWork& work, const boost::uuids::uuid& uuid,
                                        const char* reason)
{
    Record record;
    // The removed flag is read only after a successful load, so a record that was never filled is
    // not judged by it. The message itself carries no removed flag, so a caller could not tell a
    // removed object later.
    if (!record.Load(work, uuid) || record.removed)
        throw Brix::Common::Database::CReplicationNotFoundException(boost::uuids::to_string(uuid), reason);
    // The cast is unchecked: it holds only while Record::GetObjectData builds exactly a Message,
    // so the two template arguments must be changed together. The result shares ownership and
    // outlives the local record.
    return std::static_pointer_cast<const Message>(record.GetObjectData());
}

}  // namespace

namespace Replication = Brix::Common::DataDefinition::Replication;

std::shared_ptr<const Replication::ReplicationCACertificateData> LoadCertificationAuthority(
    CTransactionWork& work, const boost::uuids::uuid& uuid)
{
    return LoadLive<CCertificationAuthority, Replication::ReplicationCACertificateData>(
        work, uuid, "LoadCertificationAuthority: Certification authority does not exist");
}

std::shared_ptr<const Replication::ReplicationPeerCertificateData> LoadCertificate(
    CTransactionWork& work, const boost::uuids::uuid& uuid)
{
    return LoadLive<CCertificate, Replication::ReplicationPeerCertificateData>(
        work, uuid, "LoadCertificate: Certificate does not exist");
}

std::shared_ptr<const Replication::ReplicationRevokedCertificateData> LoadCertificateRevocation(
    CTransactionWork& work, const boost::uuids::uuid& uuid)
{
    return LoadLive<CCertificateRevocation, Replication::ReplicationRevokedCertificateData>(
        work, uuid, "LoadCertificateRevocation: Certificate revocation does not exist");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
