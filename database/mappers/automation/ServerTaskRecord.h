#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <string>

#include "database/mappers/DatabaseRecord.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// One server task (object type 40), one row of tbl_automation_server_tasks,
/// owned by the console user who made it. A removed task keeps its row; the
/// task type is its subtype.
class CServerTaskRecord : public CDatabaseRecord
{
public:
    static constexpr std::int32_t kObjectType = 40;

    CServerTaskRecord();
    CServerTaskRecord(std::int32_t taskType, std::string name, std::string description,
                      std::string configuration, std::int32_t userId, const boost::uuids::uuid& userUuid);

    std::int32_t GetObjectSubtype() const override { return taskType; }
    bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& uuid) override;
    void StoreRow(CTransactionWork& work) override;

    std::int32_t taskType = 0;
    std::string name;
    std::string description;
    /// The serialised ServerTaskConfiguration.
    std::string configuration;
    std::int32_t userId = 0;
    boost::uuids::uuid userUuid{};
};

/// One server trigger (object type 60), one row of
/// tbl_automation_server_triggers. The type and owner of its server task are
/// read with it; a removed trigger is not found.
class CServerTriggerRecord : public CDatabaseRecord
{
public:
    static constexpr std::int32_t kObjectType = 60;

    CServerTriggerRecord();
    CServerTriggerRecord(std::int32_t triggerType, std::string name, std::string description,
                         std::string configuration, std::int32_t taskType, bool enabled);

    std::int32_t GetObjectSubtype() const override { return taskType; }
    bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& uuid) override;
    /// Writes the row and then its enabled flag.
    void StoreRow(CTransactionWork& work) override;

    std::int32_t triggerType = 0;
    std::string name;
    std::string description;
    /// The serialised ServerTriggerConfiguration.
    std::string configuration;
    /// The type of the trigger's server task, -1 without one; read only.
    std::int32_t taskType = -1;
    /// The owner of that task, nil without one; read only.
    boost::uuids::uuid taskUserUuid{};
    bool enabled = false;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
