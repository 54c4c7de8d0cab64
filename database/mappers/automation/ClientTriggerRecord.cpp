/*
 * Maps one trigger, the link between a task and a single target, to its row. The kind of target is
 * held in the object type, which the constructors settle before the base class is built. A loaded
 * record therefore needs the right kind from the start, while a new one derives it from the
 * target. The group's configuration is only read along with the row, for use in the replication
 * message.
 */
#include "database/mappers/automation/ClientTriggerRecord.h"

#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>
#include <utility>

#include "DataDefinition/Replication/replicationstaticobject_automation.pb.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/mappers/RecordRows.h"
#include "database/mappers/automation/AutomationCalls.h"
#include "database/mappers/automation/RecordColumns.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

// Returns the type unchanged so that the check can stand in the initialiser of the base class. An
// unknown kind throws before a record exists.
std::int32_t CheckedRowKind(std::int32_t objectType)
{
    if (objectType != CClientTriggerRecord::kStaticGroupTarget &&
        objectType != CClientTriggerRecord::kDynamicGroupTarget &&
        objectType != CClientTriggerRecord::kComputerTarget)
        throw std::runtime_error("CClientTriggerRecord: The trigger static object type is not supported.");
    return objectType;
}

}  // namespace

// Translates the target's own object type into the kind of trigger row: a target of type 10 gives
// kStaticGroupTarget, 70 gives kDynamicGroupTarget and 11 gives kComputerTarget. Other types
// throw, so a new kind of target needs a case here and in CheckedRowKind.
std::int32_t CClientTriggerRecord::ObjectTypeForTarget(std::int32_t targetObjectType)
{
    switch (targetObjectType)
    {
        case 10:
            return kStaticGroupTarget;
        case 70:
            return kDynamicGroupTarget;
        case 11:
            return kComputerTarget;
        default:
            throw std::runtime_error("CClientTriggerRecord: The target static object type is not supported.");
    }
}

// Meant for a record that is to be loaded; it takes the row kind, not the type of the target.
// Passing a target type such as 10 is accepted only if it equals one of the three row kinds.
CClientTriggerRecord::CClientTriggerRecord(std::int32_t objectType)
    : CDatabaseRecord(CheckedRowKind(objectType), 1, "tbl_automation_client_triggers", "trigger_uuid")
{
}

// Takes the target's object type and translates it, unlike the constructor above. Task, target and
// group are each given as id and uuid, and both are stored without a check here that they belong
// together.
CClientTriggerRecord::CClientTriggerRecord(std::int32_t triggerType, std::int32_t taskId,
                                           const boost::uuids::uuid& taskUuid, std::int32_t targetObjectType,
                                           std::int32_t targetId, const boost::uuids::uuid& targetUuid,
                                           std::int32_t triggerGroupId,
                                           const boost::uuids::uuid& triggerGroupUuid,
                                           std::string triggerGroupConfiguration)
    : CDatabaseRecord(ObjectTypeForTarget(targetObjectType), 1, "tbl_automation_client_triggers",
                      "trigger_uuid"),
      triggerType(triggerType),
      taskId(taskId),
      taskUuid(taskUuid),
      targetId(targetId),
      targetUuid(targetUuid),
      triggerGroupId(triggerGroupId),
      triggerGroupUuid(triggerGroupUuid),
      triggerGroupConfiguration(std::move(triggerGroupConfiguration))
{
}

// Builds a new message on each call, so later changes to the record do not show in one already
// handed out. Task and target are named by uuid only; the numeric ids stay out of it.
std::shared_ptr<const google::protobuf::Message> CClientTriggerRecord::GetObjectData() const
{
    auto data = std::make_shared<Brix::Common::DataDefinition::Replication::ReplicationClientTriggerData>();
    data->mutable_trigger_relation()->mutable_taskuuid()->set_uuid(boost::uuids::to_string(taskUuid));
    data->mutable_trigger_relation()->mutable_targetuuid()->set_uuid(boost::uuids::to_string(targetUuid));
    data->set_trigger_type(triggerType);
    data->mutable_trigger_configuration()->ParseFromString(triggerGroupConfiguration);
    return data;
}

// Reads twelve columns by position. The kind is still read although it is dropped, because leaving
// it out would shift each later field by one column.
bool CClientTriggerRecord::LoadRow(CTransactionWork& work, const boost::uuids::uuid& rowUuid)
{
    return LoadAutomationRow(work, AutomationCalls::kClientTriggerGetByUuid, rowUuid,
                             [this](COtlNocommitLobStream& stream)
                             {
                                 id = ReadInt32(stream);
                                 uuid = ReadUuid(stream);
                                 triggerGroupId = ReadInt32(stream);
                                 triggerGroupUuid = ReadUuid(stream);
                                 ReadInt32(stream);  // the stored kind; the record keeps its own
                                 triggerType = ReadInt32(stream);
                                 taskId = ReadInt32(stream);
                                 taskUuid = ReadUuid(stream);
                                 targetId = ReadInt32(stream);
                                 targetUuid = ReadUuid(stream);
                                 removed = ReadInt32(stream) != 0;
                                 // Comes last and has no counterpart in StoreRow, so changing it
                                 // on the record does not change the group.
                                 triggerGroupConfiguration = ReadText(stream);
                             });
}

void CClientTriggerRecord::StoreRow(CTransactionWork& work)
{
    const std::string sql = AutomationCalls::kClientTriggerStore.Sql(work.GetDatabaseType());
    // The size list is empty because none of the bound values is a long text.
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false, StoreLongSize({}));
    // Eleven values are bound in the order the call expects. The object type takes the fifth
    // place, where LoadRow skips the stored kind, and the removed mark is written as 1 or 0.
    stream << id << uuid << triggerGroupId << triggerGroupUuid << objectType << triggerType << taskId
           << taskUuid << targetId << targetUuid << (removed ? 1 : 0);
    stream.close();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
