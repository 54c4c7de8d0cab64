#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DataDefinition/Common/utctime_protobuf.pb.h"
#include "database/mappers/DatabaseRecord.h"
#include "database/mappers/ProcedureCall.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// A certification authority of the security store: its row of
/// "tbl_certification_authorities" (`id` is the authority_id). Removing it
/// keeps the row with the removed flag set.
class CCertificationAuthority : public CDatabaseRecord
{
public:
    static constexpr std::int32_t kObjectType = 30;
    static constexpr ProcedureCall kLoadCall{"usp_certification_authorities_load", ":p1<raw[16]>"};
    static constexpr ProcedureCall kLoadAllCall{"usp_certification_authorities_load_all", ""};
    static constexpr ProcedureCall kStoreCall{"usp_certification_authorities_store",
                                              ":p1<int>,:p2<raw[16]>,:p3<char[1024]>,:p4<char[1024]>,:p5<"
                                              "timestamp>,:p6<timestamp>,:p7<int>,:p8<raw>,"
                                              ":p9<raw>"};

    using Records = std::vector<std::shared_ptr<CCertificationAuthority>>;

    CCertificationAuthority() : CDatabaseRecord(kObjectType) {}

    std::shared_ptr<const google::protobuf::Message> GetObjectData() const override;
    bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& uuid) override;
    void StoreRow(CTransactionWork& work) override;

    /// Replaces `out` with every authority that is not removed, each with the
    /// guard and version of its last registered change. A row without
    /// change-log entry raises a runtime error naming its uuid; the records
    /// read before it stay in `out`.
    static void LoadAll(CTransactionWork& work, Records& out);

    std::string subject;
    std::string comment;
    Brix::Common::DataDefinition::Common::UTCTime validFrom;
    Brix::Common::DataDefinition::Common::UTCTime validTo;
    /// The certificate with its private key; never logged.
    std::string pfxBlob;
    std::string derBlob;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
