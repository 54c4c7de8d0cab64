#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <string>

#include "database/mappers/DatabaseRecord.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The filter that decides which computers a dynamic group holds: its row of
/// "tbl_dynamic_group_templates". `id` is the template_id.
class CDynamicGroupTemplate : public CDatabaseRecord
{
public:
    static constexpr std::int32_t kObjectType = 71;

    CDynamicGroupTemplate() : CDatabaseRecord(kObjectType) {}

    std::shared_ptr<const google::protobuf::Message> GetObjectData() const override;
    bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& uuid) override;
    void StoreRow(CTransactionWork& work) override;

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
