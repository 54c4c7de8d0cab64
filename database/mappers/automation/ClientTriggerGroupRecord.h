#pragma once

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "database/mappers/DatabaseRecord.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{
struct ProcedureCall;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// One client trigger as the console knows it (object type 54), one row of
/// tbl_automation_client_trigger_groups; its targets are per-target rows of
/// their own. Pending target changes wait in `unprocessedTargets`. Removing
/// it deletes the row; the type of its client task is its subtype.
class CClientTriggerGroupRecord : public CDatabaseRecord
{
public:
    static constexpr std::int32_t kObjectType = 54;
    using Time = boost::posix_time::ptime;

    CClientTriggerGroupRecord();
    CClientTriggerGroupRecord(std::int32_t triggerGroupType, std::string description,
                              std::string configuration, std::int32_t taskId,
                              const boost::uuids::uuid& taskUuid, std::int32_t taskType, bool hasExpiration,
                              bool expirationIsUtc, Time expiration, Time expirationMaxUtc);

    std::int32_t GetObjectSubtype() const override { return taskType; }
    bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& uuid) override;
    /// Writes the row; without expiration both times are written as NULL,
    /// and no pending targets as NULL.
    void StoreRow(CTransactionWork& work) override;
    /// Reads one row of the group columns, as the load and the list of
    /// groups with pending targets return them.
    void ReadRow(COtlNocommitLobStream& stream);

    /// The uuid texts of the groups that are active now, through one of the
    /// three active-group routines; only active ones can be asked for.
    static void GetAllUuids(CTransactionWork& work, const ProcedureCall& call, bool activeOnly,
                            std::vector<std::string>& uuids);

    std::int32_t triggerGroupType = 0;
    std::string description;
    /// The serialised ClientTriggerConfiguration.
    std::string configuration;
    std::int32_t taskId = 0;
    boost::uuids::uuid taskUuid{};
    bool hasExpiration = false;
    bool expirationIsUtc = false;
    Time expiration;
    /// The latest UTC time at which the trigger can expire.
    Time expirationMaxUtc;
    /// The type of the group's client task, -1 when its row is missing; read only.
    std::int32_t taskType = 0;
    /// The serialised ClientTriggerTargetsDiff still to apply; empty when none.
    std::string unprocessedTargets;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
