/*
 * Maps certification authorities between table rows, record fields and the replication message.
 * One row reader serves the load by uuid and the load of all authorities, so a column change has
 * to reach both procedures, the reader and the store call together. Validity dates pass through
 * OTL's date type on the way in and out.
 */
#include "database/mappers/certificates/CertificationAuthority.h"

#include "DataDefinition/Replication/replicationstaticobject_certificates.pb.h"
#include "database/mappers/certificates/CertificateDates.h"
#include "database/mappers/certificates/CertificateRecordLoad.h"
#include "database/reportprefilter/OtlDateTimeToUtcTime.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

// The columns of the load procedures, in their order.
void ReadAuthority(COtlNocommitLobStream& stream, CCertificationAuthority& record)
{
    int rowId = -1;
    int rowRemoved = 0;
    otl_datetime validFrom;
    otl_datetime validTo;
    // Columns are matched by position only: subject precedes comment, and the private-key blob
    // precedes the plain certificate. Each pair has one type, so a wrong order would still run.
    stream >> rowId >> record.uuid >> record.subject >> record.comment >> validFrom >> validTo >>
        rowRemoved >> record.pfxBlob >> record.derBlob;
    record.id = rowId;
    record.removed = rowRemoved != 0;
    OtlDateTimeToUtcTime(validFrom, record.validFrom);
    OtlDateTimeToUtcTime(validTo, record.validTo);
}

}  // namespace

std::shared_ptr<const google::protobuf::Message> CCertificationAuthority::GetObjectData() const
{
    auto message =
        std::make_shared<Brix::Common::DataDefinition::Replication::ReplicationCACertificateData>();
    message->mutable_static_object_data()->set_name(subject);
    message->mutable_static_object_data()->set_description(comment);
    *message->mutable_certificate_validity()->mutable_validfrom() = validFrom;
    *message->mutable_certificate_validity()->mutable_validto() = validTo;
    // The message now holds the private key as well, so the rule against logging pfxBlob extends
    // to the whole message.
    message->set_certificate_private_key_blob(pfxBlob);
    message->set_certificate_der_blob(derBlob);
    return message;
}

bool CCertificationAuthority::LoadRow(CTransactionWork& work, const boost::uuids::uuid& rowUuid)
{
    auto stream = OpenCertificateCall(work, kLoadCall, true);
    *stream << rowUuid;
    // An empty result is the normal answer for an unknown uuid and leaves the record's fields as
    // they were.
    if (stream->eof())
        return false;
    ReadAuthority(*stream, *this);
    return true;
}

void CCertificationAuthority::StoreRow(CTransactionWork& work)
{
    // Binds follow :p1 to :p9; the flag goes out as 1 or 0, which the reader turns back with a
    // test against zero.
    auto stream = OpenCertificateCall(work, kStoreCall, false);
    *stream << id << uuid << subject << comment << UtcTimeToOtlDateTime(validFrom)
            << UtcTimeToOtlDateTime(validTo) << (removed ? 1 : 0) << pfxBlob << derBlob;
    stream->close();
}

void CCertificationAuthority::LoadAll(CTransactionWork& work, Records& out)
{
    LoadAllCertificateRecords(work, kLoadAllCall,
                              "LoadAll: Certification authority record is missing guard for uuid ", out,
                              ReadAuthority);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
