/*
 * Moves one peer certificate between the record in memory, its database row and the replication
 * message. LoadRow and StoreRow run the class's two stored procedures on the caller's unit of work
 * and leave the commit to the caller; GetObjectData copies fields into a new message.
 */
#include "database/mappers/certificates/Certificate.h"

#include "DataDefinition/Replication/replicationstaticobject_certificates.pb.h"
#include "database/mappers/certificates/CertificateDates.h"
#include "database/mappers/certificates/CertificateRecordLoad.h"
#include "database/reportprefilter/OtlDateTimeToUtcTime.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::shared_ptr<const google::protobuf::Message> CCertificate::GetObjectData() const
{
    auto message =
        std::make_shared<Brix::Common::DataDefinition::Replication::ReplicationPeerCertificateData>();
    message->mutable_static_object_data()->set_name(subject);
    message->mutable_static_object_data()->set_description(comment);
    *message->mutable_certificate_validity()->mutable_validfrom() = validFrom;
    *message->mutable_certificate_validity()->mutable_validto() = validTo;
    message->set_serial_number(serialNumber);
    message->set_issuer(issuer);
    message->set_product(product);
    message->set_host(host);
    message->set_issuer_blob(issuerBlob);
    message->set_serial_number_blob(serialNumberBlob);
    // This puts the private key into the message, so the message must stay out of logs just like
    // the record's own field.
    message->set_private_key_pfx_blob(pfxBlob);
    return message;
}

bool CCertificate::LoadRow(CTransactionWork& work, const boost::uuids::uuid& rowUuid)
{
    auto stream = OpenCertificateCall(work, kLoadCall, true);
    *stream << rowUuid;
    // Without a row for the uuid the record keeps its former values.
    if (stream->eof())
        return false;
    // Columns are read by position, so the extraction below must keep the procedure's column
    // order; flag and dates are converted afterwards.
    int rowId = -1;
    int rowIssuerId = -1;
    int rowRemoved = 0;
    otl_datetime rowValidFrom;
    otl_datetime rowValidTo;
    *stream >> rowId >> uuid >> comment >> subject >> issuer >> rowIssuerId >> issuerUuid >> serialNumber >>
        product >> host >> rowValidFrom >> rowValidTo >> rowRemoved >> issuerBlob >> serialNumberBlob >>
        pfxBlob;
    id = rowId;
    issuerId = rowIssuerId;
    removed = rowRemoved != 0;
    OtlDateTimeToUtcTime(rowValidFrom, validFrom);
    OtlDateTimeToUtcTime(rowValidTo, validTo);
    return true;
}

void CCertificate::StoreRow(CTransactionWork& work)
{
    // Values bind by position to kStoreCall: id is :p1, the removed flag :p13, the PFX blob :p16.
    auto stream = OpenCertificateCall(work, kStoreCall, false);
    *stream << id << uuid << comment << subject << issuer << issuerId << issuerUuid << serialNumber << product
            << host << UtcTimeToOtlDateTime(validFrom) << UtcTimeToOtlDateTime(validTo) << (removed ? 1 : 0)
            << issuerBlob << serialNumberBlob << pfxBlob;
    stream->close();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
