#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <string>

#include "database/mappers/DatabaseRecord.h"
#include "database/mappers/RecordRows.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The filter that decides which computers a dynamic group holds: its row of
/// "tbl_dynamic_group_templates". `id` is the template_id. Removal keeps the
/// row.
class CDynamicGroupTemplate : public CDatabaseRecord
{
public:
    static constexpr std::int32_t kObjectType = 71;

    CDynamicGroupTemplate() : CDatabaseRecord(kObjectType) {}

    /// The name, description and parsed filter, for the agents; the stored
    /// time filter is only checked to parse and is never sent. Throws
    /// "LoadDynamicGroupTemplate: Filter deserialization failed" or
    /// "LoadDynamicGroupTemplate: Time filter deserialization failed".
    std::shared_ptr<const google::protobuf::Message> GetObjectData() const override;
    bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& uuid) override;
    void StoreRow(CTransactionWork& work) override;

    static ProcedureCall LoadRoutine()
    {
        return {"usp_dgt_load_with_time_filter_and_references", kLoadRowArguments};
    }
    static ProcedureCall StoreRoutine()
    {
        return {"usp_dgt_store_with_time_filter_and_references",
                ":p1<int>,:p2<raw[16]>,:p3<char[1024]>,:p4<char[1024]>,:p5<int>,:p6<raw>,:p7<raw>,:p8<raw>"};
    }

    std::string template_name;
    std::string template_comment;
    /// A serialized composite filter.
    std::string template_definition;
    /// A serialized time filter; empty when the template has none.
    std::string template_time_filter;
    /// Kept and written back unchanged.
    std::string computer_uuid_name_references;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
