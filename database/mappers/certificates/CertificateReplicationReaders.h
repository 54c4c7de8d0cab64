#pragma once

// The replication of static objects reads one certificate object by uuid
// through these, in the work of its batch: authorities (type 30), peer
// certificates (type 31) and revocations (type 32). A missing or removed
// object throws CReplicationNotFoundException.

#include <boost/uuid/uuid.hpp>
#include <memory>

namespace Brix::Common::DataDefinition::Replication
{
class ReplicationCACertificateData;
class ReplicationPeerCertificateData;
class ReplicationRevokedCertificateData;
}  // namespace Brix::Common::DataDefinition::Replication

namespace Brix::Database::Common::DAL::OdbcOtl
{
class CTransactionWork;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::shared_ptr<const Brix::Common::DataDefinition::Replication::ReplicationCACertificateData>
LoadCertificationAuthority(CTransactionWork& work, const boost::uuids::uuid& uuid);
std::shared_ptr<const Brix::Common::DataDefinition::Replication::ReplicationPeerCertificateData>
LoadCertificate(CTransactionWork& work, const boost::uuids::uuid& uuid);
std::shared_ptr<const Brix::Common::DataDefinition::Replication::ReplicationRevokedCertificateData>
LoadCertificateRevocation(CTransactionWork& work, const boost::uuids::uuid& uuid);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
