#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <string>

#include "database/mappers/DatabaseRecord.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// A managed computer: its row of "tbl_computers" and its place in the
/// static group tree. `id` is the computer_id.
class CComputer : public CDatabaseRecord
{
public:
    /// Static object type of a computer.
    static constexpr std::int32_t kObjectType = 11;

    CComputer() : CDatabaseRecord(kObjectType) {}

    std::shared_ptr<const google::protobuf::Message> GetObjectData() const override;
    bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& uuid) override;
    void StoreRow(CTransactionWork& work) override;

    /// Database id of the parent static group.
    std::int32_t parent_id = -1;
    boost::uuids::uuid parent_uuid{};
    std::string computer_name;
    std::string computer_comment;
    std::int32_t muted = 0;
    std::int32_t computer_type = 0;
};

/// The parent group's uuid and id, as the group hierarchy template reads them.
inline boost::uuids::uuid& HierarchyParentUuid(CComputer& record)
{
    return record.parent_uuid;
}
inline std::int32_t HierarchyParentId(const CComputer& record)
{
    return record.parent_id;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
