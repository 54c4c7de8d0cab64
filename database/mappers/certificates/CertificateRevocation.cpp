/*
 * Moves revocations between their table row, the record's fields and the replication message.
 * Single and bulk loads share one row reader, so both load procedures must return the same columns
 * in the same order. Storing binds the fields in the order of the store call's placeholders.
 */
#include "database/mappers/certificates/CertificateRevocation.h"

#include "DataDefinition/Replication/replicationstaticobject_certificates.pb.h"
#include "database/mappers/certificates/CertificateDates.h"
#include "database/mappers/certificates/CertificateRecordLoad.h"
#include "database/reportprefilter/OtlDateTimeToUtcTime.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

// The columns of the load procedures, in their order.
void ReadRevocation(COtlNocommitLobStream& stream, CCertificateRevocation& record)
{
    int rowId = -1;
    int rowRemoved = 0;
    otl_datetime revocationDate;
    // Extraction is positional: comment comes before subject here, the reverse of the authority
    // reader, and both are text, so a swap would go unnoticed by the types.
    stream >> rowId >> record.uuid >> record.comment >> record.subject >> record.issuer >>
        record.serialNumber >> revocationDate >> rowRemoved >> record.issuerBlob >> record.serialNumberBlob;
    record.id = rowId;
    record.removed = rowRemoved != 0;
    OtlDateTimeToUtcTime(revocationDate, record.revocationDate);
}

}  // namespace

std::shared_ptr<const google::protobuf::Message> CCertificateRevocation::GetObjectData() const
{
    auto message =
        std::make_shared<Brix::Common::DataDefinition::Replication::ReplicationRevokedCertificateData>();
    // The subject becomes the object's name and the comment its description. The row id and the
    // removed flag are not put in the message.
    message->mutable_static_object_data()->set_name(subject);
    message->mutable_static_object_data()->set_description(comment);
    message->set_issuer(issuer);
    *message->mutable_revocation_timestamp() = revocationDate;
    message->set_serial_number(serialNumber);
    message->set_issuer_blob(issuerBlob);
    message->set_serial_number_blob(serialNumberBlob);
    return message;
}

bool CCertificateRevocation::LoadRow(CTransactionWork& work, const boost::uuids::uuid& rowUuid)
{
    auto stream = OpenCertificateCall(work, kLoadCall, true);
    *stream << rowUuid;
    // No row for the uuid ends the load before any field is touched, and the caller sees false.
    if (stream->eof())
        return false;
    ReadRevocation(*stream, *this);
    return true;
}

void CCertificateRevocation::StoreRow(CTransactionWork& work)
{
    // The values below fill :p1 to :p10 in turn, with removed sent as 1 or 0.
    auto stream = OpenCertificateCall(work, kStoreCall, false);
    *stream << id << uuid << comment << subject << issuer << serialNumber
            << UtcTimeToOtlDateTime(revocationDate) << (removed ? 1 : 0) << issuerBlob << serialNumberBlob;
    stream->close();
}

void CCertificateRevocation::LoadAll(CTransactionWork& work, Records& out)
{
    // The text ends in a space because the uuid of the failing row is appended to it.
    LoadAllCertificateRecords(work, kLoadAllCall,
                              "LoadAll: Certificate revocation record is missing guard for certificate ", out,
                              ReadRevocation);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
