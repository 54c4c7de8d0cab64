#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>

#include "database/mappers/DatabaseRecord.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The assignment of a staff user to a computer: its row of
/// "tbl_staff_relations". Removing it deletes the row. `id` is the
/// relation_id.
class CStaffUserToDeviceRelation : public CDatabaseRecord
{
public:
    static constexpr std::int32_t kObjectType = 112;

    CStaffUserToDeviceRelation() : CDatabaseRecord(kObjectType, 1, "tbl_staff_relations", "relation_uuid") {}

    std::shared_ptr<const google::protobuf::Message> GetObjectData() const override;
    bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& uuid) override;
    void StoreRow(CTransactionWork& work) override;

    boost::uuids::uuid userUuid{};
    std::int32_t userId = 0;
    boost::uuids::uuid computerUuid{};
    std::int32_t computerId = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
