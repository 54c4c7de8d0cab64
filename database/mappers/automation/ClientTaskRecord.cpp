/*
 * Moves client task records between their table and memory and turns them into replication
 * messages. ReadRow is the one place that interprets a row: LoadRow uses it for a single task and
 * LoadAll for the live ones, so both sources must deliver the same nine columns in the same order.
 * StoreRow binds its values in that order as well. The configuration is held as serialized
 * protobuf text and is parsed only in GetObjectData. LoadAll also fills in guard and version,
 * which are not columns of the row.
 */
#include "database/mappers/automation/ClientTaskRecord.h"

#include <fmt/format.h>

#include <boost/uuid/uuid_io.hpp>
#include <map>
#include <stdexcept>
#include <utility>

#include "DataDefinition/Replication/replicationstaticobject_automation.pb.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/mappers/RecordRows.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/automation/AutomationCalls.h"
#include "database/mappers/automation/RecordColumns.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CClientTaskRecord::CClientTaskRecord() : CDatabaseRecord(kObjectType) {}

// The initializers move out of the parameters, which share the members' names. Code added to the
// body would see the moved-from parameters, not the members.
CClientTaskRecord::CClientTaskRecord(std::int32_t taskType, std::string name, std::string description,
                                     std::int32_t origin, std::string configuration,
                                     std::string configurationHash)
    : CDatabaseRecord(kObjectType),
      taskType(taskType),
      name(std::move(name)),
      description(std::move(description)),
      origin(origin),
      configuration(std::move(configuration)),
      configurationHash(std::move(configurationHash))
{
}

std::shared_ptr<const google::protobuf::Message> CClientTaskRecord::GetObjectData() const
{
    auto data = std::make_shared<Brix::Common::DataDefinition::Replication::ReplicationClientTaskData>();
    data->mutable_static_object_data()->set_name(name);
    data->mutable_static_object_data()->set_description(description);
    data->set_task_type(taskType);
    data->mutable_task_configuration()->ParseFromString(configuration);
    return data;
}

// Reads by position, not by column name. A column added or moved in LoadAllStatement or in the
// routine behind LoadRow needs the same change here, or later values land in the wrong fields.
void CClientTaskRecord::ReadRow(COtlNocommitLobStream& stream)
{
    id = ReadInt32(stream);
    uuid = ReadUuid(stream);
    taskType = ReadInt32(stream);
    name = ReadText(stream);
    description = ReadText(stream);
    origin = ReadInt32(stream);
    removed = ReadInt32(stream) != 0;
    configurationHash = ReadText(stream);
    configuration = ReadText(stream);
}

bool CClientTaskRecord::LoadRow(CTransactionWork& work, const boost::uuids::uuid& rowUuid)
{
    return LoadAutomationRow(work, AutomationCalls::kClientTaskGetByUuid, rowUuid,
                             [this](COtlNocommitLobStream& stream) { ReadRow(stream); });
}

void CClientTaskRecord::StoreRow(CTransactionWork& work)
{
    const std::string sql = AutomationCalls::kClientTaskStore.Sql(work.GetDatabaseType());
    // The configuration is the value that sets the long size, so it is computed for each record
    // instead of using a fixed limit.
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false,
                                 StoreLongSize({configuration.size()}));
    stream << id << uuid << taskType << name << description << origin << (removed ? 1 : 0)
           << configurationHash << configuration;
    stream.close();
}

std::string CClientTaskRecord::LoadAllStatement(DatabaseType databaseType)
{
    // Only the table name differs between the databases. Another type is refused here, before a
    // statement is run.
    const char* table = nullptr;
    switch (databaseType)
    {
        case DatabaseType::MySQL:
            table = "tbl_automation_client_tasks";
            break;
        case DatabaseType::MSSQL:
            table = "dbo.tbl_automation_client_tasks";
            break;
        default:
            throw std::runtime_error("LoadAll: Unknown database type " +
                                     std::to_string(static_cast<int>(databaseType)));
    }
    return std::string(
               "SELECT CT.task_id, CT.task_uuid, CT.task_type, CT.task_name, CT.task_description, "
               "CT.task_origin, CT.removed, CT.task_configuration_hash, CT.task_configuration FROM ") +
           table + " AS CT WHERE CT.removed = 0 ";
}

// Joins two reads in memory: the guards of all objects of this type, then the live rows. A row
// without a guard throws; records added before it remain in `records`, so the list is incomplete
// after an exception.
void CClientTaskRecord::LoadAll(CTransactionWork& work,
                                std::vector<std::shared_ptr<CClientTaskRecord>>& records)
{
    const std::string sql = LoadAllStatement(work.GetDatabaseType());
    std::map<boost::uuids::uuid, ObjectGuardAndVersion> guards;
    // Runs before the row stream is opened, so the guard query does not have to share the
    // connection with a half-read result.
    ChangesMapperOf(work).GetAllByType(work, kObjectType, guards);
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kAutomationLoadPieceSize);
    while (!stream.eof())
    {
        auto record = std::make_shared<CClientTaskRecord>();
        record->ReadRow(stream);
        const auto found = guards.find(record->uuid);
        if (found == guards.end())
            throw std::runtime_error(fmt::format("LoadAll: CClientTask record is missing guard for task {}",
                                                 boost::uuids::to_string(record->uuid)));
        record->guard = found->second.guard;
        record->objectVersion = static_cast<std::int32_t>(found->second.version);
        records.push_back(std::move(record));
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
