#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DataDefinition/Users/usergroupdata_proto.pb.h"
#include "database/mappers/DatabaseRecord.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// A staff user group: its row of "tbl_staff_group". Removing it deletes the
/// row. `id` is the staff_group_id.
class CStaffUserGroup : public CDatabaseRecord
{
public:
    static constexpr std::int32_t kObjectType = 111;

    CStaffUserGroup() : CDatabaseRecord(kObjectType, 1, "tbl_staff_group", "staff_group_uuid") {}

    std::shared_ptr<const google::protobuf::Message> GetObjectData() const override;
    bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& uuid) override;
    /// Inserts or updates the row by uuid; the SID column is `data`'s SID.
    void StoreRow(CTransactionWork& work) override;

    /// Appends every group that is not removed, with the guard and version
    /// of its last registered change. A group without change-log entry
    /// raises "LoadAll: User group record is missing guard for group
    /// <uuid>"; groups appended before it stay.
    static void LoadAll(CTransactionWork& work, std::vector<std::shared_ptr<CStaffUserGroup>>& groups);

    boost::uuids::uuid parentUuid{};
    std::int32_t parentId = 0;
    std::string description;
    std::string name;
    Brix::Common::DataDefinition::Users::UserGroupData data;
};

inline boost::uuids::uuid& HierarchyParentUuid(CStaffUserGroup& record)
{
    return record.parentUuid;
}
inline std::int32_t HierarchyParentId(const CStaffUserGroup& record)
{
    return record.parentId;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
