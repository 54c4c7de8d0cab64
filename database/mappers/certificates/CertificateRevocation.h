#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DataDefinition/Common/utctime_protobuf.pb.h"
#include "database/mappers/DatabaseRecord.h"
#include "database/mappers/ProcedureCall.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// One revoked peer certificate: its row of
/// "tbl_certificate_revocation_list" (`id` is the revocation_id). Removing
/// it keeps the row with the removed flag set.
class CCertificateRevocation : public CDatabaseRecord
{
public:
    static constexpr std::int32_t kObjectType = 32;
    static constexpr ProcedureCall kLoadCall{"usp_certificate_revocation_list_load", ":p1<raw[16]>"};
    static constexpr ProcedureCall kLoadAllCall{"usp_certificate_revocation_list_load_all", ""};
    static constexpr ProcedureCall kStoreCall{"usp_certificate_revocation_list_store",
                                              ":p1<int>,:p2<raw[16]>,:p3<char[1024]>,:p4<char[1024]>,:p5<"
                                              "char[1024]>,:p6<char[1024]>,:p7<timestamp>,"
                                              ":p8<int>,:p9<raw>,:p10<raw>"};

    using Records = std::vector<std::shared_ptr<CCertificateRevocation>>;

    CCertificateRevocation() : CDatabaseRecord(kObjectType) {}

    std::shared_ptr<const google::protobuf::Message> GetObjectData() const override;
    bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& uuid) override;
    void StoreRow(CTransactionWork& work) override;

    /// Replaces `out` with every revocation that is not removed, as
    /// CCertificationAuthority::LoadAll does for authorities.
    static void LoadAll(CTransactionWork& work, Records& out);

    std::string comment;
    std::string subject;
    /// The issuer as text; revocations are grouped by it.
    std::string issuer;
    std::string serialNumber;
    Brix::Common::DataDefinition::Common::UTCTime revocationDate;
    std::string issuerBlob;
    std::string serialNumberBlob;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
