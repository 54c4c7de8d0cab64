#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
    /// Users under this parent group are kept without a change-log guard and
    /// are never loaded by LoadAll.
    static constexpr const char* kUnguardedParentUuid = "0b0c05a8-501e-4fcd-81f4-9593a8d14396";

    CStaffUser() : CDatabaseRecord(kObjectType, 1, "tbl_staff_user", "staff_user_uuid") {}

    std::shared_ptr<const google::protobuf::Message> GetObjectData() const override;
    bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& uuid) override;
    /// Inserts or updates the row by uuid; the SID column and the other
    /// contact columns are taken from `data`, and `SID` is refreshed from it.
    void StoreRow(CTransactionWork& work) override;

    /// Appends every user that is not removed, with the guard and version of
    /// its last registered change; users under kUnguardedParentUuid are
    /// skipped. A user without change-log entry raises "LoadAll: User record
    /// is missing guard for user <uuid>"; users appended before it stay.
    static void LoadAll(CTransactionWork& work, std::vector<std::shared_ptr<CStaffUser>>& users);
    /// Writes the users in order through one store statement that sends up
    /// to 50 rows per round trip; refreshes each user's `SID`.
    static void WriteAll(CTransactionWork& work, const std::vector<std::shared_ptr<CStaffUser>>& users);

    std::string GetSid() const { return SID; }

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
