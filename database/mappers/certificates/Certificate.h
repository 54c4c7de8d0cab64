#pragma once

#include <memory>
#include <string>

#include "DataDefinition/Common/utctime_protobuf.pb.h"
#include "database/mappers/DatabaseRecord.h"
#include "database/mappers/ProcedureCall.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// A peer certificate that the server issued for an agent, a proxy, the
/// server itself or another product: its row of "tbl_certificates" (`id` is
/// the certificate_id). Removing it keeps the row with the removed flag set.
class CCertificate : public CDatabaseRecord
{
public:
    static constexpr std::int32_t kObjectType = 31;
    static constexpr ProcedureCall kLoadCall{"usp_certificates_load", ":p1<raw[16]>"};
    static constexpr ProcedureCall kStoreCall{
        "usp_certificates_store",
        ":p1<int>,:p2<raw[16]>,:p3<char[1024]>,:p4<char[1024]>,:p5<char[1024]>,:p6<int>,:p7<raw[16]>,"
        ":p8<char[1024]>,:p9<char[1024]>,:p10<char[1024]>,:p11<timestamp>,:p12<timestamp>,:p13<int>,:p14<raw>"
        ","
        ":p15<raw>,:p16<raw>"};

    CCertificate() : CDatabaseRecord(kObjectType) {}

    /// The replication message; the issuing authority's id and uuid are not
    /// part of it.
    std::shared_ptr<const google::protobuf::Message> GetObjectData() const override;
    bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& uuid) override;
    void StoreRow(CTransactionWork& work) override;

    std::string comment;
    std::string subject;
    std::string issuer;
    /// Row id of the issuing authority's record; -1 when none is stored.
    std::int32_t issuerId = -1;
    /// Uuid of the issuing authority's record; nil when none is stored.
    boost::uuids::uuid issuerUuid{};
    std::string serialNumber;
    std::string product;
    std::string host;
    Brix::Common::DataDefinition::Common::UTCTime validFrom;
    Brix::Common::DataDefinition::Common::UTCTime validTo;
    std::string issuerBlob;
    std::string serialNumberBlob;
    /// The certificate with its private key; never logged.
    std::string pfxBlob;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
