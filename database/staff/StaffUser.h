#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <string>

#include "DataDefinition/Users/userdata_proto.pb.h"
#include "database/mappers/DatabaseRecord.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// A staff user, one of the people who use the managed computers: its row of
/// "tbl_staff_user". Removing it deletes the row. `id` is the staff_user_id.
class CStaffUser : public CDatabaseRecord
{
public:
    static constexpr std::int32_t kObjectType = 110;

    CStaffUser() : CDatabaseRecord(kObjectType, 1, "tbl_staff_user", "staff_user_uuid") {}

    std::shared_ptr<const google::protobuf::Message> GetObjectData() const override;
    bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& uuid) override;
    void StoreRow(CTransactionWork& work) override;

    /// Database id and uuid of the staff user group that holds the user.
    std::int32_t parentId = 0;
    boost::uuids::uuid parentUuid{};
    std::string description;
    std::string name;
    /// A copy of `data`'s SID, refreshed after every load and write.
    std::string SID;
    Brix::Common::DataDefinition::Users::UserData data;
};

inline boost::uuids::uuid& HierarchyParentUuid(CStaffUser& record)
{
    return record.parentUuid;
}
inline std::int32_t HierarchyParentId(const CStaffUser& record)
{
    return record.parentId;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
