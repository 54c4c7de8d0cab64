#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

    using Relations = std::vector<std::shared_ptr<CStaffUserToDeviceRelation>>;

    /// Writes the relations in order through one store statement that sends
    /// up to 10 rows per round trip.
    static void WriteAll(CTransactionWork& work, const Relations& relations);

    // The look-ups append relations, removed ones included, each with the
    // guard and version of its last registered change; a relation without
    // change-log entry raises a runtime error naming its uuid, and those
    // appended before it stay.

    /// The relations of one computer id.
    static void GetAllByComputer(std::int32_t computerId, CTransactionWork& work, Relations& relations);
    /// The relations of one staff user id.
    static void GetAllByUser(std::int32_t userId, CTransactionWork& work, Relations& relations);
    /// The relations whose "<keyColumn>_id" is in the list, once per listed
    /// id (a duplicate id returns its relations again), read through a
    /// temporary table of the ids joined with the relations. `keyColumn` is
    /// "computer" or "staff_user"; any other raises a runtime error.
    static void GetAllByObjectIds(Relations& relations, const std::vector<std::int32_t>& ids,
                                  const std::string& keyColumn, CTransactionWork& work);
    static void GetAllByComputerIds(Relations& relations, const std::vector<std::int32_t>& ids,
                                    CTransactionWork& work);
    static void GetAllByUserIds(Relations& relations, const std::vector<std::int32_t>& ids,
                                CTransactionWork& work);

    boost::uuids::uuid userUuid{};
    std::int32_t userId = 0;
    boost::uuids::uuid computerUuid{};
    std::int32_t computerId = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
