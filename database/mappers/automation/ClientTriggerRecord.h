#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "database/mappers/DatabaseRecord.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// One target of one client trigger group, one row of
/// tbl_automation_client_triggers; its object type names the kind of target
/// (51 static group, 52 dynamic group, 53 computer). Removing it deletes the
/// row.
class CClientTriggerRecord : public CDatabaseRecord
{
public:
    static constexpr std::int32_t kStaticGroupTarget = 51;
    static constexpr std::int32_t kDynamicGroupTarget = 52;
    static constexpr std::int32_t kComputerTarget = 53;

    /// The row kind of a target's object type: 10 gives 51, 70 gives 52, 11
    /// gives 53; any other throws.
    static std::int32_t ObjectTypeForTarget(std::int32_t targetObjectType);

    /// An empty record of the kind (51, 52 or 53) to be loaded.
    explicit CClientTriggerRecord(std::int32_t objectType);
    CClientTriggerRecord(std::int32_t triggerType, std::int32_t taskId, const boost::uuids::uuid& taskUuid,
                         std::int32_t targetObjectType, std::int32_t targetId,
                         const boost::uuids::uuid& targetUuid, std::int32_t triggerGroupId,
                         const boost::uuids::uuid& triggerGroupUuid, std::string triggerGroupConfiguration);

    /// A ReplicationClientTriggerData of the task and target uuids, the
    /// trigger type and the group's parsed configuration.
    std::shared_ptr<const google::protobuf::Message> GetObjectData() const override;
    /// Reads the row; the stored kind is not taken over, the record keeps
    /// the kind it was made with.
    bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& uuid) override;
    void StoreRow(CTransactionWork& work) override;

    std::int32_t triggerType = 0;
    std::int32_t taskId = 0;
    boost::uuids::uuid taskUuid{};
    std::int32_t targetId = 0;
    boost::uuids::uuid targetUuid{};
    std::int32_t triggerGroupId = 0;
    boost::uuids::uuid triggerGroupUuid{};
    /// The serialised ClientTriggerConfiguration of the group; read only.
    std::string triggerGroupConfiguration;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
